// Input on the simulated desktop: the keyboard's state, the hardware lock,
// the way out, the cursor and its clip, the caret, the window under a point,
// the hook library.
#include <algorithm>
#include <cstring>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

namespace sim::detail {

SysPoint Clamped(SysPoint p) {
    const Desk& d = D();
    int left = 0, top = 0, right = d.screenWidth - 1, bottom = d.screenHeight - 1;
    if (d.clip) {
        // The clip's right and bottom edges are exclusive; an empty rectangle
        // pins the cursor to its corner.
        left = std::max(left, d.clip->left);
        top = std::max(top, d.clip->top);
        right = std::min(right, std::max(d.clip->left, d.clip->right - 1));
        bottom = std::min(bottom, std::max(d.clip->top, d.clip->bottom - 1));
    }
    p.x = std::clamp(p.x, left, std::max(left, right));
    p.y = std::clamp(p.y, top, std::max(top, bottom));
    return p;
}

}  // namespace sim::detail

namespace {

// US keyboard: scan code of each character, and whether Shift makes it.
struct KeyEntry {
    char character;
    std::uint16_t scan;
    bool shift;
};

constexpr KeyEntry kUsKeys[] = {
    {'1', 0x02, false}, {'2', 0x03, false}, {'3', 0x04, false}, {'4', 0x05, false},
    {'5', 0x06, false}, {'6', 0x07, false}, {'7', 0x08, false}, {'8', 0x09, false},
    {'9', 0x0A, false}, {'0', 0x0B, false}, {'-', 0x0C, false}, {'=', 0x0D, false},
    {'!', 0x02, true},  {'@', 0x03, true},  {'#', 0x04, true},  {'$', 0x05, true},
    {'%', 0x06, true},  {'^', 0x07, true},  {'&', 0x08, true},  {'*', 0x09, true},
    {'(', 0x0A, true},  {')', 0x0B, true},  {'_', 0x0C, true},  {'+', 0x0D, true},
    {'q', 0x10, false}, {'w', 0x11, false}, {'e', 0x12, false}, {'r', 0x13, false},
    {'t', 0x14, false}, {'y', 0x15, false}, {'u', 0x16, false}, {'i', 0x17, false},
    {'o', 0x18, false}, {'p', 0x19, false}, {'[', 0x1A, false}, {']', 0x1B, false},
    {'{', 0x1A, true},  {'}', 0x1B, true},  {'a', 0x1E, false}, {'s', 0x1F, false},
    {'d', 0x20, false}, {'f', 0x21, false}, {'g', 0x22, false}, {'h', 0x23, false},
    {'j', 0x24, false}, {'k', 0x25, false}, {'l', 0x26, false}, {';', 0x27, false},
    {'\'', 0x28, false}, {'`', 0x29, false}, {':', 0x27, true}, {'"', 0x28, true},
    {'~', 0x29, true},  {'\\', 0x2B, false}, {'|', 0x2B, true}, {'z', 0x2C, false},
    {'x', 0x2D, false}, {'c', 0x2E, false}, {'v', 0x2F, false}, {'b', 0x30, false},
    {'n', 0x31, false}, {'m', 0x32, false}, {',', 0x33, false}, {'.', 0x34, false},
    {'/', 0x35, false}, {'<', 0x33, true},  {'>', 0x34, true},  {'?', 0x35, true},
    {' ', 0x39, false}, {'\t', 0x0F, false}, {'\r', 0x1C, false}, {'\b', 0x0E, false},
    {'\x1B', 0x01, false},
};

// Whether the system lists the window among those under the point: shown,
// not a disabled child, the point within its rectangle.
bool Listed(const sim::WindowInfo& info, SysPoint point) {
    return info.visible && (info.enabled || !IsChild(info)) && Contains(info.rect, point);
}

}  // namespace

// The first window the system lists under the point: the topmost listed
// top-level window, then its topmost listed child while the point lies in
// an enabled window's client area, down to the deepest.
Hwnd SysWindowFromPoint(SysPoint point) {
    Desk& d = D();
    Hwnd found = 0;
    for (Hwnd w : d.zorder) {
        const sim::WindowInfo& info = d.windows[w];
        if (!IsChild(info) && Listed(info, point)) {
            found = w;
            break;
        }
    }
    while (found) {
        const sim::WindowInfo& parent = d.windows[found];
        if (!parent.enabled || !Contains(parent.client, point)) break;
        Hwnd child = 0;
        for (Hwnd w : d.zorder) {
            const sim::WindowInfo& info = d.windows[w];
            if (IsChild(info) && info.parent == found && Listed(info, point)) {
                child = w;
                break;
            }
        }
        if (!child) break;
        found = child;
    }
    return found;
}

void SysGetKeyboardState(std::uint8_t state[256]) { std::memcpy(state, D().keys.data(), 256); }

void SysSetKeyboardState(const std::uint8_t state[256]) {
    Desk& d = D();
    for (int vk = 0; vk < 256; ++vk) {
        if ((d.keys[vk] ^ state[vk]) & 0x80) {
            sim::Event e = Make(sim::Kind::KeyState);
            e.value = vk;
            e.down = (state[vk] & 0x80) != 0;
            Record(e);
        }
    }
    std::memcpy(d.keys.data(), state, 256);
}

std::uint32_t SysOemKeyScan(unsigned char character) {
    unsigned char lower = character;
    bool shift = false;
    if (character >= 'A' && character <= 'Z') {
        lower = static_cast<unsigned char>(character - 'A' + 'a');
        shift = true;
    }
    for (const KeyEntry& k : kUsKeys) {
        if (static_cast<unsigned char>(k.character) == lower)
            return k.scan | ((shift || k.shift) ? 0x10000u : 0u);
    }
    return 0xFFFFFFFFu;
}

void SysEnableHardwareInput(bool enable) {
    sim::Event e = Make(sim::Kind::HardwareInput);
    e.value = enable ? 1 : 0;
    Record(e);
    D().hardwareInput = enable;
}

int SysShowCursor(bool show) {
    Desk& d = D();
    d.displayCount += show ? 1 : -1;
    sim::Event e = Make(sim::Kind::ShowCursor);
    e.value = d.displayCount;
    e.down = show;
    Record(e);
    return d.displayCount;
}

void SysGetCursorPos(SysPoint* point) { *point = D().cursor; }

// The simulated programs draw no caret.
bool SysGetCaretRect(Hwnd, SysRect*) { return false; }

void SysSetCursorPos(int x, int y) {
    sim::Event e = Make(sim::Kind::CursorMove);
    e.point = {x, y};
    Record(e);
    D().cursor = Clamped({x, y});
}

void SysClipCursor(const SysRect* rect) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::Clip);
    if (rect) e.rect = *rect;
    Record(e);
    d.clip = e.rect;
    d.cursor = Clamped(d.cursor);
}

void SysGetClipCursor(SysRect* rect) {
    const Desk& d = D();
    *rect = {0, 0, d.screenWidth, d.screenHeight};
    if (!d.clip) return;
    rect->left = std::clamp(d.clip->left, 0, d.screenWidth);
    rect->top = std::clamp(d.clip->top, 0, d.screenHeight);
    rect->right = std::clamp(d.clip->right, rect->left, d.screenWidth);
    rect->bottom = std::clamp(d.clip->bottom, rect->top, d.screenHeight);
}

void SysSetWayOut(SysWayOutHandler handler) { D().wayOut = handler; }

// ---- the hook library ----------------------------------------------------------------

void SysHookInput(Hwnd window) {
    sim::Event e = Make(sim::Kind::Hook);
    e.window = window;
    Record(e);
    D().hooked = true;
    D().hookWindow = window;
}

void SysUnhookInput() {
    Record(Make(sim::Kind::Unhook));
    D().hooked = false;
    D().hookWindow = 0;
}

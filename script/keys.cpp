// Keys: the keyboard messages the player posts, the key states it sets, and
// the keys a script holds down, with their codes and scan codes, for the
// prefixes of the reader and for ":K" alike.
#include <cstdio>
#include <cstring>

#include "platform/winconst.h"
#include "script/script.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace script {

const HeldKey HeldKeys[kHeldKeyCount] = {
    {'S', '#', MOD_SHIFT, VK_SHIFT, 0x2A, WM_KEYDOWN, WM_KEYUP},
    {'C', '%', MOD_CONTROL, VK_CONTROL, 0x1D, WM_KEYDOWN, WM_KEYUP},
    {'A', '@', MOD_ALT, VK_MENU, 0x38, WM_SYSKEYDOWN, WM_SYSKEYUP},
    {'I', '\0', 0, VK_INSERT, 0x52, WM_KEYDOWN, WM_KEYUP},
};

const HeldKey* HeldKeyByLetter(char letter) {
    for (const HeldKey& key : HeldKeys)
        if (key.letter == letter) return &key;
    return nullptr;
}

const HeldKey* HeldKeyByPrefix(char prefix) {
    for (const HeldKey& key : HeldKeys)
        if (key.prefix && key.prefix == prefix) return &key;
    return nullptr;
}

void TraceCaret(Hwnd window, char* out, std::size_t size) {
    SysRect caret{};
    if (SysGetCaretRect(window, &caret))
        std::snprintf(out, size, " %d %d %d %d", caret.left, caret.top, caret.right, caret.bottom);
    else if (size)
        out[0] = '\0';
}

namespace {

// Windows-1252's characters 0x80-0x9F (0 where it has none); its upper half
// beyond them is Latin-1.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// "key CODE MODIFIERS" in the trace for a key a viewer would name: any key
// while Ctrl or Alt is down, and the named keys (Enter, Tab, F1, ...) also
// with Shift; a plain character, a capital and the modifiers themselves
// are typing.  MODIFIERS: "ctrl", "alt", "shift" joined by "+", or "-".
// When the program that takes the key shows a caret, its screen rectangle
// follows (TraceCaret).
void TraceKey(const core::Shell& shell, Hwnd window, unsigned code) {
    if (code == VK_SHIFT || code == VK_CONTROL || code == VK_MENU) return;
    std::uint8_t state[256];
    SysGetKeyboardState(state);
    const bool ctrl = state[VK_CONTROL] & 0x80, alt = state[VK_MENU] & 0x80, shift = state[VK_SHIFT] & 0x80;
    const bool named = (code < '0' && code != ' ') || (code >= VK_F1 && code <= VK_F1 + 11);
    if (!named && !ctrl && !alt) return;
    char mods[20] = "";
    if (ctrl) std::strcat(mods, "ctrl+");
    if (alt) std::strcat(mods, "alt+");
    if (shift) std::strcat(mods, "shift+");
    const std::size_t length = std::strlen(mods);
    if (length) mods[length - 1] = '\0';
    char caret[64];
    TraceCaret(window, caret, sizeof caret);
    char on[ERROR_TEXT_SIZE];
    WindowTraceFields(window, on, sizeof on);
    core::TraceKeyEvent(shell, code, length ? mods : "-", caret, on);
}

}  // namespace

std::uint32_t Cp1252Character(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0) return byte;
    return kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : 0xFFFD;
}

void TraceChar(const core::Shell& shell, Hwnd window, std::uint32_t character) {
    if (!core::TraceOn(shell)) return;
    char on[ERROR_TEXT_SIZE];
    WindowTraceFields(window, on, sizeof on);
    core::TraceCharEvent(shell, character, on);
}

int PostKeyMessage(const core::Shell& shell, Hwnd window, unsigned code, unsigned kind, unsigned scan) {
    std::uint32_t lParam = 0x00000001u             // repeat count 1
                           | (scan & 0xFFu) << 16  // the scan code cannot reach bit 25
                           | 0x02000000u;          // the player's own keystroke
    switch (kind) {
        case WM_KEYUP:
        case WM_CHAR: lParam |= 0xC0000000u; break;
        case WM_SYSKEYDOWN: lParam |= 0x20000000u; break;
        case WM_SYSKEYUP:
        case WM_SYSCHAR: lParam |= 0xE0000000u; break;
        default: break;
    }
    if ((kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN) && core::TraceOn(shell)) TraceKey(shell, window, code & 0xFF);
    SysPostMessage(window, kind, code & 0xFF, static_cast<LParam>(lParam));
    return 1;
}

void PostUnicodeChar(Hwnd window, std::uint32_t character) {
    SysPostUnicodeChar(window, character, static_cast<LParam>(0xC2000001u));
}

void SetKeyDown(unsigned virtualKey, bool down) {
    std::uint8_t state[256];
    SysGetKeyboardState(state);
    if (down)
        state[virtualKey] |= 0x80;
    else
        state[virtualKey] &= 0x7F;
    SysSetKeyboardState(state);
}

unsigned EscapeKeyCode(unsigned char c) {
    if (c >= '1' && c <= '9') return VK_F1 + (c - '1');
    switch (c) {
        case '!': return VK_RETURN;
        case '~': return VK_TAB;
        case '\\': return VK_BACK;
        case 'Z': return VK_ESCAPE;
        case '-': return VK_PRIOR;
        case '+': return VK_NEXT;
        case 'E': return VK_END;
        case 'H': return VK_HOME;
        case '<': return VK_LEFT;
        case '^': return VK_UP;
        case '>': return VK_RIGHT;
        case '|': return VK_DOWN;
        case 'I': return VK_INSERT;
        case 'D': return VK_DELETE;
        case '0': return VK_F10;
        case 'S': return VK_SHIFT;
        case 'C': return VK_CONTROL;
        case 'A': return VK_MENU;
        case 'L': return VK_LBUTTON;
        case 'R': return VK_RBUTTON;
        case 'M': return VK_MBUTTON;
        // Without a prefix these type themselves; with one, their code is a key.
        case '#': case '$': case '%': case ':': case '@': case ']': return c;
        default: return 0;
    }
}

bool TypesItself(unsigned char c) { return c != '\0' && std::strchr("]#%@:$", c) != nullptr; }

// ---- runs of typed characters -------------------------------------------------
// A character message goes into the target's queue behind everything posted
// before it, and it needs no key state, so a run of them into one window
// keeps its order and case without a full wait after each.  Anything that
// translates a key (a blank, a prefix, an escape), changes the key state or
// may move the focus needs the target to have handled all before it.

bool InDialog(Hwnd window) {
    for (int depth = 0; window && depth < 16; ++depth) {
        char name[16];
        if (SysGetClassName(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0) return true;
        window = SysGetParent(window);
    }
    return false;
}

bool TypeAhead(Desk& desk, Hwnd focus, bool plainCharacter) {
    const bool ahead = plainCharacter && focus && focus == desk.typedRunWindow && !InDialog(focus);
    SysPostAhead(ahead);
    return ahead;
}

void EndTypedRun(Desk& desk) {
    desk.typedRunWindow = 0;
    SysPostAhead(false);
}

}  // namespace script

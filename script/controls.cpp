// Controls by name: ":>" moves onto a control of the window in front, ":^" anchors the next panel beside one; the trace's control fields.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "script/script.h"
#include "core/trace_events.h"

namespace script {

namespace {

constexpr int kDefaultControlWaitSeconds = 10;
// More controls than a window shows at once; those beyond are not looked at.
constexpr int kMaxControls = 256;

SysControl Listed[kMaxControls];

bool EqualNoCaseN(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ContainsNoCase(const char* text, const char* part) {
    const std::size_t n = std::strlen(part);
    for (; *text; ++text)
        if (EqualNoCaseN(text, part, n)) return true;
    return false;
}

bool IsMenuItem(const SysControl& control) {
    return std::strcmp(control.className, "menubar") == 0 || std::strcmp(control.className, "menuitem") == 0;
}

// Controls whose text is what the viewer typed, not a caption with a mnemonic.
bool HoldsTypedText(const SysControl& control) {
    return ContainsNoCase(control.className, "edit") || ContainsNoCase(control.className, "combo") ||
           ContainsNoCase(control.className, "list");
}

// The "#ID" of a target; -1 when the target is no such form.
long TargetId(const char* target) {
    if (target[0] != '#' || !target[1]) return -1;
    long id = 0;
    for (const char* c = target + 1; *c; ++c) {
        if (*c < '0' || *c > '9' || id > 0xFFFFFF) return -1;
        id = id * 10 + (*c - '0');
    }
    return id;
}

// Whether the field after the text's last bar is a whole integer (a minus
// sign allowed, blanks around it); if so it is cut off with its bar.
bool CutTrailingInteger(char* text, int* value) {
    char* bar = std::strrchr(text, '|');
    if (!bar) return false;
    const char* c = bar + 1;
    while (*c == ' ') ++c;
    const char* number = c;
    if (*c == '-') ++c;
    if (*c < '0' || *c > '9') return false;
    while (*c >= '0' && *c <= '9') ++c;
    while (*c == ' ') ++c;
    if (*c) return false;
    *value = std::max(-32768, std::min(32767, std::atoi(number)));
    *bar = '\0';
    return true;
}

}  // namespace

void SplitControlTarget(const char* args, bool withSteps, char* target, std::size_t size, int* steps,
                        SysPoint* inside, bool* hasInside) {
    std::snprintf(target, size, "%s", args);
    *steps = 1;
    if (hasInside) *hasInside = false;
    if (withSteps) {
        if (char* bar = std::strrchr(target, '|')) {
            const char* digits = bar + 1;
            while (*digits == ' ') ++digits;
            if (*digits >= '0' && *digits <= '9') {
                *steps = std::max(1, std::min(32767, std::atoi(digits)));
                *bar = '\0';
                // "|X|Y" before the steps: the place inside the control.
                char copy[LINE_SIZE];
                std::snprintf(copy, sizeof copy, "%s", target);
                int x = 0, y = 0;
                if (inside && CutTrailingInteger(copy, &y) && CutTrailingInteger(copy, &x)) {
                    *inside = {x, y};
                    *hasInside = true;
                    std::snprintf(target, size, "%s", copy);
                }
            }
        }
    }
    std::size_t length = std::strlen(target);
    while (length && (target[length - 1] == ' ' || target[length - 1] == '\t')) target[--length] = '\0';
    std::size_t start = 0;
    while (target[start] == ' ' || target[start] == '\t') ++start;
    if (start) std::memmove(target, target + start, length - start + 1);
}

namespace {

// One step of the wait for the named control: true with it found; false
// while it waits (the reader comes back to the colon at the next step, as
// ":W" does) or when the time is up (the error is set).
bool WaitForControl(core::Player& player, const char* target, SysControl* found) {
    const std::uint64_t now = SysClockMicros();
    if (!player.desk.controlWait.waiting) {
        player.desk.controlWait.waiting = true;
        player.desk.controlWait.deadlineMicros = now + static_cast<std::uint64_t>(kDefaultControlWaitSeconds) * 1000000u;
    }
    if (FindControlInFront(player, target, found)) {
        player.desk.controlWait = {};
        return true;
    }
    if (now >= player.desk.controlWait.deadlineMicros) {
        player.desk.controlWait = {};
        player.reader.line.remaining = 0;
        char format[LINE_SIZE];
        SysLoadString(IDS_CONTROL_TIMEOUT, format, sizeof format);
        core::SetError(player, format, target, kDefaultControlWaitSeconds, player.reader.lineNumber);
        return false;
    }
    player.reader.line.readPos = static_cast<std::int16_t>(player.reader.line.readPos - 1);
    player.reader.line.remaining = static_cast<std::int16_t>(player.reader.line.remaining + 1);
    return false;
}

}  // namespace

void ViewerText(const SysControl& control, char* out, std::size_t size) {
    if (!size) return;
    const bool mnemonics = !HoldsTypedText(control);
    const bool menu = IsMenuItem(control);
    std::size_t n = 0;
    for (const char* c = control.text; *c && n + 1 < size; ++c) {
        if (menu && *c == '\t') break;
        if (mnemonics && *c == '&') {
            if (c[1] != '&') continue;
            ++c;
        }
        out[n++] = *c;
    }
    out[n] = '\0';
}

bool NamesControl(const SysControl& control, const char* target) {
    const long id = TargetId(target);
    if (id >= 0) return control.window != 0 && control.id == id;
    char text[sizeof control.text];
    ViewerText(control, text, sizeof text);
    const std::size_t length = std::strlen(text), wanted = std::strlen(target);
    if (!wanted) return false;
    if (length == wanted && EqualNoCaseN(text, target, length)) return true;
    // The ellipsis an item's text ends with may be left out: "..." or "…".
    for (const char* dots : {"...", "\xE2\x80\xA6", "\x85"}) {
        const std::size_t d = std::strlen(dots);
        if (length == wanted + d && std::strcmp(text + wanted, dots) == 0 && EqualNoCaseN(text, target, wanted))
            return true;
    }
    return false;
}

bool TargetName(const SysControl& control, char* out, std::size_t size) {
    if (!size) return false;
    out[0] = '\0';
    if (!control.className[0] || HoldsTypedText(control)) return false;
    char text[sizeof control.text];
    ViewerText(control, text, sizeof text);
    if (std::strpbrk(text, "\r\n")) return false;
    const char* start = text + std::strspn(text, " \t");
    std::size_t length = std::strlen(start);
    while (length && (start[length - 1] == ' ' || start[length - 1] == '\t')) --length;
    if (!length || length + 1 > size || length > LINE_SIZE - 8) return false;
    // A bar before a number, a sign or a blank would read as the steps or
    // the place inside the control.
    for (const char* bar = std::strchr(start, '|'); bar && bar < start + length; bar = std::strchr(bar + 1, '|'))
        if (bar[1] == ' ' || bar[1] == '-' || (bar[1] >= '0' && bar[1] <= '9')) return false;
    std::memcpy(out, start, length);
    out[length] = '\0';
    return true;
}

bool PlaceInsideTarget(const SysControl& control, SysPoint screen, char* out, std::size_t size) {
    if (!size) return false;
    out[0] = '\0';
    const SysRect& r = control.rect;
    if (!control.window || control.id <= 0 || !HoldsTypedText(control) || screen.x < r.left ||
        screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom)
        return false;
    std::snprintf(out, size, "#%d|%d|%d", control.id, screen.x - r.left, screen.y - r.top);
    return true;
}

int FindNamedControl(const SysControl* controls, int count, const char* target) {
    for (int i = 0; i < count; ++i)
        if (NamesControl(controls[i], target)) return i;
    return -1;
}

Hwnd WindowInFront(core::Player& player) {
    Hwnd top = SysGetActiveWindow();
    for (int depth = 0; top && depth < 64 && (SysGetWindowStyle(top) & WS_CHILD) && SysGetParent(top); ++depth)
        top = SysGetParent(top);
    return top == player.shell.window ? 0 : top;
}

bool FindControlInFront(core::Player& player, const char* target, SysControl* found) {
    const Hwnd top = WindowInFront(player);
    if (!top) return false;
    const int count = SysListControls(top, Listed, kMaxControls);
    const int at = FindNamedControl(Listed, count, target);
    if (at < 0) return false;
    *found = Listed[at];
    return true;
}

bool ControlAtPoint(core::Player& player, SysPoint screen, Hwnd window, SysControl* found) {
    if (!window) return false;
    Hwnd top = window;
    for (int depth = 0; depth < 64 && SysParentWindow(top); ++depth) top = SysParentWindow(top);
    // A menu's items: the open menus' are the front's (its popup window is
    // a top-level window of its own), the menu bar's the window's.
    for (const Hwnd owner : {WindowInFront(player), top}) {
        if (!owner) continue;
        const int count = SysListControls(owner, Listed, kMaxControls);
        for (int i = 0; i < count; ++i) {
            const SysRect& r = Listed[i].rect;
            if (IsMenuItem(Listed[i]) && screen.x >= r.left && screen.x < r.right && screen.y >= r.top &&
                screen.y < r.bottom) {
                *found = Listed[i];
                return true;
            }
        }
        if (owner == top) break;
    }
    return SysDescribeWindow(window, found);
}

void ControlTraceFields(const SysControl& control, char* out, std::size_t size) {
    char text[sizeof control.text];
    ViewerText(control, text, sizeof text);
    core::TraceOnControl(out, size, control.className, control.id, control.rect, text);
}

void WindowTraceFields(Hwnd window, char* out, std::size_t size) {
    SysControl control{};
    if (size) out[0] = '\0';
    if (window && SysDescribeWindow(window, &control)) ControlTraceFields(control, out, size);
}

void MoveToControl(core::Player& player) {
    char target[LINE_SIZE];
    int steps = 1;
    SysPoint inside{};
    bool hasInside = false;
    SplitControlTarget(CommandArgs(player.reader), true, target, sizeof target, &steps, &inside, &hasInside);
    SysControl control{};
    if (!WaitForControl(player, target, &control)) return;
    const SysPoint centre = hasInside ? SysPoint{control.rect.left + inside.x, control.rect.top + inside.y}
                                      : SysPoint{control.rect.left + (control.rect.right - control.rect.left) / 2,
                                                 control.rect.top + (control.rect.bottom - control.rect.top) / 2};
    const SysPoint design = ScreenToScriptPoint(player, centre);
    // The rest is ":M"'s move, from its first step in this one.
    std::snprintf(player.reader.line.text, LINE_SIZE, ":M%d|%d|%d", design.x, design.y, steps);
    player.reader.line.readPos = 1;
    player.reader.line.remaining = static_cast<std::int16_t>(std::strlen(player.reader.line.text) - 1);
    MoveMouse(player);
}

void AnchorPanel(core::Player& player) {
    char target[LINE_SIZE];
    int steps = 0;
    SplitControlTarget(CommandArgs(player.reader), false, target, sizeof target, &steps);
    if (!target[0]) {
        player.panel.anchor = {};
        player.desk.controlWait = {};
        player.reader.line.remaining = 0;
        return;
    }
    SysControl control{};
    if (!WaitForControl(player, target, &control)) return;
    player.panel.anchor = {true, control.window, control.rect};
    player.reader.line.remaining = 0;
}

}  // namespace script

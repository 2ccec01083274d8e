// The simulated desktop's log of everything the player does to the outside,
// and its descriptions for failure messages.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

namespace sim {

// Gives tests access to the one event vector in the desktop state D() and turns its entries into
// readable text. Note adds a marker through Record, and Since copies out a filtered tail that
// starts at a position taken earlier with LogSize. Describe builds one line per event, taking its
// words from KindName and MessageName. The reference returned here is to the live vector, so
// ClearLog also empties what a caller sees through it, while the events from Since are copies.
const std::vector<Event>& Log() { return D().log; }

// Taken before an action, this is the mark to hand to Since: with 5 events logged, Since(5, {})
// begins at the first event added afterwards.
std::size_t LogSize() { return D().log.size(); }

// Marks taken before a clear no longer fit: an old mark of 5 would skip the first five new events.
void ClearLog() { D().log.clear(); }

// A note goes through Record like the other events, so it keeps its place in the order and can be
// filtered by Kind::Note.
void Note(const std::string& text) {
    Event e;
    e.kind = Kind::Note;
    e.text = text;
    Record(e);
}

// Keeps the log's order. An empty list of kinds means no filter, so Since(mark, {}) returns the
// whole tail.
std::vector<Event> Since(std::size_t mark, std::initializer_list<Kind> kinds) {
    std::vector<Event> out;
    const std::vector<Event>& log = D().log;
    // A mark at or beyond the end simply yields an empty result.
    for (std::size_t i = mark; i < log.size(); ++i)
        if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), log[i].kind) != kinds.end())
            out.push_back(log[i]);
    return out;
}

// Looks the code up in a fixed table and falls back to hexadecimal, so a number without a name is
// still readable in a failure message.
std::string MessageName(unsigned message) {
    static const struct {
        unsigned code;
        const char* name;
    } names[] = {
        {WM_DESTROY, "WM_DESTROY"}, {WM_PAINT, "WM_PAINT"}, {WM_QUIT, "WM_QUIT"},
        {WM_GETTEXT, "WM_GETTEXT"}, {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"}, {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
        {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"}, {WM_NCRBUTTONDOWN, "WM_NCRBUTTONDOWN"},
        {WM_NCRBUTTONUP, "WM_NCRBUTTONUP"}, {WM_NCRBUTTONDBLCLK, "WM_NCRBUTTONDBLCLK"},
        {WM_NCMBUTTONDOWN, "WM_NCMBUTTONDOWN"}, {WM_NCMBUTTONUP, "WM_NCMBUTTONUP"},
        {WM_NCMBUTTONDBLCLK, "WM_NCMBUTTONDBLCLK"}, {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"}, {WM_COMMAND, "WM_COMMAND"},
        {WM_TIMER, "WM_TIMER"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
    };
    for (const auto& n : names)
        if (n.code == message) return n.name;
    // A 32-bit code needs at most 0x, eight digits and the terminator, 11 characters in all.
    // Shorter codes are padded to four digits: 0x12 becomes 0x0012.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", message);
    return buffer;
}

// The names are string literals, so the pointer stays valid and callers need not copy it.
const char* KindName(Kind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a new Kind that still needs a name.
    switch (kind) {
        case Kind::Post: return "Post";
        case Kind::PostOwn: return "PostOwn";
        case Kind::KeyState: return "KeyState";
        case Kind::Pump: return "Pump";
        case Kind::CursorMove: return "CursorMove";
        case Kind::Clip: return "Clip";
        case Kind::ShowCursor: return "ShowCursor";
        case Kind::HardwareInput: return "HardwareInput";
        case Kind::Hook: return "Hook";
        case Kind::Unhook: return "Unhook";
        case Kind::MessageBox: return "MessageBox";
        case Kind::Launch: return "Launch";
        case Kind::ShowWindow: return "ShowWindow";
        case Kind::SetActive: return "SetActive";
        case Kind::SetFocus: return "SetFocus";
        case Kind::ChangeDir: return "ChangeDir";
        case Kind::StdErr: return "StdErr";
        case Kind::StdOut: return "StdOut";
        case Kind::Note: return "Note";
        case Kind::Dialog: return "Dialog";
        case Kind::EndDialog: return "EndDialog";
        case Kind::MoveWindow: return "MoveWindow";
        case Kind::Enable: return "Enable";
        case Kind::SetProp: return "SetProp";
        case Kind::CreateFont: return "CreateFont";
        case Kind::DeleteFont: return "DeleteFont";
        case Kind::HideCaret: return "HideCaret";
        case Kind::Gdi: return "Gdi";
        case Kind::ControlProc: return "ControlProc";
        case Kind::SetWindowProc: return "SetWindowProc";
        case Kind::Invalidate: return "Invalidate";
        case Kind::WayOut: return "WayOut";
        case Kind::PostAhead: return "PostAhead";
    }
    return "?";
}

// lParam is shown as the 32 bits the message carries on the platform.
std::string Describe(const Event& e) {
    // Shared by the cases that use snprintf, which cuts their line at 511 characters. StdErr,
    // StdOut, Note and Gdi join strings instead and keep their text whole.
    char b[512];
    switch (e.kind) {
        case Kind::Post:
        case Kind::PostOwn:
            // The casts make the arguments match %llX whatever the width of the handle types. An
            // lParam of -1 prints as 0xFFFFFFFF. The string from MessageName is a temporary that
            // lives until the call ends, long enough for its c_str().
            std::snprintf(b, sizeof b, "%s to 0x%04llX %s wParam=0x%llX lParam=0x%08X", KindName(e.kind),
                          static_cast<unsigned long long>(e.window), MessageName(e.message).c_str(),
                          static_cast<unsigned long long>(e.wParam), static_cast<std::uint32_t>(e.lParam));
            return b;
        case Kind::KeyState:
            std::snprintf(b, sizeof b, "KeyState 0x%02X %s", e.value, e.down ? "down" : "up");
            return b;
        case Kind::Pump: return "Pump";
        case Kind::CursorMove:
            std::snprintf(b, sizeof b, "CursorMove (%d, %d)", e.point.x, e.point.y);
            return b;
        case Kind::Clip:
            // The rectangle is optional, and its absence means the cursor is not confined. The
            // test must come before the members are read.
            if (!e.rect) return "Clip none";
            std::snprintf(b, sizeof b, "Clip (%d, %d, %d, %d)", e.rect->left, e.rect->top, e.rect->right,
                          e.rect->bottom);
            return b;
        case Kind::ShowCursor:
            // For this kind, down carries the argument of the call and value the count after the
            // arrow.
            std::snprintf(b, sizeof b, "ShowCursor(%s) -> %d", e.down ? "TRUE" : "FALSE", e.value);
            return b;
        case Kind::HardwareInput: return e.value ? "HardwareInput on" : "HardwareInput off";
        case Kind::Hook:
            std::snprintf(b, sizeof b, "Hook 0x%04llX", static_cast<unsigned long long>(e.window));
            return b;
        case Kind::Unhook: return "Unhook";
        case Kind::MessageBox:
            // A given caption is printed in quotes and a missing one as the bare word default, so
            // a caption that really reads "default" can be told apart.
            std::snprintf(b, sizeof b, "MessageBox owner=0x%04llX \"%s\" caption=%s flags=0x%X input=%s count=%d",
                          static_cast<unsigned long long>(e.window), e.text.c_str(),
                          e.caption ? ("\"" + *e.caption + "\"").c_str() : "default", e.value,
                          e.inputEnabled ? "on" : "off", e.displayCount);
            return b;
        case Kind::Launch:
            std::snprintf(b, sizeof b, "Launch \"%s\" show=%d", e.text.c_str(), e.value);
            return b;
        case Kind::ShowWindow:
            std::snprintf(b, sizeof b, "ShowWindow 0x%04llX %d", static_cast<unsigned long long>(e.window), e.value);
            return b;
        case Kind::SetActive:
        case Kind::SetFocus:
            std::snprintf(b, sizeof b, "%s 0x%04llX", KindName(e.kind), static_cast<unsigned long long>(e.window));
            return b;
        case Kind::ChangeDir:
            std::snprintf(b, sizeof b, "ChangeDir \"%s\" %s", e.text.c_str(), e.value ? "entered" : "refused");
            return b;
        case Kind::StdErr: return "StdErr \"" + e.text + "\"";
        case Kind::StdOut: return "StdOut \"" + e.text + "\"";
        case Kind::Note: return "-- " + e.text + " --";
        case Kind::Dialog:
            // Only -1 is marked as a failure; other values are not shown.
            std::snprintf(b, sizeof b, "Dialog %s%s", e.text.c_str(), e.value == -1 ? " failed" : "");
            return b;
        case Kind::EndDialog: std::snprintf(b, sizeof b, "EndDialog %d", e.value); return b;
        case Kind::MoveWindow:
            // Prints left, top, right and bottom, not a width and height. An event without a
            // rectangle prints four zeros.
            std::snprintf(b, sizeof b, "MoveWindow 0x%04llX (%d, %d, %d, %d)", static_cast<unsigned long long>(e.window),
                          e.rect ? e.rect->left : 0, e.rect ? e.rect->top : 0, e.rect ? e.rect->right : 0,
                          e.rect ? e.rect->bottom : 0);
            return b;
        case Kind::Enable:
            std::snprintf(b, sizeof b, "Enable 0x%04llX %d", static_cast<unsigned long long>(e.window), e.value);
            return b;
        case Kind::SetProp:
            std::snprintf(b, sizeof b, "SetProp 0x%04llX %s=%d", static_cast<unsigned long long>(e.window),
                          e.text.c_str(), e.value);
            return b;
        case Kind::CreateFont: std::snprintf(b, sizeof b, "CreateFont %d", e.value); return b;
        case Kind::DeleteFont: return "DeleteFont";
        case Kind::HideCaret: return "HideCaret";
        case Kind::Gdi: return "Gdi " + e.text;
        case Kind::ControlProc:
            // Only the message is named here; wParam and lParam are left out, unlike for Post.
            std::snprintf(b, sizeof b, "ControlProc 0x%04llX %s", static_cast<unsigned long long>(e.window),
                          MessageName(e.message).c_str());
            return b;
        case Kind::SetWindowProc:
        case Kind::Invalidate:
            std::snprintf(b, sizeof b, "%s 0x%04llX", KindName(e.kind), static_cast<unsigned long long>(e.window));
            return b;
        case Kind::WayOut: return e.value ? "WayOut taken" : "WayOut (input not locked)";
        case Kind::PostAhead: return e.value ? "PostAhead" : "PostAhead off (full wait)";
    }
    // Reached only by a value that matches none of the cases above.
    return "?";
}

}  // namespace sim

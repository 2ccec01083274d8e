// The trace's events: each one's name, fields and format, the one place every writer takes them from.
//
// The trace (core/trace.cpp) is a line per event, fields separated by one
// blank; a line break in a text is written as "\n".  A reader skips a line
// it does not know, and a line that has more fields than it knows (the
// fields an event gained later come at its end).  tools/korvel_tools/
// trace_events.py parses these lines into typed events for every tool that
// reads a trace; README.md's trace table tells what each one means.
//
//   start NAME                      the script NAME opened; its first line follows
//   line N                          script line N is read
//   window HWND                     a launch or a find took the window HWND (decimal)
//   focus HWND                      the window with the focus when an error came
//   error TEXT                      the error message, before its box shows
//   end CODE                        the player ends with exit code CODE
//   panel KIND LINE WORDS DELAY     a panel (text, menu, form) of script line LINE
//                                   is about to show: the words it gives to read,
//                                   its automatic continue in ms (0: it waits)
//   panel place L T R B             where the panel's window stands on the screen
//   control NAME X Y                a control of the open panel and its centre on
//   control NAME N X Y              the screen: continue, stop; item N, field N
//   panel ready                     the open panel is on the screen
//   key CODE MODS[ CARET][ ON]      a key a viewer would name (virtual-key CODE,
//                                   MODS "ctrl", "alt", "shift" joined by "+", or "-")
//   click B X Y[ CARET][ ON]        a press of button B (L, R, M) at X Y
//   click B double X Y[ CARET][ ON]   a double click
//   char CODE[ ON]                  a character the player types (its Unicode
//                                   scalar value, decimal)
//
// CARET: " LEFT TOP RIGHT BOTTOM", the screen rectangle of the caret of the
// program that takes the key or the click, when it shows one (TraceCaret).
// ON: " on CLASS ID LEFT TOP RIGHT BOTTOM[ TEXT]", the control under the
// click or that takes the key or the character (TraceOnControl).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/player.h"
#include "platform/platform.h"

namespace core {

// core/trace.cpp: formats one event and writes it as a line (nothing when
// no trace is written).  Only the writers below call it.
#if defined(__clang__)
void TraceEvent(const Shell& shell, const char* format, ...) __attribute__((format(printf, 2, 3)));
#else
void TraceEvent(const Shell& shell, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
#endif

// core/trace.cpp: the ON fields for a control, into `out` (with their
// leading blank): any blank of `windowClass` written as "_", the text
// left out with its blank when it is empty.  A menu bar's item has the
// class "menubar" and its 0-based position as ID; an open menu's item
// "menuitem" and its command ID, its text without "&" and what follows a tab.
void TraceOnControl(char* out, std::size_t size, const char* windowClass, long id, const SysRect& rect,
                    const char* text);

inline void TraceStartEvent(const Shell& shell, const char* scriptName) { TraceEvent(shell, "start %s", scriptName); }
inline void TraceLineEvent(const Shell& shell, int line) { TraceEvent(shell, "line %d", line); }
inline void TraceWindowEvent(const Shell& shell, Hwnd window) { TraceEvent(shell, "window %llu", static_cast<unsigned long long>(window)); }
inline void TraceFocusEvent(const Shell& shell, Hwnd window) { TraceEvent(shell, "focus %llu", static_cast<unsigned long long>(window)); }
inline void TraceErrorEvent(const Shell& shell, const char* text) { TraceEvent(shell, "error %s", text); }
inline void TraceEndEvent(const Shell& shell, int exitCode) { TraceEvent(shell, "end %d", exitCode); }

inline void TracePanelEvent(const Shell& shell, const char* kind, int line, int words, unsigned delayMs) {
    TraceEvent(shell, "panel %s %d %d %u", kind, line, words, delayMs);
}
inline void TracePanelPlaceEvent(const Shell& shell, const SysRect& place) {
    TraceEvent(shell, "panel place %d %d %d %d", place.left, place.top, place.right, place.bottom);
}
// A control without a number (continue, stop): `n` 0.
inline void TraceControlEvent(const Shell& shell, const char* name, int n, int x, int y) {
    if (n)
        TraceEvent(shell, "control %s %d %d %d", name, n, x, y);
    else
        TraceEvent(shell, "control %s %d %d", name, x, y);
}
inline void TracePanelReadyEvent(const Shell& shell) { TraceEvent(shell, "panel ready"); }

// `caret` and `on`: the CARET and ON fields as formatted (TraceCaret,
// TraceOnControl), or "".
inline void TraceKeyEvent(const Shell& shell, unsigned code, const char* mods, const char* caret, const char* on = "") {
    TraceEvent(shell, "key %u %s%s%s", code, mods, caret, on);
}
inline void TraceClickEvent(const Shell& shell, char button, bool doubleClick, int x, int y, const char* caret, const char* on = "") {
    TraceEvent(shell, "click %c%s %d %d%s%s", button, doubleClick ? " double" : "", x, y, caret, on);
}
inline void TraceCharEvent(const Shell& shell, std::uint32_t code, const char* on = "") {
    TraceEvent(shell, "char %lu%s", static_cast<unsigned long>(code), on);
}

}  // namespace core

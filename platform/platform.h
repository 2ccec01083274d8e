// The player's view of the desktop: every window, input and timer operation
// the engine needs, under the platform's own names with a "Sys" prefix.
//
// Two implementations sit behind this one declaration:
//   platform/win32/  the real desktop (Win32, run natively or under Wine)
//   platform/sim/    an in-memory desktop for unit tests, fuzzing and benches
//
// The engine (shell/, script/, panels/) includes only this header and
// platform/winconst.h, never windows.h.  Where Win32 behaves differently from
// the 16-bit platform the player was designed for (focus, active window and
// keyboard state are system-wide there; hardware input can be switched off;
// the cursor display count is one count for everybody), the Win32 side gives
// the 16-bit behaviour, so the engine can be written as if it ran there.
#pragma once

#include <cstdint>
#include <cstdio>

using Hwnd = std::uintptr_t;         // 0 means "no window"
using SysInstance = std::uintptr_t;  // the application's instance handle
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct SysPoint {
    int x, y;
};

struct SysRect {
    int left, top, right, bottom;
};

struct SysMsg {
    Hwnd hwnd;
    unsigned message;
    WParam wParam;
    LParam lParam;
};

using SysWndProc = LResult (*)(Hwnd, unsigned, WParam, LParam);
// A dialog procedure: non-zero when it handled the message.
using SysDlgProc = std::intptr_t (*)(Hwnd, unsigned, WParam, LParam);
using SysDc = std::uintptr_t;    // a display context
using SysFont = std::uintptr_t;  // a font (a GDI object); 0 means none

// A logical font, field for field the platform's LOGFONT.
struct SysLogFont {
    std::int32_t height, width, escapement, orientation, weight;
    std::uint8_t italic, underline, strikeOut, charSet;
    std::uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[32];
};

// ---- text ------------------------------------------------------------------
// Every text the engine hands to the desktop or gets from it (dialog item
// texts, window titles, message boxes, the standard error line, command
// lines, directories, the titles SysFindWindow looks for) is in one
// encoding, the script's: UTF-8 (true, the start) or the system's 8-bit code
// page (false).  The platform converts at its edge and cuts a text it gives
// back (SysGetDlgItemText) only between characters.  File names
// (SysOpenFile, SysIsFolder) are UTF-8 always; class and property names and
// templates are ASCII.
void SysSetTextEncoding(bool utf8);

// ---- the program's entry ---------------------------------------------------
// The routine that a program's entry point calls: WinMain
// (platform/win32/winmain.cpp) on the real desktop, sim::RunPlayer
// (harness/) on the simulated one.  The player defines it
// (shell/startup.cpp); its exit code is the process's.
int PlayerMain(SysInstance instance, const char* commandLine);

// ---- windows, messages and timers --------------------------------------
bool SysRegisterClass(const char* className, unsigned classStyle, SysWndProc proc, int iconId);
Hwnd SysCreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y,
                     int width, int height);
bool SysDestroyWindow(Hwnd window);
bool SysShowWindow(Hwnd window, int showCommand);
void SysUpdateWindow(Hwnd window);
bool SysIsWindow(Hwnd window);
LResult SysDefWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam);
void SysValidatePaint(Hwnd window);  // BeginPaint + EndPaint, drawing nothing

// GetMessage: >0 a message, 0 WM_QUIT, <0 failure.
int SysGetMessage(SysMsg* msg);
// PeekMessage with PM_REMOVE, yielding to the other applications.
bool SysPeekMessage(SysMsg* msg);
void SysTranslateMessage(const SysMsg* msg);
LResult SysDispatchMessage(const SysMsg* msg);
bool SysPostMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam);
// Whether the posts up to the next yield continue a run of plain characters
// into the window that took the run's earlier ones: then the yield may leave
// them pending at the receiver, within a bound, instead of waiting until it
// has handled them.  false: waits at once until every post left pending has
// been handled, and the next yield waits in full.
void SysPostAhead(bool ahead);
// Posts WM_CHAR with a Unicode character (a code point; one beyond 0xFFFF
// goes as its two UTF-16 halves), whatever the 8-bit code page holds.
bool SysPostUnicodeChar(Hwnd window, std::uint32_t character, LParam lParam);
void SysPostQuitMessage(int exitCode);

bool SysSetTimer(Hwnd window, unsigned id, unsigned milliseconds);
// Kills the timer `id` of the window, whether SysSetTimer or SysSetPacedTimer
// set it; a tick already due but not yet handled does not arrive.
bool SysKillTimer(Hwnd window, unsigned id);

// The pacing clock: monotonic, in microseconds.
std::uint64_t SysClockMicros();
// A one-shot timer of fine resolution behind the same contract as
// SysSetTimer: the window procedure receives one WM_TIMER with wParam `id`
// and lParam 0 per setting.  It is due `milliseconds` after `fromMicros` (a
// SysClockMicros reading, usually the start of the work that sets it), and
// at once when that moment has passed.  Setting it again moves it; a tick is
// never repeated and never caught up.  Ordinary SysSetTimer timers keep the
// platform's own pacing.
bool SysSetPacedTimer(Hwnd window, unsigned id, unsigned milliseconds, std::uint64_t fromMicros);
// Raises the system's timer resolution for fine pacing (true) and gives it
// back (false).  Calls pair; extra calls do nothing.
void SysFinePacing(bool on);

// caption may be null: the platform's default caption shows.
int SysMessageBox(Hwnd owner, const char* text, const char* caption, unsigned flags);

// ---- resources and the system -------------------------------------------
// LoadString: copies at most size-1 characters and a NUL; returns the length.
int SysLoadString(int id, char* buffer, int size);
int SysGetSystemMetrics(int index);  // SM_CXSCREEN, SM_CYSCREEN
int SysGetDisplayCaps(int index);    // HORZRES, VERTRES of the whole display
bool SysChangeDirectory(const char* path);
// Files by their UTF-8 names, whatever the system's own code page: a script
// named in any script (Cyrillic, Greek, ...) opens as it is written.
// SysOpenFile is fopen for such a name (null when it cannot open it; on
// Win32 also for a name that is no valid UTF-8); SysIsFolder tells a
// folder, which opens on some systems but reads as nothing.
std::FILE* SysOpenFile(const char* name, const char* mode);
bool SysIsFolder(const char* name);
// Puts the file `from` in the place of `to`, in one step (a reader sees the
// old file or the new one, never a part); false when it cannot, with both
// left as they were.
bool SysReplaceFile(const char* from, const char* to);
bool SysDeleteFile(const char* name);
// Writes the text to the process's standard error stream, where it has one
// (started from a terminal or by a script); nothing otherwise.
void SysWriteStdErr(const char* text);
// The same for the standard output stream.
void SysWriteStdOut(const char* text);

// ---- input ---------------------------------------------------------------
// The window with the keyboard focus in the foreground application.
Hwnd SysGetFocus();
// The same as the system has it at this moment, read without sharing any
// program's input or waiting for one: the foreground thread's focus.
Hwnd SysFocusNow();
void SysGetKeyboardState(std::uint8_t state[256]);
// Reaches the thread that receives the posted keys.
void SysSetKeyboardState(const std::uint8_t state[256]);
// Low word: scan code, high word: shift state; 0xFFFFFFFF when no key makes it.
std::uint32_t SysOemKeyScan(unsigned char character);
void SysEnableHardwareInput(bool enable);
// Raises or lowers the display count by one and returns the new count.
int SysShowCursor(bool show);
void SysGetCursorPos(SysPoint* point);
void SysSetCursorPos(int x, int y);
void SysClipCursor(const SysRect* rect);  // null: no clip
// The rectangle the cursor is confined to; the whole screen when it is free.
void SysGetClipCursor(SysRect* rect);
Hwnd SysWindowFromPoint(SysPoint point);
// What a click's hit test needs besides SysWindowFromPoint (the engine's
// FindClickTarget walks the windows under a point as the system does for
// real input).  SysGetCapture: the window that has captured the mouse in
// the foreground program, or else in the program of the window `last`
// (the one the last press went to, which may have started a loop of its
// own that holds the capture), 0 when none: it takes every click as a
// client-area click.  *menuMode tells whether that program is tracking a
// menu (its menu loop reads the points of mouse messages as screen
// coordinates), and then the window is the menu's owner when no window
// holds the capture.
Hwnd SysGetCapture(Hwnd last, bool* menuMode);
// The window's answer to WM_NCHITTEST at a screen point (HTCLIENT,
// HTCAPTION, HTMENU, HTTRANSPARENT, ...).  Waits a bounded time, and not at
// all for a program that has stopped handling messages: HTCLIENT when no
// answer came.
int SysHitTest(Hwnd window, SysPoint screen);
// The z order: the topmost child of `parent` (the topmost top-level window
// for 0) and the next window below `window` among its siblings; 0 when
// there is none.
Hwnd SysTopChild(Hwnd parent);
Hwnd SysNextSibling(Hwnd window);
// The parent of a child window; 0 for a top-level one (an owner is no parent).
Hwnd SysParentWindow(Hwnd window);
// An id of the thread that owns the window; 0 when it has gone.
unsigned SysWindowThread(Hwnd window);
// The viewer's way out: while hardware input is off or the hook is
// installed, Escape pressed twice within one second calls `handler` on the
// player's thread, from inside whatever pump or wait the player is in.  All
// other real input stays swallowed.  Null: no way out.
using SysWayOutHandler = void (*)();
void SysSetWayOut(SysWayOutHandler handler);

// ---- other applications ----------------------------------------------------
// >32: started; else WinExec's error: 2 file not found, 3 path not found,
// 5 access denied, 11 not a program, 0 out of resources.
unsigned SysWinExec(const char* commandLine, int showCommand);
Hwnd SysGetActiveWindow();  // the active window of the whole desktop
Hwnd SysSetActiveWindow(Hwnd window);
Hwnd SysSetFocus(Hwnd window);
Hwnd SysFindWindow(const char* title);  // no class name
Hwnd SysGetParent(Hwnd window);
// The window's title, in the text encoding SysSetTextEncoding set; copies at
// most size-1 bytes and a NUL and returns the length copied.
int SysGetWindowTitle(Hwnd window, char* buffer, int size);
// The file name of the module that owns the window's process; returns its
// length (the text is cut to size-1 characters).
int SysGetWindowModuleFileName(Hwnd window, char* buffer, int size);
// Whether the window belongs to the program the last SysWinExec started: its
// own process, a process it started (a launcher's program), or the console
// host of a console program.
bool SysWindowOfLastLaunch(Hwnd window);
// Whether the program the last SysWinExec started has ended after starting
// another (a launcher's way: write.exe starts wordpad.exe and ends) that has
// not shown a window yet: the launch then waits on for that program's window.
bool SysLaunchHandedOn();
// Whether the program that owns the window handles its messages; waits for
// it a bounded time (a few seconds at most).  A call that acts on another
// program's window (show, activate, focus) waits for that program: ask
// first.  Those calls do not wait without bound either, but then act not;
// only SysSetFocus, after its bounded wait, still brings the window to the
// front and makes it the focus that SysGetFocus names, without waiting: the
// program takes it when it runs again, and keys posted meanwhile wait in its
// queue.
bool SysWindowResponds(Hwnd window);

// ---- geometry --------------------------------------------------------------
bool SysGetClientRect(Hwnd window, SysRect* rect);
bool SysGetWindowRect(Hwnd window, SysRect* rect);
void SysClientToScreen(Hwnd window, SysPoint* point);
void SysScreenToClient(Hwnd window, SysPoint* point);
// The caret of the thread that owns `window` (the foreground window's thread
// when it is null), in screen pixels; false when that thread shows no caret
// or the desktop cannot tell.
bool SysGetCaretRect(Hwnd window, SysRect* screenRect);

// ---- dialogs and their controls ---------------------------------------------
// Runs the dialog template `templateName` of the player's own resources
// modally, owned by `owner`, and returns the result given to SysEndDialog,
// or -1 when the template cannot be loaded or the dialog cannot be made.
// The procedure gets WM_INITDIALOG with lParam 0.  While the dialog is open
// it is the foreground window of the desktop.  It opens whatever the program
// in front does: one that has stopped handling messages costs the bounded
// wait of SysWindowResponds at most.
std::intptr_t SysDialogBox(const char* templateName, Hwnd owner, SysDlgProc proc);
bool SysEndDialog(Hwnd dialog, std::intptr_t result);
Hwnd SysGetDlgItem(Hwnd dialog, int id);  // 0 when the template has no such control
bool SysSetDlgItemText(Hwnd dialog, int id, const char* text);
// Copies at most size-1 characters and a NUL; returns the length copied.
int SysGetDlgItemText(Hwnd dialog, int id, char* buffer, int size);
bool SysCheckRadioButton(Hwnd dialog, int firstId, int lastId, int checkId);
bool SysEnableWindow(Hwnd window, bool enable);
bool SysIsWindowVisible(Hwnd window);
bool SysIsWindowEnabled(Hwnd window);
// Converts a rectangle in the dialog's units (those of its templates) into
// pixels of its client area, as the dialog manager placed its controls.
bool SysMapDialogRect(Hwnd dialog, SysRect* rect);
// Shows icon resource `iconId` of the program, at size x size pixels, in
// the static icon control, and gives the control that size.
bool SysSetIconImage(Hwnd control, int iconId, int size);
// Position within the parent's client area (screen for a top-level window).
bool SysMoveWindow(Hwnd window, int x, int y, int width, int height, bool repaint);
LResult SysSendMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam);
bool SysHideCaret(Hwnd window);
// A window property holding a 16-bit value in its handle.
bool SysSetProp(Hwnd window, const char* name, std::uint16_t value);
std::uint16_t SysGetProp(Hwnd window, const char* name);  // 0 when not set
void SysRemoveProp(Hwnd window, const char* name);

// ---- display contexts and fonts ------------------------------------------------
SysDc SysGetDC(Hwnd window);
void SysReleaseDC(Hwnd window, SysDc dc);
int SysGetDeviceCaps(SysDc dc, int index);  // HORZRES, VERTRES, LOGPIXELSY
SysFont SysSelectFont(SysDc dc, SysFont font);  // returns the font it replaces
int SysGetTextHeight(SysDc dc);  // tmHeight of the selected font's metrics
bool SysGetLogFont(SysFont font, SysLogFont* logFont);  // GetObject
SysFont SysCreateFontIndirect(const SysLogFont* logFont);
bool SysDeleteFont(SysFont font);
// number * numerator / denominator, rounded to the nearest (halves away
// from zero); -1 when the denominator is 0.
int SysMulDiv(int number, int numerator, int denominator);

// ---- the 3-D look: properties of any size, window procedures, children -------
// A window property whose handle holds a value of pointer size: a brush, or
// one 32-bit half of a procedure.  SysGetProp reads its low 16 bits.
bool SysSetPropValue(Hwnd window, const char* name, std::uintptr_t value);
std::uintptr_t SysGetPropValue(Hwnd window, const char* name);  // 0 when not set
// A window procedure as the platform holds it: a value only to be passed
// back to SysCallWindowProc or SysSetWindowProc (it need not be callable).
using SysProc = std::uintptr_t;
inline SysProc SysProcOf(SysWndProc proc) { return reinterpret_cast<SysProc>(proc); }
// Installs `proc` as the window's procedure; returns the one it replaces.
SysProc SysSetWindowProc(Hwnd window, SysProc proc);
LResult SysCallWindowProc(SysProc proc, Hwnd window, unsigned message, WParam wParam, LParam lParam);
std::uint32_t SysGetWindowStyle(Hwnd window);
void SysSetWindowStyle(Hwnd window, std::uint32_t style);
// Copies at most size-1 characters of the class name and a NUL; returns the length.
int SysGetClassName(Hwnd window, char* buffer, int size);
// Calls `proc` for every child of `parent`, children of children included,
// until it returns 0.
using SysEnumProc = int (*)(Hwnd, LParam);
void SysEnumChildWindows(Hwnd parent, SysEnumProc proc, LParam value);
// Low byte: the major version, next byte: the minor version.
std::uint32_t SysGetVersion();
SysInstance SysGetWindowInstance(Hwnd window);
// The result of the message a dialog procedure has just handled (returning 1).
void SysSetDlgMsgResult(Hwnd dialog, LResult result);
// Invalidates the whole client area, erasing it when `erase`.
bool SysInvalidateRect(Hwnd window, bool erase);

// ---- GDI objects and drawing ------------------------------------------------------
using SysGdiObject = std::uintptr_t;  // a brush, pen or bitmap; 0 means none
using SysColor = std::uint32_t;       // 0x00BBGGRR, or 0x0100iiii: palette entry i
// The display context of the whole window, border included; origin at the
// window's top-left corner.  Released with SysReleaseDC.
SysDc SysGetWindowDC(Hwnd window);
// A device bitmap from a device-independent one (CBM_INIT, DIB_RGB_COLORS):
// `info` is the header and its colour table, `bits` the pixel rows.
SysGdiObject SysCreateDIBitmap(SysDc dc, const void* info, const void* bits);
SysGdiObject SysCreatePatternBrush(SysGdiObject bitmap);
SysGdiObject SysCreateSolidBrush(SysColor color);
SysGdiObject SysCreatePen(int style, int width, SysColor color);
SysGdiObject SysGetStockObject(int index);
// Returns the object of the same kind that it replaces.
SysGdiObject SysSelectObject(SysDc dc, SysGdiObject object);
bool SysDeleteObject(SysGdiObject object);
bool SysMoveTo(SysDc dc, int x, int y);
bool SysLineTo(SysDc dc, int x, int y);  // the end point is not drawn
SysColor SysSetTextColor(SysDc dc, SysColor color);
int SysSetBkMode(SysDc dc, int mode);
SysColor SysSetBkColor(SysDc dc, SysColor color);

// ---- controls by name --------------------------------------------------------------
// One control of a window as the viewer sees it: a child window, an item of
// the window's menu bar, or an item of a menu that is open.
struct SysControl {
    Hwnd window;         // the child window; 0 for a menu's item
    char className[64];  // its class; "menubar" or "menuitem" for a menu's item
    int id;              // a child's ID (0 when it has none); a menu bar item's
                         // 0-based position; an open menu item's command ID
    SysRect rect;        // screen pixels
    char text[256];      // as the program holds it (in the encoding SysSetTextEncoding
                         // set): a menu item's with its "&" and the shortcut after a tab
};
// The visible controls of the top-level window `window`: the items of the
// menus its program shows open (the newest first), its visible child
// windows in the order of its children (a child's children after it), then
// the items of its menu bar.  Copies at most `max` and returns how many.  A
// program's menus are read by its own thread: one that does not answer
// within a bounded wait gives only its child windows.
int SysListControls(Hwnd window, SysControl* controls, int max);
// The same record for one window; false when it has gone.  Its text is
// asked of its program within a bounded wait (empty without an answer).
bool SysDescribeWindow(Hwnd window, SysControl* control);
// The highlight around a control: a frame `width` pixels wide in `color`
// just outside `rect` (screen pixels), above every window, taking no
// activation and letting clicks through.  Replaces the frame shown; null
// takes it away.
void SysShowHighlight(const SysRect* rect, int width, SysColor color);

// ---- recording the author's input ---------------------------------------------
// One input event of the person at the desktop, as the recorder takes it.
struct SysInputEvent {
    enum Kind : std::uint8_t { CHARACTER, KEY, BUTTON_DOWN, BUTTON_UP, FRONT };
    Kind kind;
    std::uint64_t timeMs;  // SysClockMicros / 1000 when it happened
    std::uint32_t character;  // CHARACTER: the code point (typed without Control or Alt)
    unsigned virtualKey;      // KEY
    bool shift, control, alt;  // KEY, BUTTON_*: the modifiers held (KEY VK_MENU alone: Alt pressed and let go by itself)
    char button;               // BUTTON_*: 'L', 'M' or 'R'
    SysPoint point;            // BUTTON_*: the cursor, screen pixels
    SysRect client;            // BUTTON_*, FRONT: the window's client area, screen pixels
    SysRect window;            // BUTTON_*: the window's whole rectangle, screen pixels
    char title[256];           // BUTTON_*: the top-level window under the cursor; FRONT: the new front window (UTF-8)
    // BUTTON_*: the control under the cursor as the press found it (a child
    // window, a menu bar's or an open menu's item, as SysListControls gives
    // them; text in UTF-8); an empty className when there is none.
    SysControl under;
};
// The handler returns false to end the watch (no more events are handed on).
using SysInputHandler = bool (*)(const SysInputEvent& event, void* context);
// Watches the real keyboard and mouse, without swallowing anything, until
// Escape is pressed twice within a second (two presses without Shift,
// Control or Alt, no repeat of a held key), and hands every event to
// `handler` in order as it comes (on a thread of its own on the real
// desktop, a key once the character it made is known, at most a fraction of
// a second later), a window coming to the front included and those two
// Escapes too.  A key that makes a character is handed on as that character
// (the one the program it went to made of it, whatever the layout).  The
// first event is the window in front when it starts.  False when the input
// cannot be watched.
bool SysRecordInput(SysInputHandler handler, void* context);

// ---- the coordinate picker ------------------------------------------------------
// Where the cursor is and the top-level window under it.
struct SysPointerSample {
    bool click;       // the left button went down here
    SysPoint point;   // the cursor, screen pixels
    SysRect client;   // the client area of the window under it, screen pixels (the screen over no window)
    char title[256];  // that window's title (UTF-8); empty over no window
    char module[64];  // the file name of its program (UTF-8); empty when it cannot be told
    SysControl under;  // the control under the cursor (UTF-8); an empty className when none
};
using SysPointerHandler = void (*)(const SysPointerSample& sample, void* context);
// Watches the cursor without swallowing anything: hands on a sample each
// time the cursor or the window under it changes (looked at several times
// a second) and one at each press of the left button, until Escape is
// pressed twice within a second.  False when the input cannot be watched.
bool SysWatchPointer(SysPointerHandler handler, void* context);

// ---- the companion hook library (imported by ordinal) ---------------------
void SysHookInput(Hwnd window);  // ordinal 6
void SysUnhookInput();           // ordinal 4

// The simulated desktop: an in-memory, deterministic stand-in for the Win32
// desktop behind platform/platform.h, and the controls that tests use to set
// it up and to watch what the player does to it.
//
// Time is virtual (milliseconds).  It moves only when the player waits:
// SysGetMessage with nothing waiting jumps to the next due timer, and a
// SysPeekMessage that finds nothing "yields to the other applications",
// which lasts 1 ms, or as long as the applications' reactions take when
// longer (a reaction that calls Advance).  The other applications are the foreign
// windows the test added and the programs a launch started; they act only
// while the player yields.  SysClockMicros reads the virtual clock.
//
// Simplifications, deterministic by design: a message box is answered at
// once with OK; SysShowWindow never changes the activation; a timer of 0 ms
// runs as 1 ms; when the active or focused window goes, there is none; the
// posted WM_QUIT comes after posted messages and before timers.
//
// Dialogs are built from the panels' templates (resources/panels.dlg) with
// dialog base units of 6 x 13 pixels and a frame of 3 pixels.  A modal
// dialog's loop hands its waiting to the test's viewer (SetViewer), which
// acts as the person in front of the screen; with no viewer and no timer a
// waiting dialog is a hang.  Fonts have a pixel height and an average width
// in proportion to it; a multi-line edit counts its lines by a greedy word
// wrap in that width (see WrappedLines).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace sim {

// Thrown into the player when the simulated desktop cannot go on: a
// SysGetMessage that would wait for ever, or a run past the time or message
// guard.  The harness's sim::RunPlayer (harness/sim_player.h) catches it.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- the event log: everything the player does to the outside -------------
enum class Kind {
    Post,           // a message posted to a foreign window (or to no window)
    PostOwn,        // a message posted to one of the player's own windows
    KeyState,       // SysSetKeyboardState changed bit 0x80 of one key
    Pump,           // SysPeekMessage found nothing and yielded
    CursorMove,     // SysSetCursorPos
    Clip,           // SysClipCursor
    ShowCursor,     // SysShowCursor; value is the new display count
    HardwareInput,  // SysEnableHardwareInput
    Hook,           // SysHookInput
    Unhook,         // SysUnhookInput
    MessageBox,     // SysMessageBox
    Launch,         // SysWinExec
    ShowWindow,     // SysShowWindow on any window
    SetActive,      // SysSetActiveWindow
    SetFocus,       // SysSetFocus
    ChangeDir,      // SysChangeDirectory
    StdErr,         // SysWriteStdErr
    StdOut,         // SysWriteStdOut
    Note,           // put in by a test (sim::Note) to mark a point, e.g. a step
    Dialog,         // SysDialogBox; text: the template, value: -1 when it failed
    EndDialog,      // SysEndDialog; value: the result
    MoveWindow,     // SysMoveWindow; rect: the new window rectangle, screen
    Enable,         // SysEnableWindow; value: 1 enabled, 0 disabled
    SetProp,        // SysSetProp; text: the name, value: the value
    CreateFont,     // SysCreateFontIndirect; value: the height asked for
    DeleteFont,     // SysDeleteFont
    HideCaret,      // SysHideCaret
    Gdi,            // a GDI call of the player; text: the call, e.g. "LineTo 3,0"
    ControlProc,    // a message reached a control's built-in procedure
    SetWindowProc,  // SysSetWindowProc
    Invalidate,     // SysInvalidateRect; value: 1 with erasing
    WayOut,         // the viewer pressed Escape twice; value 1 if it reached the player
    PostAhead,      // SysPostAhead; value 1: the posts up to the next yield may go ahead
};

struct Event {
    Kind kind{};
    std::uint64_t time = 0;  // virtual ms when it happened
    Hwnd window = 0;         // Post/PostOwn target, ShowWindow/SetActive/SetFocus/Hook target, box owner
    unsigned message = 0;    // Post, PostOwn
    WParam wParam = 0;       // Post, PostOwn
    LParam lParam = 0;       // Post, PostOwn
    // KeyState: the virtual key; ShowCursor: the new count; HardwareInput:
    // 1 on, 0 off; ShowWindow/Launch: the show command; MessageBox: flags;
    // ChangeDir: 1 entered, 0 refused.
    // Post of WM_CHAR: 1 when posted by SysPostUnicodeChar (wParam is then
    // the code point).
    int value = 0;
    bool down = false;       // KeyState: the key went down
    SysPoint point{};        // CursorMove: the position asked for
    std::optional<SysRect> rect;  // Clip: the rectangle, none for "no clip"
    std::string text;        // MessageBox text, Launch command line, ChangeDir path, Note, StdErr text
    std::optional<std::string> caption;  // MessageBox caption, none for the default
    bool inputEnabled = false;  // MessageBox: hardware input on at that moment
    int displayCount = 0;       // MessageBox: the display count at that moment
};

const std::vector<Event>& Log();
std::size_t LogSize();  // use as a mark: Since(mark) is what happened after it
// The events after the mark, of the given kinds (all kinds when none given).
std::vector<Event> Since(std::size_t mark, std::initializer_list<Kind> kinds = {});
void ClearLog();
void Note(const std::string& text);
std::string Describe(const Event& event);  // one line, for failure messages
std::string MessageName(unsigned message);  // "WM_KEYDOWN", or "0x1234"
const char* KindName(Kind kind);

// ---- set-up and reset ---------------------------------------------------
// Everything back to a fresh desktop: no windows, timers, log or settings.
// (sim::Reset in harness/sim_player.h also resets the player's globals.)
void ResetDesk();
// The instance handle that the player's own windows report; set before the
// player runs.
void SetPlayerInstance(SysInstance instance);

// ---- the clock and the guards ---------------------------------------------
std::uint64_t Now();
// Lets the other applications run for ms milliseconds (programs appear,
// destroyed windows go) without the player doing anything.
void Advance(std::uint64_t ms);
// A run that passes either limit is a runaway (Failure).  Defaults: one
// virtual hour, one million dispatched messages.
void SetGuards(std::uint64_t maxVirtualMs, std::uint64_t maxDispatched);
std::uint64_t DispatchedCount();

// ---- windows ----------------------------------------------------------------
struct HitPart {
    SysRect rect;
    int code;
};

struct WindowSpec {
    std::string title;
    std::string className = "SimWindow";
    std::string module = "C:\\APPS\\OTHER.EXE";  // file name of the owning program
    Hwnd parent = 0;
    SysRect rect{0, 0, 200, 100};        // window rectangle, screen coordinates
    std::optional<SysRect> client;       // client rectangle, screen; default = rect
    bool visible = true;
    // WS_CHILD for a child window; without it a window with a parent is an
    // owned top-level window (a dialog), whose parent is its owner.
    std::uint32_t style = 0;
    bool enabled = true;
    // The thread that owns it; 0: the thread of its top-level window (of its
    // owner's for an owned one).
    unsigned thread = 0;
    // Parts that answer the hit test (SysHitTest) with a code of their own:
    // a caption, a menu bar, HTTRANSPARENT over a part that lets clicks
    // through.  Screen coordinates; the first that holds the point answers.
    // Elsewhere: HTTRANSPARENT for a group box and for a static control
    // without SS_NOTIFY, as the real controls answer, else the default test.
    std::vector<HitPart> hitParts;
    int id = 0;  // a child control's ID (its text is its title)
};

struct WindowInfo {
    Hwnd handle = 0;
    bool own = false;  // created by the player with SysCreateWindow
    std::string title, className, module;
    Hwnd parent = 0;
    SysRect rect{}, client{};
    bool visible = false;
    int lastShowCommand = -1;  // -1: SysShowWindow never called on it
    std::uint32_t style = 0;
    SysWndProc proc = nullptr;
    bool destroyPending = false;  // WM_DESTROY posted, goes at the next yield
    // Dialogs and their controls.
    SysDlgProc dialogProc = nullptr;  // set on a dialog made by SysDialogBox
    int id = 0;                       // a control's id in its dialog
    std::string text;                 // a control's text
    bool enabled = true;
    bool checked = false;             // radio buttons
    SysFont font = 0;
    int iconSize = 0;                 // a static icon's size set by SysSetIconImage, else 0
    std::map<std::string, std::uintptr_t> props;
    bool hung = false;            // its program has stopped handling messages (SetHung)
    unsigned thread = 0;
    std::vector<HitPart> hitParts;
};

// A foreign window, on top of the others.  Not active and not focused.
Hwnd AddWindow(const WindowSpec& wanted);
// Removes a window and its children at once (the program ended).
void RemoveWindow(Hwnd window);
const WindowInfo* Window(Hwnd window);  // null when it does not exist
bool Exists(Hwnd window);
std::vector<Hwnd> OwnWindows();  // the player's windows that exist now
// Every window the player created, as it was at its creation.
const std::vector<WindowInfo>& CreatedWindows();
// Desktop state, set without logging (the user's doing, not the player's).
void SetActive(Hwnd window);
void SetFocus(Hwnd window);  // also makes its top-level window active
Hwnd Active();
Hwnd Focus();
void SetPlayerModule(const std::string& module);  // module name of the player's windows

// The program of a foreign window stops (or starts again) handling its
// messages.  SysWindowResponds on its window then costs kHungWaitMs and
// answers false; showing or activating it costs as much and does nothing, as
// the real layer's bounded wait has it; focusing it costs as much and then
// gives it the focus, which it takes when it runs again (keys posted to it
// wait in its queue).
constexpr std::uint64_t kHungWaitMs = 2000;
void SetHung(Hwnd window, bool hung);
// SysHitTest's bounded wait for the answer of a hung program.
constexpr std::uint64_t kHitTestWaitMs = 200;

// The window that has captured the mouse (0: none), as the foreground
// program set it; with menuMode, that program is tracking a menu.
void SetCapture(Hwnd window, bool menuMode = false);

// The viewer presses Escape twice at virtual time `ms` (the first wait or
// yield of the player at or after it).  It reaches the player's way-out
// handler only while hardware input is off or the hook is installed;
// otherwise the keys go to the focused program and nothing happens.
void PressWayOutAt(std::uint64_t ms);

// How the other applications react to what the player posts to them: called
// for each message posted to a foreign window, in order, when the player
// next yields (before a posted WM_DESTROY takes effect).  The reaction may
// change the desktop through the controls here (sim::SetFocus, ...).
using Reaction = std::function<void(Hwnd window, unsigned message, WParam wParam, LParam lParam)>;
void SetReaction(Reaction reaction);

// Called around each message that SysDispatchMessage hands to one of the
// player's window procedures: before it (after == false) and after it.  For
// tools that follow a run step by step; it may throw Failure to end the run.
using DispatchHook = std::function<void(const SysMsg& msg, bool after)>;
void SetDispatchHook(DispatchHook hook);

// ---- menus and the highlight ----------------------------------------------------
// An item of a menu bar or of an open menu: its text as the program holds
// it ("&Go To...\tCtrl+G"), its command ID (an open menu's item) and its
// screen rectangle.
struct MenuItemSpec {
    std::string text;
    int id = 0;
    SysRect rect{};
};
// The window's menu bar (none: an empty list).
void SetMenuBar(Hwnd window, const std::vector<MenuItemSpec>& items);
// A menu of the window's program open in front of it; an empty list closes it.
void SetOpenMenu(Hwnd window, const std::vector<MenuItemSpec>& items);
// The frame SysShowHighlight shows; none when it is hidden.
struct Highlight {
    SysRect rect;
    int width;
    SysColor color;
};
std::optional<Highlight> ShownHighlight();
// How many times SysListControls was asked (each costs the real desktop a
// question to the program).
int ControlListings();

// ---- the player's classes, queue and timers -----------------------------------
struct ClassInfo {
    std::string name;
    unsigned style = 0;
    SysWndProc proc = nullptr;
    int iconId = 0;
};
std::vector<ClassInfo> Classes();
int RegisterClassCalls();

struct TimerInfo {
    Hwnd window = 0;
    unsigned id = 0;
    unsigned interval = 0;  // as asked for; 0 runs as 1 ms
    std::uint64_t due = 0;
    bool paced = false;     // set by SysSetPacedTimer: one tick, then gone
};
std::vector<TimerInfo> Timers();
std::optional<TimerInfo> FindTimer(Hwnd window, unsigned id);
bool FinePacing();  // the timer resolution is raised (SysFinePacing)
std::size_t QueuedMessages();
bool QuitPosted();

struct DefProcCall {
    Hwnd window;
    unsigned message;
    WParam wParam;
    LParam lParam;
};
const std::vector<DefProcCall>& DefWindowProcCalls();
void SetDefWindowProcResult(LResult result);  // what SysDefWindowProc returns
int ValidatePaintCalls();

// Failure switches: while set, the call fails.
void FailRegisterClass(bool fail);
void FailCreateWindow(bool fail);
void FailSetTimer(bool fail);

// ---- input -------------------------------------------------------------------
SysPoint CursorPos();
void SetCursorPos(int x, int y);  // the user moved the mouse
std::optional<SysRect> CursorClip();
void SetCursorClip(std::optional<SysRect> clip);  // the user's (another program's) clip
int DisplayCount();
void SetDisplayCount(int count);
bool HardwareInputEnabled();
bool HookInstalled();
Hwnd HookWindow();
bool KeyDown(unsigned virtualKey);  // bit 0x80 of its keyboard-state byte
void SetKeyboardByte(unsigned virtualKey, std::uint8_t value);

// ---- the screen ----------------------------------------------------------------
void SetScreenSize(int width, int height);  // default 1024 x 768

// ---- programs a launch can start --------------------------------------------
// SysWinExec takes the command line up to its first blank (or, when it begins
// with a double quote, the text up to the next one) as the program and
// matches its file name, without case, against the registered modules' file
// names; a name without extension means ".EXE", as the system's loader has
// it.  33 when started, 2 (file not found) otherwise.
struct Program {
    std::string module;  // e.g. "C:\\WINDOWS\\NOTEPAD.EXE"
    std::string title;
    std::string className = "SimApp";
    SysRect rect{100, 50, 500, 350};
    std::optional<SysRect> client;
    // Virtual ms after the start when its window appears, active and
    // focused; negative: it never shows a window.
    int appearAfterMs = 100;
    // The module of the process whose window appears, when that is another
    // than the program's own: the program a launcher starts, the console
    // host of a console program.  The window still belongs to the launch
    // (SysWindowOfLastLaunch).
    std::string windowModule;
    // A launcher: the program ends at once, having started the program whose
    // window appears (SysLaunchHandedOn until it has).
    bool handsOn = false;
    // The system refuses to start it (access denied: SysWinExec gives 5).
    bool denied = false;
    // Its window's parts that answer the hit test with a code of their own
    // (a caption, a menu bar), as in WindowSpec.
    std::vector<HitPart> hitParts;
};
void RegisterProgram(const Program& program);
struct Started {
    std::string commandLine;
    std::string module;
    int showCommand;
    Hwnd window;  // 0 until it has appeared
};
const std::vector<Started>& StartedPrograms();

// ---- recording ------------------------------------------------------------------------
// What SysRecordInput hands on: the events, in order, each at its time.
void SetRecordedInput(const std::vector<SysInputEvent>& events);
// What SysWatchPointer hands on: the samples, in order.
void SetPointerSamples(const std::vector<SysPointerSample>& samples);

// ---- dialogs ------------------------------------------------------------------------
// The panels' templates as the simulated desktop reads them (the same rows
// the resource compiler builds into korvel.exe).
struct ControlTemplate {
    const char* text;
    int id;
    const char* className;
    std::uint32_t style;  // WS_CHILD and WS_VISIBLE included, as compiled
    int x, y, width, height;  // dialog units
    int iconId;               // a static icon's resource, else 0
};
struct DialogTemplate {
    const char* name;
    std::uint32_t style;
    int x, y, width, height;  // dialog units
    std::vector<ControlTemplate> controls;  // template order, the tab order
};
const std::vector<DialogTemplate>& DialogTemplates();
const DialogTemplate* FindDialogTemplate(const std::string& name);
constexpr int kDialogBaseX = 6, kDialogBaseY = 13, kDialogFrame = 3;

// The person in front of the screen: called whenever an open dialog waits
// for input; returns whether it did something (pressed, typed, clicked).
// It gets the dialog that is in front.
using Viewer = std::function<bool(Hwnd dialog)>;
void SetViewer(Viewer viewer);
Hwnd OpenDialog();  // the dialog in front, or 0
Hwnd Control(Hwnd dialog, int id);
const WindowInfo* ControlInfo(Hwnd dialog, int id);  // null when there is none
// What a person can do to a dialog.  Each returns false, doing nothing,
// when the control is hidden or disabled (or missing).
bool Click(Hwnd dialog, int id);  // a button; a radio button checks itself first
bool TypeInto(Hwnd dialog, int id, const std::string& text);  // replaces an edit's text
// Enter presses the default button (or sends IDOK when it is disabled, as
// the dialog manager does); Escape sends IDCANCEL.
bool PressKey(Hwnd dialog, unsigned virtualKey);
// The template could not be loaded while set: SysDialogBox returns -1.
void FailDialogs(bool fail);

// Fonts.  The template font of a dialog is "Helv" at -11 pixels.
std::optional<SysLogFont> Font(SysFont font);  // none once deleted
int LiveFontsCreated();  // fonts from SysCreateFontIndirect not yet deleted
int BadFontDeletes();    // SysDeleteFont on a font that does not exist
void FailCreateFont(bool fail);
void SetLogPixelsY(int dpi);  // default 96
// The line model of a multi-line edit: the lines of `text` (paragraphs
// split at CR LF) wrapped greedily at blanks into `width` pixels with the
// font's average character width.
int WrappedLines(const std::string& text, int width, SysFont font);
int AverageCharWidth(SysFont font);
int TextHeight(SysFont font);  // tmHeight

// Controls made directly by a test (own windows with the built-in control
// procedure), for the look's procedures.  `rect` is in the parent's client
// coordinates; a window without a parent is a top-level window whose
// client area lies inside a frame of kDialogFrame pixels when it has
// WS_DLGFRAME.
struct ControlSpec {
    Hwnd parent = 0;
    std::string className = "Static";
    std::uint32_t style = kChildVisible;
    SysRect rect{10, 10, 60, 30};
    int id = 0;
    std::string text;
    static constexpr std::uint32_t kChildVisible = 0x50000000;
};
Hwnd AddControl(const ControlSpec& wanted);
// Makes `window` a dialog with the procedure (messages sent to it go
// through the dialog manager).
void MakeDialogWindow(Hwnd window, SysDlgProc proc);

// ---- the look's GDI model ---------------------------------------------------------
// Every window has a canvas of its window rectangle's size; a pixel that
// nothing drew is kUnpainted.  The built-in procedure paints a control at
// WM_PAINT: it asks its parent for its colours (the WM_CTLCOLOR message of
// its kind), fills its client area with the brush it gets (the platform's
// white without one), notes the text colours and draws a black border when
// it has WS_BORDER.  A dialog paints its background with the brush of its
// own request (WM_CTLCOLORDLG), then every visible control; SysDialogBox
// paints each dialog once after it is shown.
constexpr SysColor kUnpainted = 0xFF000000;
struct Canvas {
    int width = 0, height = 0;
    std::vector<SysColor> pixels;
    SysColor At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? kUnpainted : pixels[y * width + x];
    }
};
const Canvas* WindowCanvas(Hwnd window);  // null when nothing drew on it
void PaintWindow(Hwnd window);            // WM_PAINT through the window's procedure
void PaintDialog(Hwnd dialog);
// Palette indexes through the platform's 20-entry default palette.
SysColor ResolveColor(SysColor color);
// How a control drew its text at its last paint.
struct TextLook {
    bool painted = false;
    SysColor text = 0;  // resolved
    int bkMode = 0;
    SysColor background = 0;  // resolved
    SysGdiObject brush = 0;   // the brush its colour request gave
};
TextLook LastTextLook(Hwnd control);
struct GdiInfo {
    enum class Type { Brush, Pen, Bitmap } type = Type::Brush;
    SysColor color = 0;            // solid brush, pen (as asked for)
    bool pattern = false;          // a pattern brush: `pixels` holds it
    int width = 0, height = 0;     // bitmap, pattern
    std::vector<SysColor> pixels;  // rows top first, resolved colours
    bool stock = false;
};
std::optional<GdiInfo> Gdi(SysGdiObject object);  // none once deleted
int LiveGdiObjects();  // brushes, pens and bitmaps made and not yet deleted
int BadGdiDeletes();   // SysDeleteObject on nothing, on a stock object or twice
// What SysGetVersion answers (default 3.10: 0x0A03).
void SetVersion(std::uint32_t version);
LResult DialogMsgResult(Hwnd dialog);
// "Class id name" of every property a window of the player still held when
// it was destroyed.
const std::vector<std::string>& PropsLeftAtDestruction();

// ---- the current directory ------------------------------------------------------
void AddDirectory(const std::string& path);  // e.g. "C:\\DEMO"
std::string CurrentDirectory();              // starts at "C:\\"

// ---- text -------------------------------------------------------------------------
// The desktop holds its text in UTF-8; the player's 8-bit text is read as
// Windows-1252.
void AppendUtf8(std::string& out, std::uint32_t character);  // one code point
std::string Utf8FromCp1252(std::string_view text);

}  // namespace sim

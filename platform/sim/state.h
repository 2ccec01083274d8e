// The one record that holds the whole simulated desktop, shared by the
// files of the simulation.  Not for tests: they use simdesk.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/simdesk.h"

namespace sim::detail {

struct Timer {
    Hwnd window;
    unsigned id;
    unsigned interval;
    std::uint64_t due;
    std::uint64_t order;  // ties between timers due together go by setting order
    bool paced;           // SysSetPacedTimer: one tick, then it is gone
};

struct Appearance {
    std::uint64_t at;
    std::size_t started;  // index into Desk::started
};

struct OpenDialogRecord {
    Hwnd window;
    bool ended;
    std::intptr_t result;
};

struct Dc {
    Hwnd window;
    SysFont selected;
    bool wholeWindow = false;  // SysGetWindowDC: origin at the window's corner
    SysGdiObject pen = 0;      // 0: the default black pen
    SysPoint position{0, 0};
    SysColor text = 0, background = 0xFFFFFF;
    int bkMode = 2;  // OPAQUE
};

struct Desk {
    std::uint64_t now = 0;
    std::uint64_t maxVirtualMs = 3'600'000;
    std::uint64_t maxDispatched = 1'000'000;
    std::uint64_t dispatched = 0;

    Hwnd nextHandle = 0x0100;
    std::map<Hwnd, WindowInfo> windows;
    std::vector<Hwnd> zorder;  // top first, children included
    Hwnd active = 0;
    Hwnd focus = 0;
    Hwnd capture = 0;
    bool captureMenuMode = false;
    std::string playerModule = "C:\\KORVEL\\KORVEL.EXE";

    std::vector<ClassInfo> classes;
    int registerClassCalls = 0;
    bool failRegisterClass = false;
    bool failCreateWindow = false;
    bool failSetTimer = false;

    std::deque<SysMsg> queue;
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    std::uint64_t timerOrder = 0;
    bool finePacing = false;  // SysFinePacing

    std::vector<DefProcCall> defProcCalls;
    LResult defProcResult = 0;
    int validatePaintCalls = 0;

    std::vector<Event> log;
    std::vector<WindowInfo> created;
    std::vector<SysMsg> inbox;  // posted to foreign windows, not yet handled
    Reaction reaction;
    DispatchHook dispatchHook;

    SysPoint cursor{512, 384};
    std::optional<SysRect> clip;
    int displayCount = 0;
    bool hardwareInput = true;
    bool hooked = false;
    Hwnd hookWindow = 0;
    std::array<std::uint8_t, 256> keys{};
    SysWayOutHandler wayOut = nullptr;
    std::optional<std::uint64_t> wayOutAt;

    int screenWidth = 1024;
    int screenHeight = 768;

    std::vector<Program> programs;
    std::vector<Started> started;
    std::vector<Appearance> appearances;  // in the order they are due

    std::vector<OpenDialogRecord> dialogs;  // open modal dialogs, innermost last
    Viewer viewer;
    bool failDialogs = false;
    std::map<SysFont, SysLogFont> fonts;
    std::map<SysFont, bool> fontCreatedByPlayer;
    SysFont nextFont = 0x7000;
    int badFontDeletes = 0;
    bool failCreateFont = false;
    std::map<SysDc, Dc> dcs;
    SysDc nextDc = 0x9000;
    int logPixelsY = 96;

    // The look's GDI: brushes, pens and bitmaps, each window's pixels, the
    // colours each control drew its text with, and the dialogs' results.
    std::map<SysGdiObject, GdiInfo> gdi;
    SysGdiObject nextGdi = 0xB000;
    int badGdiDeletes = 0;
    std::map<Hwnd, Canvas> canvases;
    std::map<Hwnd, TextLook> textLooks;
    std::map<Hwnd, LResult> msgResults;
    std::uint32_t version = 0x0A03;  // 3.10
    std::vector<std::string> propsLeft;  // at destruction
    SysInstance instance = 0;

    std::vector<std::string> directories;  // registered, as spelled by the test
    std::map<char, std::string> driveDirectory;
    char currentDrive = 'C';
    // The engine's text: UTF-8, or the 8-bit code page (Windows-1252 here).
    bool utf8Text = true;

    // Menus: each window's menu bar and the menu open in front of one.
    std::map<Hwnd, std::vector<MenuItemSpec>> menuBars;
    Hwnd openMenuOwner = 0;
    std::vector<MenuItemSpec> openMenu;
    std::optional<Highlight> highlight;
    int controlListings = 0;
};

Desk& D();
void Record(Event event);
Hwnd NewWindow(WindowInfo info);  // handle assigned, placed on top
void DestroyTree(Hwnd window, bool notifyOwn);
Hwnd TopLevel(Hwnd window);
bool EqualNoCase(const std::string& a, const std::string& b);
// Text from the engine as the desktop holds it (UTF-8), and back: a
// character the code page lacks comes back as "?", as on the real system.
std::string FromEngine(const char* text);
// At most `size`-1 bytes and a NUL into `buffer`, never half a character.
int ToEngine(const std::string& text, char* buffer, int size);
// The other applications' turn: destroyed windows go, and the clock moves
// on to `until`, with programs appearing on the way.
void LetOthersRun(std::uint64_t until);
// The next message for the player: posted ones, then WM_QUIT, then a due timer.
bool TakeMessage(SysMsg* msg);
// The built-in procedure of the controls of the simulated desktop.
LResult ControlProc(Hwnd window, unsigned message, WParam wParam, LParam lParam);
// The platform's default hit test of the window, at a screen point in lParam.
LResult HitTest(Hwnd window, LParam lParam);
// A message sent to a dialog, handled as the platform's dialog manager
// does: the procedure first, its result or the dialog's message result.
LResult DialogDispatch(Hwnd dialog, unsigned message, WParam wParam, LParam lParam);
// Fills the client area of the DC's window with the brush.
void FillClient(SysDc dc, SysGdiObject brush);
void DrawBorder(Hwnd window, SysColor color);
// Throws a Failure once the run is past the time or message guard.
void Guard();

// What more than one file of the simulation asks of the record.
// An event of the log, of the kind and about the window (0: none).
sim::Event Make(sim::Kind kind, Hwnd window = 0);
WindowInfo* Info(Hwnd window);  // null when it does not exist
Hwnd FindControl(Hwnd dialog, int id);  // the dialog's control with the ID, or 0
// A call that would wait for a hung program: the real layer gives up after
// its bounded wait.  True when the window's program is hung.
bool WaitsForHung(Hwnd window);
bool Contains(const SysRect& r, SysPoint p);  // right and bottom edges exclusive
bool IsChild(const WindowInfo& info);         // a child window, not a top-level one
// The point within the screen and the cursor's clip.
SysPoint Clamped(SysPoint p);
// The kinds of the built-in controls, and whether one can be used.
bool IsEdit(const WindowInfo& info);
bool IsButton(const WindowInfo& info);
bool IsRadio(const WindowInfo& info);
bool Usable(const WindowInfo* info);

}  // namespace sim::detail

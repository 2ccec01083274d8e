// The player's global state: the records and constants that the subsystems
// share.  Everything lives for the whole run; each record belongs to the
// subsystem named beside it.  The routines are declared by their
// subsystems: core/core.h, script/script.h, panels/panels.h, look/look.h.
// The engine keeps to plain records and routines so that each routine can
// be read against the behaviour it implements, one step at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

// ---- player shell (shell/) -------------------------------------------------
enum : std::uint16_t {
    STATE_START = 1100,
    STATE_FINISH = 1101,
    STATE_TEXT_PANEL = 1102,
    STATE_NEXT = 1103,
    STATE_ERROR = 1104,
    STATE_MENU_PANEL = 1105,
    STATE_FORM_PANEL = 1106,
};

constexpr unsigned STEP_TIMER = 22;
constexpr unsigned CONTINUE_TIMER = 23;
constexpr unsigned LAUNCH_TIMEOUT_MS = 5000;

constexpr int ERROR_TEXT_SIZE = 256;
constexpr int SCRIPT_NAME_SIZE = 260;
constexpr int LINE_SIZE = 256;
constexpr int VARIABLE_SIZE = 256;
constexpr int CLASS_NAME_SIZE = 10;
constexpr int TITLE_SIZE = 40;

struct Point16 {
    std::int16_t x, y;
};

struct Size16 {
    std::int16_t width, height;
};

struct LockFlagsRecord {
    std::uint16_t cursorHidden;
    std::uint16_t hookInstalled;
    std::uint16_t inputLockAllowed;
    std::uint16_t cursorHideAllowed;
    std::uint16_t cursorClipOn;
};

extern SysInstance PlayerInstance;
extern Hwnd PlayerWindow;
extern std::uint16_t PlayerState;
// When the step being performed began (SysClockMicros): the StepTimer's
// interval is measured from there, so the step's own wait lies inside it.
extern std::uint64_t StepStart;
extern char ErrorText[ERROR_TEXT_SIZE];
extern char ScriptName[SCRIPT_NAME_SIZE];
extern bool ScriptNameTooLong;  // the command line named a longer file than fits
extern char PlayerClassName[CLASS_NAME_SIZE];
extern char PlayerTitle[TITLE_SIZE];
extern LockFlagsRecord LockFlags;
extern Size16 ScreenSize;
extern Point16 SavedCursorPos;
// The cursor clip the viewer had when the run started (the whole screen
// when the cursor was free); the end of the run puts it back.
extern SysRect SavedCursorClip;
extern Point16 PlayerCursorPos;
// The exit code of the run: 0, or 1 once an error message has been shown.
extern int ExitCode;
extern std::uint16_t WayOutTaken;  // the viewer pressed the way out; the run is ending

// ---- script engine (script/) -----------------------------------------------
// A variable's text that the line still holds unread: its slot and where
// it ends on the line.
struct OpenExpansion {
    std::int16_t slot;
    std::int16_t end;
};

struct ScriptLineRecord {
    char text[LINE_SIZE];
    std::int16_t readPos;
    std::int16_t remaining;
    // The characters before literalEnd are a viewer's text (a form field's),
    // each typed as written: no prefix, escape, command or variable in it acts.
    std::int16_t literalEnd;
    // The variables expanded into this line whose text is not yet read to
    // its end, at most one per slot; a line read anew holds none.
    std::int16_t openCount;
    OpenExpansion open[10];
};

struct PanelSettingsRecord {
    std::uint16_t stepInterval;
    std::uint32_t continueDelay;  // milliseconds; wide enough for any ":+" value
    std::uint16_t look3d;
    std::int16_t stopButtonMode;
    std::int16_t continueButtonMode;
    std::int16_t minFontPoints;
    std::int16_t ctlColorValue;
    std::int16_t ctlBlueValue;
};

constexpr int APP_STACK_SIZE = 10;

struct AppStackRecord {
    Hwnd appWindow[APP_STACK_SIZE];
    Hwnd previousActive[APP_STACK_SIZE];
    std::int16_t depth;
};

// ":W", the wait for a window to come to the front: the command runs again
// at every step until the window is there or its time is up.
struct WindowWaitRecord {
    bool waiting;                // a wait has begun and is not over
    std::uint64_t deadlineMicros;  // SysClockMicros when it gives up
};

// ":>" and ":^", the wait for a control by name in the window in front: the
// command runs again at every step until the control is there or its time
// is up.
struct ControlWaitRecord {
    bool waiting;
    std::uint64_t deadlineMicros;
};

// ":^": the control the next panel stands beside and frames.
struct PanelAnchorRecord {
    bool set;
    Hwnd window;  // the control's window, read again when the panel opens; 0 for a menu's item
    SysRect rect;  // its screen rectangle when ":^" found it
};

enum : std::uint16_t {
    MO_SCREEN = 0x0100,
    MO_APPLICATION = 0x0200,
    MO_ACTIVE = 0x0400,
    MO_WINDOW = 0x1000,
    MO_CLIENT = 0x2000,
    MO_UNSCALED = 0x8000,
};

// How the script's bytes are read (decided when it is opened): UTF-8 when
// it begins with a byte-order mark or is valid UTF-8 throughout (so every
// ASCII script), the platform's 8-bit code page otherwise.
enum : std::uint16_t { ENCODING_ANSI = 0, ENCODING_UTF8 = 1 };

extern std::FILE* ScriptFile;
extern std::uint16_t ScriptEncoding;
extern int ScriptLineNumber;  // the file line that ScriptLine.text comes from, 1 first
extern std::uint16_t ScriptOpen;
extern ScriptLineRecord ScriptLine;
extern char VariableSlots[10][VARIABLE_SIZE];
// Whether a variable holds text the viewer gave (a form field), which is
// typed as written wherever it is used, or the script's own (":$"), which
// is read as script.
extern bool VariableFromViewer[10];
// The captions ":N" gives Continue (0) and Stop (1), with their "&"
// mnemonics, in the script's encoding; empty: the template's own.
constexpr int BUTTON_CAPTION_SIZE = 32;
extern char ButtonCaptions[2][BUTTON_CAPTION_SIZE];
extern PanelSettingsRecord PanelSettings;
extern AppStackRecord AppStack;
extern WindowWaitRecord WindowWait;
extern ControlWaitRecord ControlWait;
extern PanelAnchorRecord PanelAnchor;
extern std::uint16_t MouseOptions;
extern Size16 DesignSize;
extern Point16 ScriptCursorPos;
// The window that the last item typed a plain character or a blank into,
// while the items since then typed into it alone; 0 after anything else.
// Later plain characters into it may be posted ahead of the target.
extern Hwnd TypedRunWindow;

// The rhythm (":~"): the times of typed characters vary around the set
// pace, each within half the spread of its place on the pace's grid, so
// the mean interval is the pace; and eased mouse moves.
struct RhythmRecord {
    std::uint16_t spread;  // percent of the pace, 0 to 100; 0: the plain pace
    std::uint32_t state;   // the generator, from the seed
    std::int32_t offset;   // ms: the last typed step's distance from its grid place
    bool typed;            // the step now running typed something
    bool easedMoves;       // ":M" starts and ends slowly
};
extern RhythmRecord Rhythm;

// An eased ":M" in progress: where it started and how many steps it takes
// in all (those of the same move unseased).
struct EasedMoveRecord {
    bool active;
    std::int16_t fromX, fromY, toX, toY;
    int total, done;
};
extern EasedMoveRecord EasedMove;

// The last mouse move the player posted: where the cursor was and the
// window it went to.  A press where the cursor has not moved since posts no
// move of its own, as a person's double click sends none between its clicks.
struct PostedMoveRecord {
    bool posted;
    Hwnd window;
    SysPoint point;       // screen pixels
    bool frameDown;       // the last message was a press on the window's frame
    bool pressed;         // the last message was a press at `point`, with:
    int hitTest;          //   the hit-test code it was given with
    bool screenPoint;     //   whether its window read the point as screen coordinates
    unsigned held;        // MK_LBUTTON, MK_MBUTTON, MK_RBUTTON: the buttons ":B" holds down
};
extern PostedMoveRecord PostedMove;

// ---- tutorial panels (panels/) ---------------------------------------------
enum : std::int16_t {
    PLACE_NEAR = 1600,
    PLACE_CENTER = 1601,
    PLACE_FAR = 1602,
};

struct PanelRequestRecord {
    char templateName[40];
    std::int16_t horizontal;
    std::int16_t vertical;
};

constexpr int PANEL_TEXT_SIZE = 4096;
constexpr int CAPTION_SIZE = 61;
constexpr int TARGET_SIZE = 17;
constexpr int MENU_ITEM_COUNT = 9;

struct PanelTextRecord {
    char text[PANEL_TEXT_SIZE];
    int length;
};

struct MenuItemRecord {
    char caption[CAPTION_SIZE];  // menu item n, or the label of form field n
    char target[TARGET_SIZE];    // the label menu item n jumps to
};

extern PanelRequestRecord PanelRequest;
extern Hwnd OpenPanel;
extern PanelTextRecord PanelText;
extern MenuItemRecord MenuItems[MENU_ITEM_COUNT + 1];  // 1 to 9; entry 0 is unused
extern char MenuChoice[TARGET_SIZE];
extern SysFont PanelFont;
// The text panel's boxes at the template's size in the text's own face
// (panels/text_panel.cpp); released with PanelFont.
extern SysFont PanelFaceFont;

// The player's state: one record, core::Player, that holds the records of
// the subsystems, each in its subsystem's namespace (core::Shell,
// script::Reader, script::Desk, panels::Settings, panels::Panel), with the
// constants they share.  A run starts from a freshly constructed record:
// every member's starting value is written beside it.  The routines are
// declared by their subsystems: core/core.h, script/script.h,
// panels/panels.h, look/look.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

// ---- player shell (shell/, core/) ------------------------------------------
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

namespace core {

struct LockFlags {
    std::uint16_t cursorHidden;
    std::uint16_t hookInstalled;
    std::uint16_t inputLockAllowed;
    std::uint16_t cursorHideAllowed;
    std::uint16_t cursorClipOn;
};

// The shell's own state: the player window, the run's state and its end,
// the locks, the screen and the viewer's cursor.
struct Shell {
    SysInstance instance = 0;
    Hwnd window = 0;
    std::uint16_t state = 0;
    // When the step being performed began (SysClockMicros): the StepTimer's
    // interval is measured from there, so the step's own wait lies inside it.
    std::uint64_t stepStart = 0;
    char errorText[ERROR_TEXT_SIZE] = {};
    char scriptName[SCRIPT_NAME_SIZE] = {};
    bool scriptNameTooLong = false;  // the command line named a longer file than fits
    char className[CLASS_NAME_SIZE] = {};
    char title[TITLE_SIZE] = {};
    LockFlags lock = {};
    Size16 screenSize = {};
    Point16 savedCursorPos = {};
    // The cursor clip the viewer had when the run started (the whole screen
    // when the cursor was free); the end of the run puts it back.
    SysRect savedCursorClip = {};
    Point16 cursorPos = {};
    // The exit code of the run: 0, or 1 once an error message has been shown.
    int exitCode = 0;
    std::uint16_t wayOutTaken = 0;  // the viewer pressed the way out; the run is ending
    // The trace being written (the file KORVEL_TRACE names), or none.
    std::FILE* trace = nullptr;
};

}  // namespace core

// ---- script engine (script/) -----------------------------------------------
// How the script's bytes are read (decided when it is opened): UTF-8 when
// it begins with a byte-order mark or is valid UTF-8 throughout (so every
// ASCII script), the platform's 8-bit code page otherwise.
enum : std::uint16_t { ENCODING_ANSI = 0, ENCODING_UTF8 = 1 };

enum : std::uint16_t {
    MO_SCREEN = 0x0100,
    MO_APPLICATION = 0x0200,
    MO_ACTIVE = 0x0400,
    MO_WINDOW = 0x1000,
    MO_CLIENT = 0x2000,
    MO_UNSCALED = 0x8000,
};

constexpr int APP_STACK_SIZE = 10;
// The captions ":N" gives Continue (0) and Stop (1), with their "&"
// mnemonics, in the script's encoding; empty: the template's own.
constexpr int BUTTON_CAPTION_SIZE = 32;

namespace script {

// A variable's text that the line still holds unread: its slot and where
// it ends on the line.
struct OpenExpansion {
    std::int16_t slot;
    std::int16_t end;
};

struct Line {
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

// The reader's state: the script file, its encoding and its line, the
// piece of a long line carried over, and the variables.
struct Reader {
    std::FILE* file = nullptr;
    std::uint16_t encoding = ENCODING_ANSI;
    int lineNumber = 0;  // the file line that line.text comes from, 1 first
    std::uint16_t open = 0;
    Line line = {};
    // The script line of the last step played (0 before the first): a go-to
    // that fails has read on to the end looking for its label.
    int playedLine = 0;
    // A piece of a long line ends after 255 bytes; in a UTF-8 script it must
    // not end inside a character.  The bytes of a cut character are carried
    // over to the front of the next piece.
    char carry[4] = {};
    int carryLength = 0;
    bool atLineStart = true;  // the next piece begins a new file line
    char variables[10][VARIABLE_SIZE] = {};
    // Whether a variable holds text the viewer gave (a form field), which is
    // typed as written wherever it is used, or the script's own (":$"), which
    // is read as script.
    bool fromViewer[10] = {};
};

struct AppStack {
    Hwnd appWindow[APP_STACK_SIZE];
    Hwnd previousActive[APP_STACK_SIZE];
    std::int16_t depth;
};

// ":W", the wait for a window to come to the front: the command runs again
// at every step until the window is there or its time is up.
struct WindowWait {
    bool waiting;                // a wait has begun and is not over
    std::uint64_t deadlineMicros;  // SysClockMicros when it gives up
};

// ":>" and ":^", the wait for a control by name in the window in front: the
// command runs again at every step until the control is there or its time
// is up.
struct ControlWait {
    bool waiting;
    std::uint64_t deadlineMicros;
};

// The rhythm (":~"): the times of typed characters vary around the set
// pace, each within half the spread of its place on the pace's grid, so
// the mean interval is the pace; and eased mouse moves.
struct Rhythm {
    std::uint16_t spread;  // percent of the pace, 0 to 100; 0: the plain pace
    std::uint32_t state;   // the generator, from the seed
    std::int32_t offset;   // ms: the last typed step's distance from its grid place
    bool typed;            // the step now running typed something
    bool easedMoves;       // ":M" starts and ends slowly
};

// An eased ":M" in progress: where it started and how many steps it takes
// in all (those of the same move unseased).
struct EasedMove {
    bool active;
    std::int16_t fromX, fromY, toX, toY;
    int total, done;
};

// The last mouse move the player posted: where the cursor was and the
// window it went to.  A press where the cursor has not moved since posts no
// move of its own, as a person's double click sends none between its clicks.
struct PostedMove {
    bool posted;
    Hwnd window;
    SysPoint point;       // screen pixels
    bool frameDown;       // the last message was a press on the window's frame
    bool pressed;         // the last message was a press at `point`, with:
    int hitTest;          //   the hit-test code it was given with
    bool screenPoint;     //   whether its window read the point as screen coordinates
    unsigned held;        // MK_LBUTTON, MK_MBUTTON, MK_RBUTTON: the buttons ":B" holds down
};

// The desktop-facing state: the programs the script launched, the window
// it waits for, the mouse's frame and place, the typing run, the rhythm.
struct Desk {
    AppStack apps = {};
    WindowWait windowWait = {};
    ControlWait controlWait = {};
    std::uint16_t mouseOptions = 0;
    Size16 designSize = {};
    Point16 cursorPos = {};
    // The window that the last item typed a plain character or a blank into,
    // while the items since then typed into it alone; 0 after anything else.
    // Later plain characters into it may be posted ahead of the target.
    Hwnd typedRunWindow = 0;
    Rhythm rhythm = {};
    EasedMove easedMove = {};
    PostedMove postedMove = {};
};

}  // namespace script

// ---- tutorial panels (panels/) ---------------------------------------------
enum : std::int16_t {
    PLACE_NEAR = 1600,
    PLACE_CENTER = 1601,
    PLACE_FAR = 1602,
};

constexpr int PANEL_TEXT_SIZE = 4096;
constexpr int CAPTION_SIZE = 61;
constexpr int TARGET_SIZE = 17;
constexpr int MENU_ITEM_COUNT = 9;

namespace panels {

// The settings the script's commands give the run (its pace and the
// panels' behaviour and look); the values written here until a command
// changes them.
struct Settings {
    std::uint16_t stepInterval = 1;
    std::uint32_t continueDelay = 0;  // milliseconds; wide enough for any ":+" value
    std::uint16_t look3d = 1;
    std::int16_t stopButtonMode = 2;
    std::int16_t continueButtonMode = 2;
    std::int16_t minFontPoints = 8;
    std::int16_t ctlColorValue = 0;
    std::int16_t ctlBlueValue = 18;
    char buttonCaptions[2][BUTTON_CAPTION_SIZE] = {};
};

struct Request {
    char templateName[40];
    std::int16_t horizontal;
    std::int16_t vertical;
};

struct Text {
    char text[PANEL_TEXT_SIZE];
    int length;
};

// ":^": the control the next panel stands beside and frames.
struct Anchor {
    bool set;
    Hwnd window;   // the control's window, read again when the panel opens; 0 for a menu's item
    SysRect rect;  // its screen rectangle when ":^" found it
};

struct MenuItem {
    char caption[CAPTION_SIZE];  // menu item n, or the label of form field n
    char target[TARGET_SIZE];    // the label menu item n jumps to
};

// The panel the script asked for and what it shows: the request, the
// dialog while it is open, its content and the viewer's choice.
struct Panel {
    Request request = {};
    Anchor anchor = {};  // set by ":^", used up by the next panel's placement
    Hwnd window = 0;
    Text text = {};
    MenuItem items[MENU_ITEM_COUNT + 1] = {};  // 1 to 9; entry 0 is unused
    char choice[TARGET_SIZE] = {};
    SysFont font = 0;
    // The text panel's boxes at the template's size in the text's own face
    // (panels/text_panel.cpp); released with font.
    SysFont faceFont = 0;
    // The open dialog's way through its messages (panels/panel_shared.cpp).
    bool opening = false;      // between WM_INITDIALOG's start and its end
    bool closing = false;      // a Continue or Stop has been taken
    bool parked = false;       // the cursor has been parked on Continue since the panel showed
    int heldCommand = 0;       // a Continue or Stop that arrived while opening
    bool readyUntold = false;  // the controls are traced, "panel ready" is still to come
};

}  // namespace panels

namespace core {

// The whole of the player's state.
struct Player {
    Shell shell;
    script::Reader reader;
    script::Desk desk;
    panels::Settings settings;
    panels::Panel panel;
};

// The player that the run plays on.
extern Player ThePlayer;

}  // namespace core

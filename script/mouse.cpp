// Mouse playback: positions in the script's design coordinates, scaled to a
// reference frame, reached smoothly over several steps; button presses
// posted to the window that a person's click there reaches.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/winconst.h"
#include "script/script.h"
#include "core/core.h"

namespace {

// How long a release waits for the loop that a press on a frame part may
// have started.
constexpr std::uint64_t kFrameLoopWaitMicros = 250'000;

LParam PackPoint(int x, int y) {
    return static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                               static_cast<std::uint16_t>(x));
}

// MK_SHIFT and MK_CONTROL from the keyboard state that ":K" and the
// prefixes set.
unsigned KeyFlags() {
    std::uint8_t state[256];
    SysGetKeyboardState(state);
    unsigned flags = 0;
    if (state[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (state[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

// A mouse move to the window that takes the cursor at `screen`: in its
// client area with the point as it reads it, on its frame with the part's
// code and screen coordinates; a disabled window is only told of the cursor.
void PostMouseMove(const ClickTarget& target, SysPoint screen, unsigned flags) {
    if (target.hitTest == HTERROR || target.hitTest == HTNOWHERE) {
        const unsigned code = static_cast<std::uint16_t>(target.hitTest);
        SysPostMessage(target.window, WM_SETCURSOR, target.window, static_cast<LParam>(code | (WM_MOUSEMOVE << 16)));
    } else if (target.hitTest == HTCLIENT) {
        SysPoint at = screen;
        if (!target.screenPoint) SysScreenToClient(target.window, &at);
        SysPostMessage(target.window, WM_MOUSEMOVE, flags | 0x0200, PackPoint(at.x, at.y));
    } else {
        SysPostMessage(target.window, WM_NCMOUSEMOVE, static_cast<WParam>(target.hitTest), PackPoint(screen.x, screen.y));
    }
}

// Truncates toward zero, kept within the range a coordinate can hold.
int ToPixel(double scaled) {
    const double bounded = std::fmax(-1e9, std::fmin(1e9, scaled));
    return static_cast<int>(std::trunc(bounded));
}

// The distance of one step: the nearest integer, exact halves going down.
int StepSize(int distance, int steps) { return static_cast<int>(std::ceil(static_cast<double>(distance) / steps - 0.5)); }

// One step of a move with n steps left from (x, y) to (tx, ty); n becomes
// the steps left after it.  From (0, 0), ":M10|0|4" visits 2, 5, 7, 10; an
// axis that needs steps of one unit sets the count to its distance.
void LinearStep(int* x, int* y, int tx, int ty, int* n) {
    if (*n == 1 || *n == 0) {
        *x = tx;
        *y = ty;
        *n = 0;
        return;
    }
    int dx = StepSize(tx - *x, *n);
    if (dx == 0 && tx != *x) {
        dx = tx > *x ? 1 : -1;
        *n = std::abs(tx - *x);
    }
    int dy = StepSize(ty - *y, *n);
    if (dy == 0 && ty != *y) {
        dy = ty > *y ? 1 : -1;
        *n = std::abs(ty - *y);
    }
    *x += dx;
    *y += dy;
    --*n;
}

// How many steps the move takes unseased.
int LinearStepCount(int x, int y, int tx, int ty, int n) {
    int steps = 0;
    do {
        LinearStep(&x, &y, tx, ty, &n);
        ++steps;
    } while (n > 0);
    return steps;
}

// An eased move takes as many steps as the unseased one and ends on the
// same point, but starts and ends slowly: step k of n lies at
// 3t^2 - 2t^3 of the way, t = k/n.
void EasedStep(int* x, int* y, int tx, int ty, int* n) {
    if (!(EasedMove.active && EasedMove.toX == tx && EasedMove.toY == ty &&
          EasedMove.total - EasedMove.done == *n)) {
        EasedMove = {true, static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y),
                     static_cast<std::int16_t>(tx), static_cast<std::int16_t>(ty),
                     LinearStepCount(*x, *y, tx, ty, *n), 0};
    }
    ++EasedMove.done;
    const double t = static_cast<double>(EasedMove.done) / EasedMove.total;
    const double e = t * t * (3.0 - 2.0 * t);
    *x = EasedMove.fromX + static_cast<int>(std::lround((tx - EasedMove.fromX) * e));
    *y = EasedMove.fromY + static_cast<int>(std::lround((ty - EasedMove.fromY) * e));
    *n = EasedMove.total - EasedMove.done;
    if (*n == 0) EasedMove.active = false;
}

}  // namespace

void ClientRectToScreen(Hwnd window, SysRect* rect) {
    SysPoint topLeft{rect->left, rect->top};
    SysPoint bottomRight{rect->right, rect->bottom};
    SysClientToScreen(window, &topLeft);
    SysClientToScreen(window, &bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

int DesignToPixel(int units, int frameSize, int designSize) {
    return ToPixel(units * (static_cast<double>(frameSize) / designSize));
}

// The scaling truncates, so the first guess may land a pixel short or over:
// the units around it are tried through DesignToPixel itself, so that the
// answer is what playback does.
int PixelToDesign(int pixel, int frameSize, int designSize) {
    if (frameSize <= 0 || designSize <= 0) return 0;
    const long long guess = static_cast<long long>(std::floor(static_cast<double>(pixel) * designSize / frameSize));
    int best = 0;
    long long bestMiss = -1;
    for (long long u = guess - 2; u <= guess + 2; ++u) {
        if (u < INT16_MIN || u > INT16_MAX) continue;
        const long long miss = std::llabs(static_cast<long long>(DesignToPixel(static_cast<int>(u), frameSize, designSize)) - pixel);
        if (bestMiss < 0 || miss < bestMiss) {
            best = static_cast<int>(u);
            bestMiss = miss;
        }
    }
    return best;
}

// ":S": the size of the screen the script's coordinates are written for.  A
// width or height of 0 would make every scaled move a division by zero, so
// such a size is not taken and the previous design size stays.
void CmdDesignSize() {
    std::int16_t width, height, third;
    const int consumed = ParseNumberList(CommandArgs(), &width, &height, &third);
    if (width != 0 && height != 0) DesignSize = {width, height};
    ConsumeLine(1 + consumed);
}

// ":O": a frame letter replaces the whole word, the area and scale letters
// add to it; a letter no position takes stays in the line.
void CmdMouseOptions() {
    ConsumeLine(1);
    auto at = [] { return ScriptLine.text[ScriptLine.readPos]; };
    switch (at()) {
        case 'S': MouseOptions = MO_SCREEN; ConsumeLine(1); break;
        case 'A': MouseOptions = MO_APPLICATION; ConsumeLine(1); break;
        case 'F': MouseOptions = MO_ACTIVE; ConsumeLine(1); break;
        default: break;
    }
    switch (at()) {
        case 'C': MouseOptions |= MO_CLIENT; ConsumeLine(1); break;
        case 'W': MouseOptions |= MO_WINDOW; ConsumeLine(1); break;
        default: break;
    }
    switch (at()) {
        case 'A': MouseOptions |= MO_UNSCALED; ConsumeLine(1); break;
        case 'V': ConsumeLine(1); break;
        default: break;
    }
}

namespace {

// The frame the mouse options choose as it is now, in screen pixels.
SysRect MouseFrame() {
    Hwnd frame = 0;
    if ((MouseOptions & MO_APPLICATION) && AppStack.depth > 0)
        frame = AppStack.appWindow[AppStack.depth - 1];
    else if (MouseOptions & MO_ACTIVE)
        frame = SysGetActiveWindow();

    // With no active window the screen is the frame.
    SysRect rect{0, 0, ScreenSize.width, ScreenSize.height};
    if (frame) {
        if (MouseOptions & MO_CLIENT) {
            SysGetClientRect(frame, &rect);
            ClientRectToScreen(frame, &rect);
        } else {
            SysGetWindowRect(frame, &rect);
        }
    }
    return rect;
}

}  // namespace

// The screen point of a point in the script's coordinates, in the frame the
// mouse options choose as it is now.
SysPoint MouseScreenPoint(int x, int y) {
    const SysRect rect = MouseFrame();
    const bool scaled = !(MouseOptions & MO_UNSCALED);

    return {(scaled ? DesignToPixel(x, rect.right - rect.left, DesignSize.width) : x) + rect.left,
            (scaled ? DesignToPixel(y, rect.bottom - rect.top, DesignSize.height) : y) + rect.top};
}

SysPoint ScreenToScriptPoint(SysPoint screen) {
    const SysRect rect = MouseFrame();
    if (MouseOptions & MO_UNSCALED) return {screen.x - rect.left, screen.y - rect.top};
    return {PixelToDesign(screen.x - rect.left, rect.right - rect.left, DesignSize.width),
            PixelToDesign(screen.y - rect.top, rect.bottom - rect.top, DesignSize.height)};
}

// ":Mx|y|n": one step of a smooth move.  The line is rewritten as the same
// move with one step fewer until the last step lands on the target.
void CmdMouseMove() {
    const unsigned flags = KeyFlags();

    std::int16_t tx, ty, steps;
    ParseNumberList(CommandArgs(), &tx, &ty, &steps);
    int left = steps;  // the steps left after this one
    int x = ScriptCursorPos.x, y = ScriptCursorPos.y;
    if (Rhythm.easedMoves && left > 1) {
        EasedStep(&x, &y, tx, ty, &left);
    } else {
        EasedMove.active = false;
        LinearStep(&x, &y, tx, ty, &left);
    }
    ScriptCursorPos = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    x = ScriptCursorPos.x;
    y = ScriptCursorPos.y;

    const SysPoint screen = MouseScreenPoint(x, y);
    // The move goes where a person's move there goes, with the point as that
    // window reads it: the cursor's own move (below) makes the system send
    // one too, and the two must agree, whichever comes last.
    const ClickTarget target = FindClickTarget(screen);
    if (target.window) {
        PostMouseMove(target, screen, flags | PostedMove.held);
        PostedMove = {true, target.window, screen, false, false, target.hitTest, target.screenPoint, PostedMove.held};
    }

    PlayerCursorPos = {static_cast<std::int16_t>(screen.x), static_cast<std::int16_t>(screen.y)};
    if (LockFlags.hookInstalled && LockFlags.cursorClipOn) {
        const SysRect pin{PlayerCursorPos.x, PlayerCursorPos.y, PlayerCursorPos.x, PlayerCursorPos.y};
        SysClipCursor(&pin);
    }
    SysSetCursorPos(PlayerCursorPos.x, PlayerCursorPos.y);

    if (left > 0) {
        std::snprintf(ScriptLine.text, LINE_SIZE, ":M%d|%d|%d", tx, ty, left);
        ScriptLine.readPos = 0;
        ScriptLine.remaining = static_cast<std::int16_t>(std::strlen(ScriptLine.text));
    } else {
        ScriptLine.readPos = 0;
        ScriptLine.remaining = 0;
    }
}

// ":B" and a button letter and a state: press, release or double-click
// where the cursor is, posted to the window that a person's click there
// reaches (FindClickTarget), in its client area or on its frame, each with
// the point as that window reads it.  A move goes first only where the
// cursor has moved since the last move posted to that window.
void CmdMouseButton() {
    struct Button {
        char letter;
        unsigned down, up, dblclk, ncDown, ncUp, ncDblclk, flag;
    };
    static constexpr Button kButtons[] = {
        {'L', WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK, MK_LBUTTON},
        {'M', WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_NCMBUTTONDOWN, WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK, MK_MBUTTON},
        {'R', WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK, MK_RBUTTON},
    };
    const char letter = CommandArgChar(1);
    const char state = CommandArgChar(2);
    ConsumeLine(3);

    SysPoint point{};
    SysGetCursorPos(&point);
    // A release where its press was, the cursor not moved since, goes where
    // the press went (the window's answer to the hit test asked once a
    // click), unless a window holds the capture now.
    bool releaseMenuMode = false;
    const bool atPress = state == '0' && PostedMove.posted && PostedMove.pressed &&
                         PostedMove.point.x == point.x && PostedMove.point.y == point.y;
    const Hwnd releaseCapture = atPress ? SysGetCapture(PostedMove.window, &releaseMenuMode) : 0;
    ClickTarget target = !atPress        ? FindClickTarget(point)
                         : releaseCapture ? ClickTarget{releaseCapture, HTCLIENT, releaseMenuMode}
                                          : ClickTarget{PostedMove.window, PostedMove.hitTest, PostedMove.screenPoint};
    if (!target.window) return;
    if (state == '0' && PostedMove.frameDown && target.window == PostedMove.window && target.hitTest != HTCLIENT) {
        // A press on a frame part may start a loop of the program's own
        // (moving, sizing, a menu, a caption button) that takes the release
        // from its queue and holds the capture once it runs: the release is
        // given there, as a person's would be, when the loop starts in time.
        const std::uint64_t start = SysClockMicros();
        bool menuMode = false;
        for (Hwnd capture = 0; SysClockMicros() - start < kFrameLoopWaitMicros; PumpMessages()) {
            if ((capture = SysGetCapture(target.window, &menuMode)) != 0) {
                target = {capture, HTCLIENT, menuMode};
                break;
            }
        }
    }
    // A disabled window hears of the client-area message it does not get.
    const bool told = target.hitTest == HTERROR || target.hitTest == HTNOWHERE;
    const bool client = target.hitTest == HTCLIENT || told;

    // The flags name the buttons down, as a person's do: those a press has
    // held since (a drag's moves carry the button too), and the button of
    // the message itself during a press or a double click (a rich edit
    // counts a double click only where the two presses carry the same
    // flags).  A double-click alone holds nothing after it: a script that
    // writes it without a release has long meant a whole double click.
    unsigned message = WM_CHAR, held = PostedMove.held, own = 0;
    for (const Button& button : kButtons) {
        if (button.letter != letter) continue;
        if (state == '1') {
            message = client ? button.down : button.ncDown;
            held |= button.flag;
        } else if (state == '0') {
            message = client ? button.up : button.ncUp;
            held &= ~button.flag;
        } else {
            message = client ? button.dblclk : button.ncDblclk;
            own = button.flag;
        }
    }
    const unsigned flags = held | own | KeyFlags();
    if (state != '0' && TraceOn()) {
        char caret[64];
        TraceCaret(target.window, caret, sizeof caret);
        char on[ERROR_TEXT_SIZE] = "";
        SysControl control{};
        if (ControlAtPoint(point, target.window, &control)) ControlTraceFields(control, on, sizeof on);
        TraceEvent("click %c%s %d %d%s%s", letter, state == '1' ? "" : " double", point.x, point.y, caret, on);
    }

    const bool moved = !(PostedMove.posted && PostedMove.window == target.window &&
                         PostedMove.point.x == point.x && PostedMove.point.y == point.y);
    PostedMove = {true, target.window, point, state == '1' && !client, state != '0', target.hitTest, target.screenPoint, held};
    if (told) {
        // A disabled window takes no click: the system tells it only of the
        // cursor.
        const unsigned code = static_cast<std::uint16_t>(target.hitTest);
        SysPostMessage(target.window, WM_SETCURSOR, target.window, static_cast<LParam>(code | (message << 16)));
    } else if (client) {
        SysPoint at = point;
        if (!target.screenPoint) SysScreenToClient(target.window, &at);
        if (moved) SysPostMessage(target.window, WM_MOUSEMOVE, flags | 0x0200, PackPoint(at.x, at.y));
        SysPostMessage(target.window, message, flags | 0x0200, PackPoint(at.x, at.y));
    } else {
        const WParam code = static_cast<WParam>(target.hitTest);
        if (moved) SysPostMessage(target.window, WM_NCMOUSEMOVE, code, PackPoint(point.x, point.y));
        SysPostMessage(target.window, message, code, PackPoint(point.x, point.y));
    }
}

// ":P0" pins the cursor to where the player put it (while the panel hook is
// installed); any other character releases it.
void CmdCursorPin() {
    if (CommandArgChar(1) == '0') {
        LockFlags.cursorClipOn = 1;
        if (LockFlags.hookInstalled) {
            const SysRect pin{PlayerCursorPos.x, PlayerCursorPos.y, PlayerCursorPos.x, PlayerCursorPos.y};
            SysClipCursor(&pin);
            SysSetCursorPos(PlayerCursorPos.x, PlayerCursorPos.y);
        }
    } else {
        LockFlags.cursorClipOn = 0;
        SysClipCursor(nullptr);
    }
    ConsumeLine(2);
}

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
#include "core/trace_events.h"

namespace script {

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
void EasedStep(core::Player& player, int* x, int* y, int tx, int ty, int* n) {
    if (!(player.desk.easedMove.active && player.desk.easedMove.toX == tx && player.desk.easedMove.toY == ty &&
          player.desk.easedMove.total - player.desk.easedMove.done == *n)) {
        player.desk.easedMove = {true, static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y),
                     static_cast<std::int16_t>(tx), static_cast<std::int16_t>(ty),
                     LinearStepCount(*x, *y, tx, ty, *n), 0};
    }
    ++player.desk.easedMove.done;
    const double t = static_cast<double>(player.desk.easedMove.done) / player.desk.easedMove.total;
    const double e = t * t * (3.0 - 2.0 * t);
    *x = player.desk.easedMove.fromX + static_cast<int>(std::lround((tx - player.desk.easedMove.fromX) * e));
    *y = player.desk.easedMove.fromY + static_cast<int>(std::lround((ty - player.desk.easedMove.fromY) * e));
    *n = player.desk.easedMove.total - player.desk.easedMove.done;
    if (*n == 0) player.desk.easedMove.active = false;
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
void SetDesignSize(core::Player& player) {
    std::int16_t width, height, third;
    const int consumed = ParseNumberList(CommandArgs(player.reader), &width, &height, &third);
    if (width != 0 && height != 0) player.desk.designSize = {width, height};
    ConsumeLine(player.reader, 1 + consumed);
}

// ":O": a frame letter replaces the whole word, the area and scale letters
// add to it; a letter no position takes stays in the line.
void SetMouseOptions(core::Player& player) {
    ConsumeLine(player.reader, 1);
    auto at = [&player] { return player.reader.line.text[player.reader.line.readPos]; };
    switch (at()) {
        case 'S': player.desk.mouseOptions = MO_SCREEN; ConsumeLine(player.reader, 1); break;
        case 'A': player.desk.mouseOptions = MO_APPLICATION; ConsumeLine(player.reader, 1); break;
        case 'F': player.desk.mouseOptions = MO_ACTIVE; ConsumeLine(player.reader, 1); break;
        default: break;
    }
    switch (at()) {
        case 'C': player.desk.mouseOptions |= MO_CLIENT; ConsumeLine(player.reader, 1); break;
        case 'W': player.desk.mouseOptions |= MO_WINDOW; ConsumeLine(player.reader, 1); break;
        default: break;
    }
    switch (at()) {
        case 'A': player.desk.mouseOptions |= MO_UNSCALED; ConsumeLine(player.reader, 1); break;
        case 'V': ConsumeLine(player.reader, 1); break;
        default: break;
    }
}

namespace {

// The frame the mouse options choose as it is now, in screen pixels.
SysRect MouseFrame(core::Player& player) {
    Hwnd frame = 0;
    if ((player.desk.mouseOptions & MO_APPLICATION) && player.desk.apps.depth > 0)
        frame = player.desk.apps.appWindow[player.desk.apps.depth - 1];
    else if (player.desk.mouseOptions & MO_ACTIVE)
        frame = SysGetActiveWindow();

    // With no active window the screen is the frame.
    SysRect rect{0, 0, player.shell.screenSize.width, player.shell.screenSize.height};
    if (frame) {
        if (player.desk.mouseOptions & MO_CLIENT) {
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
SysPoint MouseScreenPoint(core::Player& player, int x, int y) {
    const SysRect rect = MouseFrame(player);
    const bool scaled = !(player.desk.mouseOptions & MO_UNSCALED);

    return {(scaled ? DesignToPixel(x, rect.right - rect.left, player.desk.designSize.width) : x) + rect.left,
            (scaled ? DesignToPixel(y, rect.bottom - rect.top, player.desk.designSize.height) : y) + rect.top};
}

SysPoint ScreenToScriptPoint(core::Player& player, SysPoint screen) {
    const SysRect rect = MouseFrame(player);
    if (player.desk.mouseOptions & MO_UNSCALED) return {screen.x - rect.left, screen.y - rect.top};
    return {PixelToDesign(screen.x - rect.left, rect.right - rect.left, player.desk.designSize.width),
            PixelToDesign(screen.y - rect.top, rect.bottom - rect.top, player.desk.designSize.height)};
}

// ":Mx|y|n": one step of a smooth move.  The line is rewritten as the same
// move with one step fewer until the last step lands on the target.
void MoveMouse(core::Player& player) {
    const unsigned flags = KeyFlags();

    std::int16_t tx, ty, steps;
    ParseNumberList(CommandArgs(player.reader), &tx, &ty, &steps);
    int left = steps;  // the steps left after this one
    int x = player.desk.cursorPos.x, y = player.desk.cursorPos.y;
    if (player.desk.rhythm.easedMoves && left > 1) {
        EasedStep(player, &x, &y, tx, ty, &left);
    } else {
        player.desk.easedMove.active = false;
        LinearStep(&x, &y, tx, ty, &left);
    }
    player.desk.cursorPos = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    x = player.desk.cursorPos.x;
    y = player.desk.cursorPos.y;

    const SysPoint screen = MouseScreenPoint(player, x, y);
    // The move goes where a person's move there goes, with the point as that
    // window reads it: the cursor's own move (below) makes the system send
    // one too, and the two must agree, whichever comes last.
    const ClickTarget target = FindClickTarget(player.desk, screen);
    if (target.window) {
        PostMouseMove(target, screen, flags | player.desk.postedMove.held);
        player.desk.postedMove = {true, target.window, screen, false, false, target.hitTest, target.screenPoint, player.desk.postedMove.held};
    }

    player.shell.cursorPos = {static_cast<std::int16_t>(screen.x), static_cast<std::int16_t>(screen.y)};
    if (player.shell.lock.hookInstalled && player.shell.lock.cursorClipOn) {
        const SysRect pin{player.shell.cursorPos.x, player.shell.cursorPos.y, player.shell.cursorPos.x, player.shell.cursorPos.y};
        SysClipCursor(&pin);
    }
    SysSetCursorPos(player.shell.cursorPos.x, player.shell.cursorPos.y);

    if (left > 0) {
        std::snprintf(player.reader.line.text, LINE_SIZE, ":M%d|%d|%d", tx, ty, left);
        player.reader.line.readPos = 0;
        player.reader.line.remaining = static_cast<std::int16_t>(std::strlen(player.reader.line.text));
    } else {
        player.reader.line.readPos = 0;
        player.reader.line.remaining = 0;
    }
}

// ":B" and a button letter and a state: press, release or double-click
// where the cursor is, posted to the window that a person's click there
// reaches (FindClickTarget), in its client area or on its frame, each with
// the point as that window reads it.  A move goes first only where the
// cursor has moved since the last move posted to that window.
void MouseButton(core::Player& player) {
    struct Button {
        char letter;
        unsigned down, up, dblclk, ncDown, ncUp, ncDblclk, flag;
    };
    static constexpr Button kButtons[] = {
        {'L', WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK, MK_LBUTTON},
        {'M', WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_NCMBUTTONDOWN, WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK, MK_MBUTTON},
        {'R', WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK, MK_RBUTTON},
    };
    const char letter = CommandArgChar(player.reader, 1);
    const char state = CommandArgChar(player.reader, 2);
    ConsumeLine(player.reader, 3);

    SysPoint point{};
    SysGetCursorPos(&point);
    // A release where its press was, the cursor not moved since, goes where
    // the press went (the window's answer to the hit test asked once a
    // click), unless a window holds the capture now.
    bool releaseMenuMode = false;
    const bool atPress = state == '0' && player.desk.postedMove.posted && player.desk.postedMove.pressed &&
                         player.desk.postedMove.point.x == point.x && player.desk.postedMove.point.y == point.y;
    const Hwnd releaseCapture = atPress ? SysGetCapture(player.desk.postedMove.window, &releaseMenuMode) : 0;
    ClickTarget target = !atPress        ? FindClickTarget(player.desk, point)
                         : releaseCapture ? ClickTarget{releaseCapture, HTCLIENT, releaseMenuMode}
                                          : ClickTarget{player.desk.postedMove.window, player.desk.postedMove.hitTest, player.desk.postedMove.screenPoint};
    if (!target.window) return;
    if (state == '0' && player.desk.postedMove.frameDown && target.window == player.desk.postedMove.window && target.hitTest != HTCLIENT) {
        // A press on a frame part may start a loop of the program's own
        // (moving, sizing, a menu, a caption button) that takes the release
        // from its queue and holds the capture once it runs: the release is
        // given there, as a person's would be, when the loop starts in time.
        const std::uint64_t start = SysClockMicros();
        bool menuMode = false;
        for (Hwnd capture = 0; SysClockMicros() - start < kFrameLoopWaitMicros; core::PumpMessages()) {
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
    unsigned message = WM_CHAR, held = player.desk.postedMove.held, own = 0;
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
    if (state != '0' && core::TraceOn(player.shell)) {
        char caret[64];
        TraceCaret(target.window, caret, sizeof caret);
        char on[ERROR_TEXT_SIZE] = "";
        SysControl control{};
        if (ControlAtPoint(player, point, target.window, &control)) ControlTraceFields(control, on, sizeof on);
        core::TraceClickEvent(player.shell, letter, state != '1', point.x, point.y, caret, on);
    }

    const bool moved = !(player.desk.postedMove.posted && player.desk.postedMove.window == target.window &&
                         player.desk.postedMove.point.x == point.x && player.desk.postedMove.point.y == point.y);
    player.desk.postedMove = {true, target.window, point, state == '1' && !client, state != '0', target.hitTest, target.screenPoint, held};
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
void PinCursor(core::Player& player) {
    if (CommandArgChar(player.reader, 1) == '0') {
        player.shell.lock.cursorClipOn = 1;
        if (player.shell.lock.hookInstalled) {
            const SysRect pin{player.shell.cursorPos.x, player.shell.cursorPos.y, player.shell.cursorPos.x, player.shell.cursorPos.y};
            SysClipCursor(&pin);
            SysSetCursorPos(player.shell.cursorPos.x, player.shell.cursorPos.y);
        }
    } else {
        player.shell.lock.cursorClipOn = 0;
        SysClipCursor(nullptr);
    }
    ConsumeLine(player.reader, 2);
}

}  // namespace script

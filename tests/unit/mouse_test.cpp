// Mouse playback: smooth moves step by step, scaling to the reference
// frame, the option word, button messages and the cursor pin.
#include <cstring>
#include <string>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

constexpr std::uint32_t Point(int x, int y) {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) | static_cast<std::uint16_t>(x);
}

// A desktop window under everything, and an application whose frame is
// (80, 20)-(520, 380) with its caption above its client area at
// (100, 50)-(500, 350).
enum Target { kScreen, kApp, kEditor };  // indexes into Mouse::Windows()

class Mouse : public StepTest {
protected:
    void SetUp() override {
        StepTest::SetUp();
        sim::RemoveWindow(editor);
        sim::RemoveWindow(other);
        screen = sim::AddWindow({.title = "Desktop", .rect = {0, 0, 1024, 768}});
        app = sim::AddWindow({.title = "App", .rect = {80, 20, 520, 380}, .client = SysRect{100, 50, 500, 350},
                              .style = WS_BORDER, .hitParts = {{{80, 20, 520, 50}, HTCAPTION}}});
        editor = sim::AddWindow({.title = "Editor", .rect = {2000, 2000, 2100, 2100}});
        sim::SetFocus(editor);
    }
    std::vector<Hwnd> Windows() const { return {screen, app, editor}; }
    std::vector<SysPoint> Moves() const {
        std::vector<SysPoint> out;
        for (const sim::Event& e : Events({sim::Kind::CursorMove})) out.push_back(e.point);
        return out;
    }
    std::vector<sim::Event> MousePosts() const {
        std::vector<sim::Event> out;
        for (const sim::Event& e : Events({sim::Kind::Post}))
            if (e.message >= WM_MOUSEMOVE || (e.message >= WM_NCMOUSEMOVE && e.message <= WM_NCMBUTTONDBLCLK) ||
                (e.message == WM_CHAR && e.wParam & 0x0200))
                out.push_back(e);
        return out;
    }
    Hwnd screen = 0, app = 0;
};

std::string Format(const std::vector<SysPoint>& points) {
    std::string s;
    for (const SysPoint& p : points) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

struct MoveCase {
    const char* script;
    const char* positions;  // the cursor after each step, on the unscaled screen
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.script; }

const MoveCase kMoves[] = {
    {":M100|50", "(100,50)"},
    {":M100|50|0", "(100,50)"},
    {":M100|50|1", "(100,50)"},
    {":M10|0|4", "(2,0)(5,0)(7,0)(10,0)"},
    {":M0|0|5", "(0,0)(0,0)(0,0)(0,0)(0,0)"},
    {":M3|0|10", "(1,0)(2,0)(3,0)"},
    {":M100|2|10", "(10,1)(100,2)"},
    {":M100|100|-5", "(-20,-20)"},
    {":M", "(0,0)"},
    {":M5|0|2abc", "(2,0)(5,0)"},  // what follows the move is dropped
    {":M-5|-3|2", "(-3,-2)(-5,-3)"},  // exact halves go down: -2.5 gives -3, -1.5 gives -2
    // Eased: the same steps to the same end, slow at both ends (3t^2 - 2t^3).
    {":~0|0|1\n:M100|0|5", "(10,0)(35,0)(65,0)(90,0)(100,0)"},
    {":~0|0|1\n:M3|0|10", "(1,0)(2,0)(3,0)"},
    {":~0|0|1\n:M100|2|10", "(50,1)(100,2)"},
    {":~0|0|1\n:M100|0|1", "(100,0)"},
    {":~0|0|1\n:M100|0|5\n:M0|0|2", "(10,0)(35,0)(65,0)(90,0)(100,0)(50,0)(0,0)"},
    {":~0|0|1\n:~\n:M100|0|5", "(20,0)(40,0)(60,0)(80,0)(100,0)"},  // off again
    {":~0|0|\n:M100|0|5", "(20,0)(40,0)(60,0)(80,0)(100,0)"},      // only a written 1 eases
};

class MoveSteps : public Mouse, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveSteps, StepTowardsTheTargetOneStepPerTick) {
    sim::RemoveWindow(app);
    Open(GetParam().script);
    StepToEnd();
    EXPECT_EQ(Format(Moves()), GetParam().positions);
    EXPECT_EQ(Typed(), "");
    // Every step on the screen posts a move to the window under the cursor
    // (here the screen's, whose client coordinates are the screen's).
    std::vector<SysPoint> onScreen;
    for (const SysPoint& p : Moves())
        if (p.x >= 0 && p.y >= 0) onScreen.push_back(p);
    auto posts = MousePosts();
    ASSERT_EQ(posts.size(), onScreen.size());
    for (std::size_t i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(posts[i].message, WM_MOUSEMOVE);
        EXPECT_EQ(posts[i].wParam, 0x0200u);
        EXPECT_EQ(static_cast<std::uint32_t>(posts[i].lParam), Point(onScreen[i].x, onScreen[i].y));
    }
}

INSTANTIATE_TEST_SUITE_P(Mouse, MoveSteps, ::testing::ValuesIn(kMoves), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.script + 1; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : *p == '-' ? 'm' : '_';
    return name;
});

TEST_F(Mouse, MoveRewritesItsLineWithOneStepFewer) {
    Open(":M10|0|4");
    Step();
    EXPECT_STREQ(core::ThePlayer.reader.line.text, ":M10|0|3");
    EXPECT_EQ(core::ThePlayer.reader.line.readPos, 0);
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, 8);
    EXPECT_EQ(core::ThePlayer.desk.cursorPos.x, 2);
    EXPECT_EQ(core::ThePlayer.shell.cursorPos.x, 2);
}

TEST_F(Mouse, MoveGoesOnFromTheLastPositionInScriptUnits) {
    Open(":M10|10\n:M20|10|2");
    StepToEnd();
    EXPECT_EQ(Format(Moves()), "(10,10)(15,10)(20,10)");
}

struct FrameCase {
    const char* name;
    const char* script;
    bool appRecorded;
    bool appActive;
    int x, y;            // where the last move puts the cursor
    unsigned message;    // the last move's message: WM_MOUSEMOVE, or WM_NCMOUSEMOVE on a frame
    int readX, readY;    // the point it carries: client coordinates, or screen ones on a frame
    Target to;           // the window that gets the moves
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

const FrameCase kFrames[] = {
    {"design size scales the screen", ":S640|480\n:M320|240", false, false, 512, 384, WM_MOUSEMOVE, 512, 384, kScreen},
    {"application client area", ":OAC\n:S800|600\n:M400|300", true, false, 300, 200, WM_MOUSEMOVE, 200, 150, kApp},
    {"application frame without any", ":OA\n:M10|10", false, true, 10, 10, WM_MOUSEMOVE, 10, 10, kScreen},
    {"active window rectangle", ":OF\n:S440|360\n:M10|10", false, true, 90, 30, WM_NCMOUSEMOVE, 90, 30, kApp},
    {"active window unscaled", ":OFCA\n:S10|10\n:M10|10", false, true, 110, 60, WM_MOUSEMOVE, 10, 10, kApp},
    // sx = 0.5 and sy = 1.5: 1.5 gives 1, 4.5 gives 4, -1.5 gives -1, -4.5 gives -4.
    {"truncation toward zero up", ":OFC\n:S800|200\n:M3|3", false, true, 101, 54, WM_MOUSEMOVE, 1, 4, kApp},
    {"truncation toward zero down", ":OFC\n:S800|200\n:M-3|-3", false, true, 99, 46, WM_NCMOUSEMOVE, 99, 46, kApp},
    {"screen option ignores the application", ":OSC\n:M7|8", true, true, 7, 8, WM_MOUSEMOVE, 7, 8, kScreen},
};

class Frames : public Mouse, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frames, PutTheCursorOnTheScaledPoint) {
    const FrameCase& c = GetParam();
    if (c.appRecorded) {
        core::ThePlayer.desk.apps.appWindow[0] = app;
        core::ThePlayer.desk.apps.depth = 1;
    }
    sim::SetActive(c.appActive ? app : 0);
    Open(c.script);
    StepToEnd();
    ASSERT_FALSE(Moves().empty());
    EXPECT_EQ(Moves().back().x, c.x);
    EXPECT_EQ(Moves().back().y, c.y);
    ASSERT_FALSE(MousePosts().empty());
    EXPECT_EQ(MousePosts().back().window, Windows()[c.to]);
    EXPECT_EQ(MousePosts().back().message, c.message);
    EXPECT_EQ(static_cast<std::uint32_t>(MousePosts().back().lParam), Point(c.readX, c.readY));
}

INSTANTIATE_TEST_SUITE_P(Mouse, Frames, ::testing::ValuesIn(kFrames), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += *p == ' ' ? '_' : *p;
    return name;
});

TEST_F(Mouse, OptionLettersOnlyAddBitsAndOnlyAFrameLetterClears) {
    static const struct {
        const char* script;
        std::uint16_t options;
        const char* typed;
    } cases[] = {
        {":OSC", MO_SCREEN | MO_CLIENT, ""},
        {":OFCA", MO_ACTIVE | MO_CLIENT | MO_UNSCALED, ""},
        {":OV", MO_SCREEN | MO_WINDOW, ""},
        {":OCA\n:OV", MO_SCREEN | MO_WINDOW | MO_CLIENT | MO_UNSCALED, ""},
        {":OCA\n:OSV", MO_SCREEN, ""},
        {":OA", MO_APPLICATION, ""},
        {":OAA", MO_APPLICATION | MO_UNSCALED, ""},
        {":OX", MO_SCREEN | MO_WINDOW, "X"},
        {":OWCq", MO_SCREEN | MO_WINDOW, "Cq"},
    };
    for (const auto& c : cases) {
        core::ThePlayer.desk.mouseOptions = MO_SCREEN | MO_WINDOW;
        Open(c.script);
        StepToEnd();
        EXPECT_EQ(core::ThePlayer.desk.mouseOptions, c.options) << c.script;
        EXPECT_EQ(Typed(), c.typed) << c.script;
    }
}

// ---- buttons ------------------------------------------------------------------------------

struct ButtonCase {
    const char* script;
    SysPoint cursor;
    std::span<const Row> expected;
};

void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.script; }

constexpr std::uint32_t kInClient = Point(50, 50);  // (150, 100) on the screen
constexpr std::uint32_t kOnFrame = Point(90, 30);   // screen coordinates

const Row kLeftDown[] = {Post(WM_MOUSEMOVE, 0x201, kInClient, kApp), Post(WM_LBUTTONDOWN, 0x201, kInClient, kApp)};
const Row kLeftUp[] = {Post(WM_MOUSEMOVE, 0x200, kInClient, kApp), Post(WM_LBUTTONUP, 0x200, kInClient, kApp)};
const Row kLeftDouble[] = {Post(WM_MOUSEMOVE, 0x201, kInClient, kApp),
                           Post(WM_LBUTTONDBLCLK, 0x201, kInClient, kApp)};
const Row kRightDown[] = {Post(WM_MOUSEMOVE, 0x202, kInClient, kApp), Post(WM_RBUTTONDOWN, 0x202, kInClient, kApp)};
const Row kMiddleDown[] = {Post(WM_MOUSEMOVE, 0x210, kInClient, kApp),
                           Post(WM_MBUTTONDOWN, 0x210, kInClient, kApp)};
const Row kOtherButton[] = {Post(WM_MOUSEMOVE, 0x200, kInClient, kApp), Post(WM_CHAR, 0x200, kInClient, kApp)};
const Row kShiftClick[] = {Post(WM_MOUSEMOVE, 0x205, kInClient, kApp), Post(WM_LBUTTONDOWN, 0x205, kInClient, kApp)};
const Row kControlUp[] = {Post(WM_MOUSEMOVE, 0x208, kInClient, kApp), Post(WM_LBUTTONUP, 0x208, kInClient, kApp)};
const Row kFrameDown[] = {Post(WM_NCMOUSEMOVE, HTCAPTION, kOnFrame, kApp),
                          Post(WM_NCLBUTTONDOWN, HTCAPTION, kOnFrame, kApp)};
const Row kFrameRightUp[] = {Post(WM_NCMOUSEMOVE, HTCAPTION, kOnFrame, kApp),
                             Post(WM_NCRBUTTONUP, HTCAPTION, kOnFrame, kApp)};
const Row kBorderDown[] = {Post(WM_NCMOUSEMOVE, HTBORDER, Point(85, 200), kApp),
                           Post(WM_NCLBUTTONDOWN, HTBORDER, Point(85, 200), kApp)};
// A person's double click: one move, then down, up, double-click, up; the
// button's flag is on the double-click as on the press.
const Row kDoubleClick[] = {Post(WM_MOUSEMOVE, 0x201, kInClient, kApp), Post(WM_LBUTTONDOWN, 0x201, kInClient, kApp),
                            Post(WM_LBUTTONUP, 0x200, kInClient, kApp), Post(WM_LBUTTONDBLCLK, 0x201, kInClient, kApp),
                            Post(WM_LBUTTONUP, 0x200, kInClient, kApp)};
// After a move to the same point of the same window: no move of its own;
// after the cursor moved on, one where it now is.
const Row kAfterMove[] = {Post(WM_MOUSEMOVE, 0x200, kInClient, kApp),
                          Post(WM_LBUTTONDOWN, 0x201, kInClient, kApp), Post(WM_LBUTTONUP, 0x200, kInClient, kApp),
                          Post(WM_MOUSEMOVE, 0x200, Point(60, 50), kApp), Post(WM_LBUTTONDOWN, 0x201, Point(60, 50), kApp)};

const ButtonCase kButtons[] = {
    {":BL1", {150, 100}, kLeftDown},     {":BL0", {150, 100}, kLeftUp},
    {":BL2", {150, 100}, kLeftDouble},   {":BR1", {150, 100}, kRightDown},
    {":BM1", {150, 100}, kMiddleDown},   {":BX1", {150, 100}, kOtherButton},
    {":KS1:BL1", {150, 100}, kShiftClick}, {":KC1:BL0", {150, 100}, kControlUp},
    {":KS1:KS0:BL1", {150, 100}, kLeftDown},
    {":BL1", {90, 30}, kFrameDown},      {":BR0", {90, 30}, kFrameRightUp},
    {":BL1", {85, 200}, kBorderDown},
    {":BL1:BL0:BL2:BL0", {150, 100}, kDoubleClick},
    {":M150|100\n:BL1:BL0\n:M160|100\n:BL1", {0, 0}, kAfterMove},
};

class Buttons : public Mouse, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Buttons, PostToTheWindowUnderTheCursor) {
    sim::SetCursorPos(GetParam().cursor.x, GetParam().cursor.y);
    Open(GetParam().script);
    StepToEnd();
    EXPECT_TRUE(SameEvents(MousePosts(), GetParam().expected, Windows()));
}

INSTANTIATE_TEST_SUITE_P(Mouse, Buttons, ::testing::ValuesIn(kButtons), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.script + 1; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_at_" + std::to_string(info.param.cursor.x);
});

// Where the window under the cursor is not the one that takes a person's
// click: a radio button under its group box, a disabled window, a menu
// loop holding the capture.
TEST_F(Mouse, APressGoesWhereAPersonsWouldWithThePointItsWindowReads) {
    const Hwnd radio = sim::AddWindow({.title = "Up", .className = "Button", .parent = app,
                                       .rect = {200, 100, 300, 130}, .style = WS_CHILD | BS_AUTORADIOBUTTON});
    sim::AddWindow({.title = "Direction", .className = "Button", .parent = app, .rect = {150, 80, 350, 200},
                    .style = WS_CHILD | BS_GROUPBOX});
    const Hwnd owner = sim::AddWindow({.title = "Owner", .rect = {600, 400, 900, 700}, .enabled = false});
    const Row expected[] = {
        Post(WM_MOUSEMOVE, 0x201, Point(50, 10), 3), Post(WM_LBUTTONDOWN, 0x201, Point(50, 10), 3),
        {sim::Kind::Post, 4, WM_SETCURSOR, owner, static_cast<std::uint32_t>(0xFFFE | WM_LBUTTONDOWN << 16)},
        // The capture of a menu loop: every press goes to it, at screen points.
        Post(WM_MOUSEMOVE, 0x201, Point(250, 110), kApp), Post(WM_LBUTTONDOWN, 0x201, Point(250, 110), kApp),
    };
    sim::SetCursorPos(250, 110);
    Open(":BL1");
    StepToEnd();
    sim::SetCursorPos(700, 500);
    Open(":BL1");
    StepToEnd();
    sim::SetCapture(app, true);
    sim::SetCursorPos(250, 110);
    Open(":BL1");
    StepToEnd();
    std::vector<Hwnd> targets = Windows();
    targets.push_back(radio);
    targets.push_back(owner);
    EXPECT_TRUE(SameEvents(sim::Since(0, {sim::Kind::Post}), expected, targets));
}

// A drag: the window that took the press holds the capture, and every move
// goes to it, wherever the cursor is, at the point it reads (its client
// coordinates, beyond its client area too, or screen coordinates for a
// menu's loop), with the button's flag while the button is down; the
// release where the last move was posts no move of its own.  Moves without
// a capture go to the window under the cursor, on its frame as frame moves.
TEST_F(Mouse, ADragsMovesGoToTheWindowHoldingTheMouseAtThePointItReads) {
    sim::SetReaction([](Hwnd window, unsigned message, WParam, LParam) {
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) sim::SetCapture(window, message == WM_RBUTTONDOWN);
        if (message == WM_LBUTTONUP || message == WM_RBUTTONUP) sim::SetCapture(0);
    });
    const Row expected[] = {
        Post(WM_MOUSEMOVE, 0x200, kInClient, kApp), Post(WM_LBUTTONDOWN, 0x201, kInClient, kApp),
        Post(WM_MOUSEMOVE, 0x201, Point(150, 100), kApp), Post(WM_MOUSEMOVE, 0x201, Point(250, 150), kApp),
        Post(WM_MOUSEMOVE, 0x201, Point(450, 200), kApp),  // beyond its client area
        Post(WM_LBUTTONUP, 0x200, Point(450, 200), kApp),
        // The capture gone: the window under the cursor, then the caption.
        Post(WM_MOUSEMOVE, 0x200, Point(560, 260), kScreen), Post(WM_NCMOUSEMOVE, HTCAPTION, Point(90, 30), kApp),
        // A menu's loop (here one a right press starts) reads screen
        // coordinates; the right button's flag while it is down.
        Post(WM_MOUSEMOVE, 0x200, kInClient, kApp), Post(WM_RBUTTONDOWN, 0x202, kInClient, kApp),
        Post(WM_MOUSEMOVE, 0x202, Point(90, 30), kApp), Post(WM_RBUTTONUP, 0x200, Point(90, 30), kApp),
    };
    Open(":M150|100\n:BL1\n:M350|200|2\n:M550|250\n:BL0\n:M560|260\n:M90|30\n"
         ":M150|100\n:BR1\n:M90|30\n:BR0");
    for (int steps = 0; core::ThePlayer.shell.state == STATE_NEXT && steps < 100; ++steps) {
        Step();
        sim::Advance(1);  // the program takes what was posted
    }
    EXPECT_TRUE(SameEvents(MousePosts(), expected, Windows()));
}

TEST_F(Mouse, ButtonWithNoWindowUnderTheCursorPostsNothingButConsumes) {
    sim::RemoveWindow(screen);
    sim::SetCursorPos(900, 700);
    Open(":BL1x");
    StepToEnd();
    EXPECT_TRUE(MousePosts().empty());
    EXPECT_EQ(Typed(), "x");
}

// ---- the cursor pin -----------------------------------------------------------------------------

TEST_F(Mouse, PinWithoutTheHookOnlyRecordsTheWish) {
    Open(":P0:M10|10");
    StepToEnd();
    EXPECT_EQ(core::ThePlayer.shell.lock.cursorClipOn, 1);
    EXPECT_TRUE(Events({sim::Kind::Clip}).empty());
    EXPECT_EQ(Format(Moves()), "(10,10)");
}

TEST_F(Mouse, PinWithTheHookClipsBeforeEveryMove) {
    Open(":P0:M10|10:P1");
    core::ThePlayer.shell.lock.hookInstalled = 1;
    core::ThePlayer.shell.cursorPos = {1023, 767};
    StepToEnd();
    auto events = Events({sim::Kind::Clip, sim::Kind::CursorMove});
    std::vector<std::string> got;
    for (const sim::Event& e : events) got.push_back(sim::Describe(e));
    EXPECT_EQ(got, (std::vector<std::string>{"Clip (1023, 767, 1023, 767)", "CursorMove (1023, 767)",
                                             "Clip (10, 10, 10, 10)", "CursorMove (10, 10)"}));
}

TEST_F(Mouse, UnpinReleasesTheClip) {
    Open(":P0:P1x");
    StepToEnd();
    EXPECT_EQ(core::ThePlayer.shell.lock.cursorClipOn, 0);
    auto clips = Events({sim::Kind::Clip});
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_FALSE(clips[0].rect.has_value());
    EXPECT_EQ(Typed(), "x");
}

// Implementer's choice: a design size with a 0 is not taken.
TEST_F(Mouse, DesignSizeWithAZeroKeepsThePreviousOne) {
    Open(":S640|480\n:S\n:S800\n:M320|240");
    StepToEnd();
    EXPECT_EQ(core::ThePlayer.desk.designSize.width, 640);
    EXPECT_EQ(core::ThePlayer.desk.designSize.height, 480);
    EXPECT_EQ(Format(Moves()), "(512,384)");
}

}  // namespace
}  // namespace kvtest

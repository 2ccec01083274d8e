// The simulated desktop itself: the behaviour of the platform that the
// engine's tests rely on (message order, timers and virtual time, the other
// applications, the keyboard table).
#include <cstring>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

// RecordingProc is a plain callback with no fixture to write to, so the log lives at namespace
// scope and SetUp must empty it, or one test's messages would count in the next.
std::vector<SysMsg> g_received;

LResult RecordingProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    g_received.push_back({window, message, wParam, lParam});
    return 0;
}

class SimDesk : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        g_received.clear();
        // A failed assertion here also skips the test body, so no test runs with own still 0.
        ASSERT_TRUE(SysRegisterClass("Probe", 0, RecordingProc, 0));
        own = SysCreateWindow("Probe", "probe", 0, 0, 0, 10, 10);
        ASSERT_NE(own, 0u);
    }
    Hwnd own = 0;
};

TEST_F(SimDesk, PostedMessagesComeBeforeTimersAndTimersRepeatUntilKilled) {
    ASSERT_TRUE(SysSetTimer(own, 7, 30));
    SysMsg msg{};
    // The timer is 30 ms away, so the posted message is taken without moving the clock, which
    // still reads 0 below.
    SysPostMessage(own, WM_COMMAND, 1, 2);
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(msg.message, WM_COMMAND);
    EXPECT_EQ(sim::Now(), 0u);

    // Nothing waiting: the clock jumps to the timer, which then repeats.
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(sim::Now(), 30u);
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(sim::Now(), 60u);

    EXPECT_TRUE(SysKillTimer(own, 7));
    EXPECT_FALSE(SysKillTimer(own, 7));
    // With the timer gone, the quit is what ends the next wait: SysGetMessage answers 0 and hands
    // the exit code over in wParam.
    SysPostQuitMessage(5);
    EXPECT_EQ(SysGetMessage(&msg), 0);
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(SimDesk, PacedTimerTicksOncePerSettingCountedFromTheGivenStart) {
    sim::Advance(100);
    // The start is in microseconds while sim::Now() counts milliseconds: 100 ms reads as 100'000.
    const std::uint64_t start = SysClockMicros();
    EXPECT_EQ(start, 100'000u);
    sim::Advance(4);
    ASSERT_TRUE(SysSetPacedTimer(own, 22, 10, start));  // due at 110, not 114
    SysMsg msg{};
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 22u);
    EXPECT_EQ(sim::Now(), 110u);
    EXPECT_FALSE(sim::FindTimer(own, 22));  // gone after its one tick

    // A start long past: due at once, and still only once.
    ASSERT_TRUE(SysSetPacedTimer(own, 22, 10, start));
    // Set at 110, this timer is due at 160. It gives the second wait below something to return; a
    // repeat of timer 22 would arrive ahead of it.
    ASSERT_TRUE(SysSetTimer(own, 5, 50));
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(msg.wParam, 22u);
    EXPECT_EQ(sim::Now(), 110u);
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(sim::Now(), 160u);

    // Killed while due: the tick does not arrive.
    ASSERT_TRUE(SysSetPacedTimer(own, 22, 1, 0));
    EXPECT_TRUE(SysKillTimer(own, 22));
    ASSERT_EQ(SysGetMessage(&msg), 1);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(sim::Now(), 210u);
}

TEST_F(SimDesk, PeekWithNothingDueYieldsOneMillisecondAndLogsAPump) {
    // Two empty peeks take the clock from 0 to 2, where the timer is due. The third peek finds it
    // without yielding, hence two pumps in the log and not three.
    ASSERT_TRUE(SysSetTimer(own, 1, 2));
    SysMsg msg{};
    EXPECT_FALSE(SysPeekMessage(&msg));
    EXPECT_FALSE(SysPeekMessage(&msg));
    ASSERT_TRUE(SysPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(sim::Now(), 2u);
    EXPECT_EQ(sim::Since(0, {sim::Kind::Pump}).size(), 2u);
    // Peeking only takes the message off the queue; the window procedure sees it on dispatch, so
    // g_received holds exactly one entry.
    SysDispatchMessage(&msg);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, WM_TIMER);
}

TEST_F(SimDesk, AWaitWithoutMessageOrTimerIsReportedAsAHang) {
    SysMsg msg{};
    try {
        SysGetMessage(&msg);
        FAIL() << "SysGetMessage returned";
    } catch (const sim::Failure& failure) {
        EXPECT_NE(std::strstr(failure.what(), "hang"), nullptr) << failure.what();
    }
}

TEST_F(SimDesk, TheGuardStopsARunawayLoop) {
    sim::SetGuards(1000, 1'000'000);
    // A timer that repeats every millisecond always gives the wait something to return, so the
    // hang report cannot end this loop and the guard has to.
    ASSERT_TRUE(SysSetTimer(own, 1, 1));
    SysMsg msg{};
    EXPECT_THROW(
        for (;;) {
            SysGetMessage(&msg);
            SysDispatchMessage(&msg);
        },
        sim::Failure);
    EXPECT_LE(sim::Now(), 1002u);
}

TEST_F(SimDesk, KeyboardStateChangesAreLoggedPerKey) {
    std::uint8_t state[256];
    // The whole table is written back below, so it is first filled with the current state;
    // otherwise uninitialised entries could pass for key changes.
    SysGetKeyboardState(state);
    state[VK_SHIFT] = 0x80;
    state[VK_CONTROL] = 0x81;
    state['A'] = 0x01;  // a toggle bit alone is no key going down
    SysSetKeyboardState(state);
    // Only Shift changes in this second write. Control stays at 0x81, still down, and so adds no
    // further row.
    state[VK_SHIFT] = 0;
    SysSetKeyboardState(state);
    static const Row expected[] = {KeyDown(VK_SHIFT), KeyDown(VK_CONTROL), KeyUp(VK_SHIFT)};
    EXPECT_TRUE(SameEvents(sim::Since(0, {sim::Kind::KeyState}), expected, {}));
}

TEST(SimKeyboard, OemKeyScanGivesUsScanCodesAndTheShiftState) {
    static const struct {
        // Unsigned, so that 0xE9 stays 233 and does not turn negative on its way to the call.
        unsigned char character;
        std::uint32_t expected;
    } cases[] = {
        {'a', 0x1E},    {'A', 0x1001E}, {'1', 0x02},     {' ', 0x39},       {'!', 0x10002},
        {'z', 0x2C},    {'/', 0x35},    {'?', 0x10035},  {'$', 0x10005},    {0xE9, 0xFFFFFFFF},
        {0x7F, 0xFFFFFFFF},
    };
    // The low word is the scan code and the high word the shift state: 'a' gives 0x1E, 'A' the
    // same key with 1 above it, 0x1001E. A character without a key gives all ones.
    for (const auto& c : cases) EXPECT_EQ(SysOemKeyScan(c.character), c.expected) << "character " << int(c.character);
}

TEST_F(SimDesk, ProgramsStartByFileNameAndShowTheirWindowLater) {
    sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor", .appearAfterMs = 3});
    // A negative delay means the window never appears, although the launch itself still reports
    // success with 33.
    sim::RegisterProgram({.module = "C:\\APPS\\LAZY.EXE", .title = "Lazy", .appearAfterMs = -1});
    EXPECT_EQ(SysWinExec("nosuch.exe", SW_SHOWNORMAL), 2u);
    EXPECT_EQ(SysWinExec("", SW_SHOWNORMAL), 2u);
    EXPECT_EQ(SysWinExec("lazy.exe", SW_SHOWNORMAL), 33u);
    // The program is matched by its bare file name in either case; the directory d:\x and the
    // argument readme.txt play no part in the match.
    EXPECT_EQ(SysWinExec("d:\\x\\Editor readme.txt", SW_SHOWMAXIMIZED), 33u);  // no extension: .EXE
    EXPECT_EQ(sim::Active(), 0u);
    sim::Advance(2);
    EXPECT_EQ(SysFindWindow("Editor"), 0u);
    sim::Advance(1);
    Hwnd editor = SysFindWindow("editor");
    ASSERT_NE(editor, 0u);
    EXPECT_EQ(sim::Active(), editor);
    EXPECT_EQ(sim::Focus(), editor);
    EXPECT_EQ(sim::Window(editor)->lastShowCommand, SW_SHOWMAXIMIZED);
    // Eight bytes hold seven characters and the terminator, so the path is cut after "C:\APPS" and
    // the returned length is 7.
    char module[8];
    EXPECT_EQ(SysGetWindowModuleFileName(editor, module, sizeof module), 7);
    EXPECT_STREQ(module, "C:\\APPS");
    sim::Advance(100000);
    EXPECT_EQ(SysFindWindow("Lazy"), 0u);
}

TEST_F(SimDesk, APostedDestroyClosesTheWindowAndItsChildrenAtTheNextYield) {
    Hwnd app = sim::AddWindow({.title = "App"});
    Hwnd child = sim::AddWindow({.title = "Child", .parent = app});
    // Focus sits on the child, so closing only the parent must also clear it for the check below
    // to hold.
    sim::SetFocus(child);
    std::vector<unsigned> handled;
    sim::SetReaction([&](Hwnd, unsigned message, WParam, LParam) { handled.push_back(message); });
    EXPECT_TRUE(SysPostMessage(app, WM_CHAR, 'x', 0));
    EXPECT_TRUE(SysPostMessage(app, WM_DESTROY, 0, 0));
    EXPECT_TRUE(SysIsWindow(app));
    EXPECT_TRUE(handled.empty());
    SysMsg msg{};
    // False because nothing is waiting for the player itself; the yield inside the call is what
    // lets the other application handle its two messages, in posting order.
    EXPECT_FALSE(SysPeekMessage(&msg));
    EXPECT_FALSE(SysIsWindow(app));
    EXPECT_FALSE(SysIsWindow(child));
    EXPECT_EQ(sim::Focus(), 0u);
    EXPECT_EQ(handled, (std::vector<unsigned>{WM_CHAR, WM_DESTROY}));
    EXPECT_FALSE(SysPostMessage(app, WM_CHAR, 'y', 0));  // logged, but nobody is there
    EXPECT_EQ(sim::Since(0, {sim::Kind::Post}).size(), 3u);
}

TEST_F(SimDesk, TheCursorStaysOnTheScreenAndInsideItsClip) {
    SysSetCursorPos(2000, -5);
    SysPoint p{};
    SysGetCursorPos(&p);
    EXPECT_EQ(p.x, 1023);
    EXPECT_EQ(p.y, 0);
    // A rectangle with no width or height pins the cursor to the single point (40, 30).
    SysRect pin{40, 30, 40, 30};
    SysClipCursor(&pin);
    SysSetCursorPos(500, 500);
    SysGetCursorPos(&p);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 30);
    SysClipCursor(nullptr);
    EXPECT_FALSE(sim::CursorClip().has_value());
    // The return value is the new display count, which goes from 0 to -1 and back.
    EXPECT_EQ(SysShowCursor(false), -1);
    EXPECT_EQ(SysShowCursor(true), 0);
}

TEST_F(SimDesk, TheDirectoryChangesOnlyIntoKnownDirectoriesOfItsDrive) {
    sim::AddDirectory("C:\\DEMO");
    sim::AddDirectory("C:\\DEMO\\DATA");
    sim::AddDirectory("D:\\OTHER");
    EXPECT_TRUE(SysChangeDirectory("c:\\demo"));
    EXPECT_EQ(sim::CurrentDirectory(), "C:\\DEMO");
    // A relative name is resolved against the current directory, so this step depends on the
    // change to C:\DEMO before it.
    EXPECT_TRUE(SysChangeDirectory("data"));
    EXPECT_EQ(sim::CurrentDirectory(), "C:\\DEMO\\DATA");
    EXPECT_FALSE(SysChangeDirectory("C:\\NOPE"));
    EXPECT_FALSE(SysChangeDirectory(""));
    EXPECT_TRUE(SysChangeDirectory("D:\\OTHER"));  // another drive: the current drive stays
    EXPECT_EQ(sim::CurrentDirectory(), "C:\\DEMO\\DATA");
    EXPECT_TRUE(SysChangeDirectory(".."));
    EXPECT_EQ(sim::CurrentDirectory(), "C:\\DEMO");
}

TEST(SimResources, StringsAreCutToTheBuffer) {
    char buffer[10];
    // The result counts the characters copied without the terminator: ten bytes leave room for
    // nine.
    EXPECT_EQ(SysLoadString(1000, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Korvel 1.");
    char name[260];
    EXPECT_EQ(SysLoadString(1006, name, sizeof name), 10);
    EXPECT_STREQ(name, "script.txt");
}

}  // namespace
}  // namespace kvtest

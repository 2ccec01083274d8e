// The step scheduler: what a tick does in each state, the StepTimer and the
// ContinueTimer, and whole runs from start to finish.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

class Scheduler : public StepTest {
protected:
    void SetUp() override {
        StepTest::SetUp();
        MakePlayerWindow();
    }
    LResult Tick(unsigned id = STEP_TIMER) { return shell::PlayerWindowProc(core::ThePlayer.shell.window, WM_TIMER, id, 0); }
};

TEST_F(Scheduler, StepTickReArmsTheStepTimerWithTheIntervalLeftByTheStep) {
    Open(":=300\nab");
    ASSERT_TRUE(SysSetTimer(core::ThePlayer.shell.window, STEP_TIMER, 1));
    EXPECT_EQ(Tick(), 0);
    auto timer = sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval, 300u);
    EXPECT_EQ(timer->due, sim::Now() + 300);
    EXPECT_EQ(Typed(), "");
    Tick();
    EXPECT_EQ(Typed(), "a");
}

// The StepTimer is killed before the step: a step that pumps for longer
// than the interval does not get a second tick inside it.
TEST_F(Scheduler, StepTicksDoNotNestInsideAStepThatPumps) {
    Open("#ab");
    ASSERT_TRUE(SysSetTimer(core::ThePlayer.shell.window, STEP_TIMER, 1));
    Tick();
    EXPECT_EQ(Typed(), "<10><41>");
    EXPECT_EQ(sim::DispatchedCount(), 0u);
}

TEST_F(Scheduler, ContinueTimerWithoutAnOpenPanelIsAStepTick) {
    Open("a");
    core::ThePlayer.panel.window = 0;
    Tick(CONTINUE_TIMER);
    EXPECT_EQ(Typed(), "a");
    EXPECT_TRUE(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER));
}

TEST_F(Scheduler, AnyOtherTimerIdIsAStepTickToo) {
    Open("a");
    Tick(99);
    EXPECT_EQ(Typed(), "a");
}

TEST_F(Scheduler, ContinueTimerWithAnOpenPanelPressesContinueOnly) {
    Open("a");
    Hwnd panel = SysCreateWindow(core::ThePlayer.shell.className, "panel", 0, 0, 0, 10, 10);
    core::ThePlayer.panel.window = panel;
    ASSERT_TRUE(SysSetTimer(core::ThePlayer.shell.window, CONTINUE_TIMER, 3000));
    ASSERT_TRUE(SysSetTimer(core::ThePlayer.shell.window, STEP_TIMER, 5000));
    const auto stepBefore = sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER);
    Tick(CONTINUE_TIMER);
    EXPECT_FALSE(sim::FindTimer(core::ThePlayer.shell.window, CONTINUE_TIMER));
    const auto stepAfter = sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER);
    ASSERT_TRUE(stepAfter);
    EXPECT_EQ(stepAfter->due, stepBefore->due);
    auto posts = Events({sim::Kind::Post, sim::Kind::PostOwn});
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].kind, sim::Kind::PostOwn);
    EXPECT_EQ(posts[0].window, panel);
    EXPECT_EQ(posts[0].message, WM_COMMAND);
    EXPECT_EQ(posts[0].wParam, 1u);
    EXPECT_EQ(posts[0].lParam, 0);
}

TEST_F(Scheduler, UnknownStateOnlyReArms) {
    Open("a");
    core::ThePlayer.shell.state = 1234;
    core::ThePlayer.settings.stepInterval = 7;
    Tick();
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(core::ThePlayer.shell.state, 1234);
    ASSERT_TRUE(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER));
    EXPECT_EQ(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER)->interval, 7u);
}

TEST_F(Scheduler, MessagesOtherThanDestroyPaintAndTimerGetTheDefaultHandling) {
    sim::SetDefWindowProcResult(77);
    EXPECT_EQ(shell::PlayerWindowProc(core::ThePlayer.shell.window, WM_COMMAND, 5, 6), 77);
    EXPECT_EQ(shell::PlayerWindowProc(core::ThePlayer.shell.window, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(sim::ValidatePaintCalls(), 1);
    ASSERT_EQ(sim::DefWindowProcCalls().size(), 1u);
    EXPECT_EQ(sim::DefWindowProcCalls()[0].window, core::ThePlayer.shell.window);
    EXPECT_EQ(sim::DefWindowProcCalls()[0].message, WM_COMMAND);
    EXPECT_EQ(sim::DefWindowProcCalls()[0].wParam, 5u);
    EXPECT_EQ(sim::DefWindowProcCalls()[0].lParam, 6);
    EXPECT_FALSE(sim::QuitPosted());
    EXPECT_EQ(shell::PlayerWindowProc(core::ThePlayer.shell.window, WM_DESTROY, 0, 0), 0);
    EXPECT_TRUE(sim::QuitPosted());
    EXPECT_EQ(sim::DefWindowProcCalls().size(), 1u);
}

TEST_F(Scheduler, ErrorTickShowsTheMessageToAnUnlockedUserAndFinishesNext) {
    Open("a");  // cursor hidden, input locked
    std::strcpy(core::ThePlayer.shell.errorText, "Something broke");
    core::ThePlayer.shell.state = STATE_ERROR;
    core::ThePlayer.settings.stepInterval = 500;
    Tick();
    static const Row beforeBox[] = {ShowCursor(0), Pump(), Pump(), InputOn()};
    auto events = Events({sim::Kind::ShowCursor, sim::Kind::Pump, sim::Kind::HardwareInput, sim::Kind::MessageBox});
    ASSERT_EQ(events.size(), 5u);
    EXPECT_TRUE(SameEvents({events.begin(), events.begin() + 4}, beforeBox, Targets()));
    const sim::Event& box = events[4];
    EXPECT_EQ(box.kind, sim::Kind::MessageBox);
    EXPECT_EQ(box.window, core::ThePlayer.shell.window);
    EXPECT_EQ(box.text, "Something broke");
    EXPECT_FALSE(box.caption.has_value());
    EXPECT_EQ(box.value, int(MB_OK | MB_ICONHAND));
    EXPECT_TRUE(box.inputEnabled);
    EXPECT_GE(box.displayCount, 0);
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
    EXPECT_EQ(core::ThePlayer.settings.stepInterval, 1);
    ASSERT_TRUE(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER));
    EXPECT_EQ(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER)->interval, 1u);
}

TEST_F(Scheduler, FinishTickTearsDownAndArmsNoTimer) {
    Open("abc");
    core::ThePlayer.shell.savedCursorPos = {300, 200};
    core::ThePlayer.shell.state = STATE_FINISH;
    Hwnd window = core::ThePlayer.shell.window;
    Tick();
    EXPECT_EQ(core::ThePlayer.reader.open, 0);
    EXPECT_FALSE(SysIsWindow(window));
    EXPECT_TRUE(sim::Timers().empty());
    EXPECT_TRUE(sim::QuitPosted());
    EXPECT_TRUE(sim::HardwareInputEnabled());
    EXPECT_GE(sim::DisplayCount(), 0);
    EXPECT_EQ(sim::CursorPos().x, 300);
    EXPECT_EQ(sim::CursorPos().y, 200);
    EXPECT_EQ(Typed(), "");
}

// ---- whole runs --------------------------------------------------------------------------------

class WholeRun : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        editor = sim::AddWindow({.title = "Editor", .module = "C:\\APPS\\EDITOR.EXE"});
        sim::SetFocus(editor);
    }
    Hwnd editor = 0;
};

TEST_F(WholeRun, MissingScriptShowsOneMessageAndPutsTheCursorBack) {
    sim::SetCursorPos(300, 200);
    EXPECT_EQ(Run(nullptr, "nosuch.txt"), 1);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't open script: nosuch.txt");
    EXPECT_FALSE(boxes[0].caption.has_value());
    EXPECT_EQ(boxes[0].value, int(MB_ICONHAND));
    auto moves = sim::Since(0, {sim::Kind::CursorMove});
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].point.x, 1023);
    EXPECT_EQ(moves[0].point.y, 767);
    EXPECT_EQ(moves[1].point.x, 300);
    EXPECT_EQ(moves[1].point.y, 200);
    EXPECT_TRUE(Posts().empty());
    EXPECT_TRUE(sim::OwnWindows().empty());
}

TEST_F(WholeRun, EmptyScriptEndsWithoutTypingOrMessage) {
    EXPECT_EQ(Run(""), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Posts().empty());
    EXPECT_TRUE(sim::OwnWindows().empty());
    EXPECT_TRUE(sim::Timers().empty());
}

TEST_F(WholeRun, NormalRunTypesAndLeavesTheDesktopAsItWas) {
    sim::SetCursorPos(10, 20);
    sim::SetDisplayCount(0);
    EXPECT_EQ(Run("ab\n"), 0);
    EXPECT_EQ(TypedText(Posts()), "ab");
    for (const sim::Event& post : Posts()) EXPECT_EQ(post.window, editor);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(sim::HardwareInputEnabled());
    EXPECT_EQ(sim::DisplayCount(), 0);
    EXPECT_FALSE(sim::HookInstalled());
    EXPECT_EQ(sim::CursorPos().x, 10);
    EXPECT_EQ(sim::CursorPos().y, 20);
    EXPECT_TRUE(sim::OwnWindows().empty());
}

// One item per tick, the interval measured from the start of the step: the
// letter's pump (1 virtual ms) lies inside the 40 ms.
TEST_F(WholeRun, ItemsArePacedByTheStepInterval) {
    EXPECT_EQ(Run(":=40\nab"), 0);
    auto posts = Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].time - posts[0].time, 40u);
}

// The timing contract.  The editor takes `waits[i]` virtual ms to handle the
// i-th letter, inside the step's pump: the step lasts that long (at least
// the pump's 1 ms).  The next letter's tick comes one interval after the start of
// the step before it, or at once when that step took longer; a late tick is
// never made up by a quicker one after it.
struct PaceCase {
    const char* name;
    unsigned interval;
    std::vector<unsigned> waits;  // per letter
    std::vector<unsigned> gaps;   // between the letters' posts
};

const PaceCase kPaceCases[] = {
    {"wait well inside the interval", 10, {7, 7, 7, 7}, {10, 10, 10}},
    {"wait fills the interval exactly", 10, {10, 10, 10}, {10, 10}},
    {"every step longer than the interval", 10, {25, 25, 25}, {25, 25}},
    {"one long step, then the interval again", 10, {30, 0, 0, 0}, {30, 10, 10}},
    {"long steps between short ones", 20, {0, 50, 3, 50, 3}, {20, 50, 20, 50}},
    {"1 ms, target quick", 1, {0, 0, 0, 0}, {1, 1, 1}},
    {"1 ms, target takes 5 ms", 1, {5, 5, 5}, {5, 5}},
};

// A rhythm: the intervals between typed characters vary within the spread
// around the pace, their sum stays that of the plain pace within half the
// spread, and the same seed gives the same times.
TEST_F(WholeRun, RhythmVariesTypedIntervalsAroundThePaceAndKeepsTheMean) {
    const std::string letters(200, 'k');
    auto gaps = [&](const std::string& rhythm) {
        sim::Reset();
        sim::SetFocus(editor = sim::AddWindow({.title = "Editor"}));
        EXPECT_EQ(Run((":=100\n" + rhythm + letters + "\n").c_str()), 0);
        std::vector<std::uint64_t> result;
        const auto posts = Posts();
        for (std::size_t i = 1; i < posts.size(); ++i) result.push_back(posts[i].time - posts[i - 1].time);
        EXPECT_EQ(result.size(), letters.size() - 1);
        return result;
    };
    const auto plain = gaps("");
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](std::uint64_t g) { return g == 100; }));

    const auto varied = gaps(":~40|7\n");
    EXPECT_TRUE(std::all_of(varied.begin(), varied.end(), [](std::uint64_t g) { return g >= 60 && g <= 140; }));
    EXPECT_GT(std::set<std::uint64_t>(varied.begin(), varied.end()).size(), 20u);
    const std::int64_t total = std::accumulate(varied.begin(), varied.end(), std::int64_t{0});
    EXPECT_LE(std::abs(total - 199 * 100), 20);

    EXPECT_EQ(gaps(":~40|7\n"), varied);
    EXPECT_NE(gaps(":~40|8\n"), varied);
    EXPECT_EQ(gaps(":~40|7\n:~\n"), plain);  // switched off again
    EXPECT_EQ(gaps(":~0|7\n"), plain);
}

// A spread above 100 plays as 100, however large the number written.
TEST_F(WholeRun, RhythmSpreadAbove100PlaysAs100AtAnySize) {
    auto times = [&](const std::string& rhythm) {
        sim::Reset();
        sim::SetFocus(editor = sim::AddWindow({.title = "Editor"}));
        EXPECT_EQ(Run((":=100\n" + rhythm + std::string(60, 'k') + "\n").c_str()), 0) << rhythm;
        std::vector<std::uint64_t> result;
        for (const sim::Event& e : Posts()) result.push_back(e.time);
        return result;
    };
    const auto full = times(":~100|7\n");
    EXPECT_NE(full, times(":~99|7\n"));
    for (const char* rhythm : {":~101|7\n", ":~40000|7\n", ":~65537|7\n", ":~99999999999999999999|7\n"})
        EXPECT_EQ(times(rhythm), full) << rhythm;
}

// A pace change starts the rhythm afresh: from the first character at the
// new pace on, each lands within half the spread of its place on the new
// pace's grid, whatever the last one before the change was off its own.
TEST_F(WholeRun, PaceChangeStartsTheRhythmAfresh) {
    for (int seed = 1; seed <= 6; ++seed) {
        sim::Reset();
        sim::SetFocus(editor = sim::AddWindow({.title = "Editor"}));
        const std::string script = ":=100\n:~40|" + std::to_string(seed) + "\n" + std::string(7, 'a') + "\n:=50\n" +
                                   std::string(40, 'b') + "\n";
        EXPECT_EQ(Run(script.c_str()), 0);
        std::vector<std::uint64_t> times;
        for (const sim::Event& e : Posts())
            if (e.wParam == 'b') times.push_back(e.time);
        ASSERT_EQ(times.size(), 40u);
        for (std::size_t k = 1; k < times.size(); ++k) {
            const std::int64_t off = static_cast<std::int64_t>(times[k] - times[0]) - static_cast<std::int64_t>(k * 50);
            EXPECT_LE(std::abs(off), 10) << "seed " << seed << ", character " << k;
        }
    }
}

TEST_F(WholeRun, StepTimerKeepsTimeFromTheStartOfEachStep) {
    for (const PaceCase& c : kPaceCases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        Hwnd target = sim::AddWindow({.title = "Editor", .module = "C:\\APPS\\EDITOR.EXE"});
        sim::SetFocus(target);
        std::size_t handled = 0;
        bool finePacingWhilePlaying = true;
        sim::SetReaction([&](Hwnd, unsigned message, WParam, LParam) {
            if (message != WM_CHAR) return;
            finePacingWhilePlaying = finePacingWhilePlaying && sim::FinePacing();
            sim::Advance(c.waits.at(handled++));
        });
        const std::string letters = std::string("abcdefgh").substr(0, c.waits.size());
        EXPECT_EQ(Run((":=" + std::to_string(c.interval) + "\n" + letters).c_str()), 0);
        auto posts = Posts();
        ASSERT_EQ(TypedText(posts), letters);
        std::vector<unsigned> gaps;
        for (std::size_t i = 1; i < posts.size(); ++i)
            gaps.push_back(static_cast<unsigned>(posts[i].time - posts[i - 1].time));
        EXPECT_EQ(gaps, c.gaps);
        // One step per tick: one WM_TIMER dispatched per step (start, the
        // interval command, each letter, the end of the script, the finish).
        EXPECT_EQ(sim::DispatchedCount(), letters.size() + 4);
        EXPECT_TRUE(finePacingWhilePlaying);
        EXPECT_FALSE(sim::FinePacing());  // given back at the end
    }
}

TEST_F(WholeRun, ErrorIsFollowedByTheFinishAfterOneMillisecond) {
    EXPECT_EQ(Run(":=500\n:GNowhere\nnever"), 1);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't find label: <:LNowhere>");
    EXPECT_TRUE(boxes[0].inputEnabled);
    EXPECT_GE(boxes[0].displayCount, 0);
    std::size_t at = 0;
    while (sim::Log()[at].kind != sim::Kind::MessageBox) ++at;
    ASSERT_LT(at + 1, sim::LogSize());
    // The error step itself took longer than 1 ms (it pumps twice before the
    // box, answered at once here): the finish follows at once.
    EXPECT_EQ(sim::Log()[at + 1].time, boxes[0].time);
    EXPECT_TRUE(Posts().empty());
}

}  // namespace
}  // namespace kvtest

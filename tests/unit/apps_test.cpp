// Application control: launching and checking a program, the time-out of
// the launch wait, closing the programs on desk.apps, and finding windows.
#include <cstring>
#include <string>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

// The three differ in when their window comes after the launch: 200 ms later, at once, or never,
// which is what -1 stands for here.
const sim::Program kEditor{.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor", .appearAfterMs = 200};
const sim::Program kLedger{.module = "C:\\APPS\\LEDGER.EXE", .title = "Ledger", .appearAfterMs = 0};
const sim::Program kLazy{.module = "C:\\APPS\\LAZY.EXE", .title = "Lazy", .appearAfterMs = -1};

// Takes the program by value, so the shared constant keeps its own delay for the other tests.
sim::Program AppearingAt(sim::Program program, int ms) {
    program.appearAfterMs = ms;
    return program;
}

// Whole runs: Run plays a script to its end and returns the exit code, and the tests then read the
// event log and what the player's state still holds. The desk window is there from the start but
// is not active; a test that needs a window in front before the launch calls SetFocus(desk)
// itself.
class Apps : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        desk = sim::AddWindow({.title = "Desk", .module = "C:\\WINDOWS\\DESK.EXE"});
    }
    // Counts from zero in the order of starting. An index past the last started program gives 0
    // rather than reading out of bounds, so a launch that did not happen shows up as a failed
    // check.
    Hwnd Started(std::size_t i) const {
        return i < sim::StartedPrograms().size() ? sim::StartedPrograms()[i].window : 0;
    }
    std::vector<sim::Event> Launches() const { return sim::Since(0, {sim::Kind::Launch}); }
    Hwnd desk = 0;
};

TEST_F(Apps, LaunchWaitsForTheWindowRecordsItAndTypesIntoIt) {
    sim::RegisterProgram(kEditor);
    // Everything between ":(" and the bar is the command line, arguments included; the digit
    // behind the bar picks the show command, and the next line is typed into the new window.
    EXPECT_EQ(Run(":(editor.exe readme.txt|1\nab"), 0);
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].text, "editor.exe readme.txt");
    EXPECT_EQ(Launches()[0].value, SW_SHOWMAXIMIZED);
    Hwnd editor = Started(0);
    ASSERT_NE(editor, 0u);
    // The text behind << is evaluated only when the check fails, that is, when there is a box to
    // index; on an empty list Boxes()[0] is never reached. The same holds wherever this pattern
    // recurs.
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(TypedText(Posts()), "ab");
    for (const sim::Event& post : Posts()) EXPECT_EQ(post.window, editor);
    // The window appears 200 ms after the launch, so an earlier character would mean that the
    // player typed without waiting for it.
    EXPECT_GE(Posts()[0].time, Launches()[0].time + 200);
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 1);
    // A script that ran to its end leaves its programs open.
    EXPECT_TRUE(SysIsWindow(editor));
    // After the run the slot holds no window although depth still counts the launch, so tests get
    // the windows from Started and not from the player's stack.
    EXPECT_EQ(core::ThePlayer.desk.apps.appWindow[0], 0u);
}

TEST_F(Apps, ProgramThatNeverShowsAWindowTimesOutAfter5000ms) {
    sim::RegisterProgram(kLazy);
    EXPECT_EQ(Run(":(lazy.exe\nab"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't find application lazy.exe after launching");
    ASSERT_EQ(Launches().size(), 1u);
    const std::uint64_t waited = Boxes()[0].time - Launches()[0].time;
    // Both bounds matter: the lower one catches a wait given up early, the upper one a wait that
    // runs on more than a few milliseconds past its limit.
    EXPECT_GE(waited, 5000u);
    EXPECT_LT(waited, 5010u);
    EXPECT_TRUE(Posts().empty());
    // A launch that timed out leaves no record, so there is nothing for a later close to act on.
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
}

// A name without extension starts the program, whose window is then the
// launch's own: it is recorded, not refused.
TEST_F(Apps, ProgramNameWithoutExtensionIsTheLaunchedProgram) {
    sim::RegisterProgram(kEditor);
    EXPECT_EQ(Run(":(editor|1\nab"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(TypedText(Posts()), "ab");
}

// Whose window may end a launch: the launched program's own, one of a
// program it started, a console host's; never an unrelated program's, which
// is refused with a request for the extension only when the name has none.
struct OwnerCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    // Without a line end: the test appends one and the text "ab", whose typing shows whether the
    // run got past the launch.
    const char* script;
    // Registered for each case, also where the script names something else: in NotFoundSaysWhy the
    // editor exists but is not what the script asks for.
    sim::Program program;
    bool unrelatedInFront;  // another program's window comes first
    const char* box;        // null: the launch is recorded
};

// GoogleTest finds this by the argument's type and prints the case's name with a failure; without
// it the report would show the struct's raw bytes.
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

const OwnerCase kOwnerCases[] = {
    {"QuotedPathWithBlanks", ":(\"C:\\Program Files\\Write\\wordpad.exe\" letter.txt",
     {.module = "C:\\Program Files\\Write\\WORDPAD.EXE", .title = "Document - WordPad", .appearAfterMs = 50},
     false, nullptr},
    {"LauncherStartsAnotherProgram", ":(write.exe",
     {.module = "C:\\WINDOWS\\WRITE.EXE", .title = "Document - WordPad", .appearAfterMs = 50,
      .windowModule = "C:\\Program Files\\Write\\WORDPAD.EXE"},
     false, nullptr},
    {"ConsoleWindowOfTheHost", ":(cmd.exe",
     {.module = "C:\\WINDOWS\\SYSTEM32\\CMD.EXE", .title = "C:\\WINDOWS\\SYSTEM32\\cmd.exe",
      .appearAfterMs = 50, .windowModule = "C:\\WINDOWS\\SYSTEM32\\CONHOST.EXE"},
     false, nullptr},
    {"FullPathOfAnotherFolder", ":(C:\\windows\\notepad.exe",
     {.module = "C:\\WINDOWS\\NOTEPAD.EXE", .title = "Untitled - Notepad", .appearAfterMs = 50,
      .windowModule = "C:\\WINDOWS\\SYSTEM32\\NOTEPAD.EXE"},
     false, nullptr},
    {"UnrelatedWindowIsRefused", ":(editor.exe", kEditor, true,
     "Command line is <editor.exe> but application found is <C:\\APPS\\STRANGER.EXE>"},
    {"UnrelatedWindowAsksForTheMissingExtension", ":(editor", kEditor, true,
     "Command line is <editor> but application found is <C:\\APPS\\STRANGER.EXE>\n"
     " make sure the command name includes extension!"},
    {"QuotedUnrelatedWindowIsRefused", ":(\"C:\\My Apps\\editor.exe\" -x", kEditor, true,
     "Command line is <C:\\My Apps\\editor.exe> but application found is <C:\\APPS\\STRANGER.EXE>"},
    {"NotAllowedSaysWhy", ":(secret.exe",
     {.module = "C:\\APPS\\SECRET.EXE", .title = "Secret", .denied = true}, false,
     "Can't launch secret.exe: the system does not allow it to be started (access denied)"},
    {"NotFoundSaysWhy", ":(nosuchprog.exe", kEditor, false, "Can't launch nosuchprog.exe: the program was not found"},
};

class LaunchOwner : public Apps, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(LaunchOwner, AcceptsTheLaunchsWindowsOnly) {
    const OwnerCase& c = GetParam();
    sim::RegisterProgram(c.program);
    if (c.unrelatedInFront) {
        // A program that was already running shows a window just after the launch.
        sim::RegisterProgram({.module = "C:\\APPS\\STRANGER.EXE", .title = "Stranger", .appearAfterMs = 10});
        // Started directly and not by the script, so the player has no tie to this program and has
        // to treat its window as foreign.
        SysWinExec("stranger.exe", SW_SHOWNORMAL);
        // Drops the stranger's own launch, so that the log read below holds the events of the run
        // alone.
        sim::ClearLog();
    }
    const int exitCode = Run((std::string(c.script) + "\nab").c_str());
    if (!c.box) {
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
        EXPECT_EQ(TypedText(Posts()), "ab");
        return;
    }
    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, c.box);
    EXPECT_EQ(TypedText(Posts()), "");
    // The refused window is not recorded, so the player will not close a program that it did not
    // start.
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
}

INSTANTIATE_TEST_SUITE_P(Apps, LaunchOwner, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Module names and command lines are kept whole: a long installation path
// is matched by its end like any other, and a long command line is launched
// as written (a cut one could start or match the wrong program).
TEST_F(Apps, LongModuleNameAndLongCommandLineAreKeptWhole) {
    const std::string module = "C:\\PROGRAMS\\OFFICE TOOLS\\WRITING\\EDITOR.EXE";
    // Keeps the test meaningful if the path is edited. It has 43 characters now; its first 39 end
    // in "EDITOR", without ".EXE", so a cut copy could not match by its end.
    ASSERT_GT(module.size(), 39u);
    sim::RegisterProgram({.module = module, .title = "Editor", .appearAfterMs = 0});
    const std::string commandLine = "editor.exe C:\\DOCUMENTS\\LETTERS\\A-RATHER-LONG-NAME.TXT";
    // 54 characters now; cut to 39, the argument would break off at "A-RATHE" and the launch text
    // compared below would differ.
    ASSERT_GT(commandLine.size(), 39u);
    EXPECT_EQ(Run((":(" + commandLine + "|1\nab").c_str()), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].text, commandLine);
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 1);
}

TEST_F(Apps, FullPathAndOtherCaseMatchTheModule) {
    sim::RegisterProgram(kEditor);
    EXPECT_EQ(Run(":(C:\\apps\\Editor.Exe\nx"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 1);
}

// Any active window but the player's ends the wait, also one that was
// active before the launch; the module check then tells them apart.
TEST_F(Apps, WindowActiveBeforeTheLaunchEndsTheWaitAndFailsTheCheck) {
    sim::RegisterProgram(kEditor);
    // Makes the desk active before the script starts; this is the difference from the first launch
    // test, where the same program is accepted.
    sim::SetFocus(desk);
    EXPECT_EQ(Run(":(editor.exe\nab"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("<editor.exe> but application found is <C:\\WINDOWS\\DESK.EXE>"),
              std::string::npos)
        << Boxes()[0].text;
    // Under the editor's 200 ms: the wait ended at the desk's window and not when the editor's
    // appeared.
    EXPECT_LT(Boxes()[0].time - Launches()[0].time, 200u);
}

// A launcher that ends having started another program is followed to that
// program's window, though another window is active meanwhile (the desktop's
// once the launcher is gone); one whose program never shows a window times
// out as any launch does (not at the desktop's window).
TEST_F(Apps, LauncherIsFollowedToTheWindowOfTheProgramItStarted) {
    const sim::Program write{.module = "C:\\WINDOWS\\SYSTEM32\\WRITE.EXE", .title = "Document - WordPad",
                             .appearAfterMs = 300, .windowModule = "C:\\Program Files\\Write\\WORDPAD.EXE",
                             .handsOn = true};
    sim::RegisterProgram(write);
    // The desk is in front as in WindowActiveBeforeTheLaunchEndsTheWaitAndFailsTheCheck, yet here
    // the launch succeeds, because handsOn makes the launcher end after starting its program.
    sim::SetFocus(desk);
    EXPECT_EQ(Run(":(write.exe\nab"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    ASSERT_NE(Started(0), 0u);
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 1);
    EXPECT_EQ(TypedText(Posts()), "ab");
    for (const sim::Event& post : Posts()) EXPECT_EQ(post.window, Started(0));
}

TEST_F(Apps, LauncherWhoseProgramShowsNoWindowTimesOut) {
    sim::RegisterProgram({.module = "C:\\APPS\\HANDER.EXE", .title = "Never", .appearAfterMs = -1, .handsOn = true});
    sim::SetFocus(desk);
    EXPECT_EQ(Run(":(hander.exe\nab"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    // The time-out's message, not the refusal that would name DESK.EXE: the active desk window
    // neither ended the wait nor was taken for the program's.
    EXPECT_EQ(Boxes()[0].text, "Can't find application hander.exe after launching");
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_GE(Boxes()[0].time - Launches()[0].time, 5000u);
}

TEST_F(Apps, UnknownProgramCannotBeLaunched) {
    // Gives the player a known active window, which the launch must note as the one to return to.
    sim::SetFocus(desk);
    EXPECT_EQ(Run(":(nosuchprog.exe|2\nab"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't launch nosuchprog.exe: the program was not found");
    EXPECT_EQ(core::ThePlayer.desk.apps.previousActive[0], desk);  // written before the launch
    EXPECT_TRUE(Posts().empty());
}

TEST_F(Apps, ErrorClosesTheRecordedProgramsTopFirstAfterReactivating) {
    // No delay here: with the desk active, an editor window that came 200 ms late would fail the
    // module check, and the script would never reach the missing label.
    sim::RegisterProgram(AppearingAt(kEditor, 0));
    sim::RegisterProgram(kLedger);
    sim::SetFocus(desk);
    // The jump to a label that does not exist raises the error while two programs are recorded.
    EXPECT_EQ(Run(":(editor.exe\n:(ledger.exe\n:GNowhere\n"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't find label: <:LNowhere>");
    // The numbers index the window list passed to SameEvents: 0 desk, 1 editor, 2 ledger. The
    // ledger was launched from the editor, so the editor is activated before the ledger is closed;
    // then the desk is activated and the editor closed.
    static const Row expected[] = {
        SetActive(1), Post(WM_DESTROY, 0, 0, 2),
        SetActive(0), Post(WM_DESTROY, 0, 0, 1),
    };
    EXPECT_TRUE(SameEvents(sim::Since(0, {sim::Kind::SetActive, sim::Kind::Post}), expected,
                           {desk, Started(0), Started(1)}));
    EXPECT_FALSE(SysIsWindow(Started(0)));
    EXPECT_FALSE(SysIsWindow(Started(1)));
}

TEST_F(Apps, NormalEndLeavesTheLaunchedProgramsOpen) {
    sim::RegisterProgram(AppearingAt(kEditor, 0));
    sim::RegisterProgram(kLedger);
    sim::SetFocus(desk);
    EXPECT_EQ(Run(":(editor.exe\n:(ledger.exe\n"), 0);
    // Covers both a WM_DESTROY to a launched program and stray typing, since either would be a
    // post.
    EXPECT_TRUE(Posts().empty());
    EXPECT_TRUE(SysIsWindow(Started(0)));
    EXPECT_TRUE(SysIsWindow(Started(1)));
}

TEST_F(Apps, CloseTopTwiceClosesInReverseOrderAndReturnsTheFocus) {
    sim::RegisterProgram(AppearingAt(kEditor, 0));
    sim::RegisterProgram(kLedger);
    sim::SetFocus(desk);
    // Two closes on one line, then a character whose target shows where the focus ended up.
    EXPECT_EQ(Run(":(editor.exe\n:(ledger.exe\n:):)x"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    // Here each close comes before the focus moves back, the reverse of the order after an error.
    // The "x" goes to window 0, the desk, which was active before the first launch.
    static const Row expected[] = {
        Post(WM_DESTROY, 0, 0, 2), SetFocus(1),
        Post(WM_DESTROY, 0, 0, 1), SetFocus(0),
        Post(WM_CHAR, 'x', 0xC22D0001, 0),
    };
    EXPECT_TRUE(SameEvents(sim::Since(0, {sim::Kind::SetFocus, sim::Kind::Post}), expected,
                           {desk, Started(0), Started(1)}));
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
    EXPECT_EQ(sim::Focus(), desk);
}

// ---- step by step ----------------------------------------------------------------------------------

class AppSteps : public StepTest {
protected:
    void SetUp() override {
        StepTest::SetUp();
        MakePlayerWindow();
        ledger = sim::AddWindow({.title = "Ledger", .module = "C:\\APPS\\LEDGER.EXE"});
    }
    // The order gives the numbers used in the expected rows: 0 editor, 1 other, 2 ledger. Changing
    // it changes the meaning of every row compared against this list.
    std::vector<Hwnd> Windows() const { return {editor, other, ledger}; }
    Hwnd ledger = 0;
};

TEST_F(AppSteps, CloseTopOnAnEmptyStackOnlyMovesTheFocus) {
    // Depth stays 0, yet slot 0 names a window to return to; the close must use it without taking
    // depth below zero.
    core::ThePlayer.desk.apps.previousActive[0] = other;
    Open(":)");
    Step();
    static const Row expected[] = {SetFocus(1)};
    EXPECT_TRUE(SameEvents(Events({sim::Kind::Post, sim::Kind::SetFocus}), expected, Windows()));
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
}

TEST_F(AppSteps, CloseTopOfAWindowThatIsGoneOnlyDropsTheRecord) {
    core::ThePlayer.desk.apps.appWindow[0] = 0x7FF0;  // no such window any more
    core::ThePlayer.desk.apps.previousActive[0] = other;
    core::ThePlayer.desk.apps.depth = 1;
    Open(":)");
    Step();
    // No WM_DESTROY is expected: the handle no longer names a window, so the player skips the post
    // but still returns the focus.
    static const Row expected[] = {SetFocus(1)};
    EXPECT_TRUE(SameEvents(Events({sim::Kind::Post, sim::Kind::SetFocus}), expected, Windows()));
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
    EXPECT_EQ(core::ThePlayer.desk.apps.appWindow[0], 0u);
}

// A missing digit, a digit above 2 or another character gives the normal window, and repeated bars
// count as one: "||2" minimizes just as "|2" does.
TEST_F(AppSteps, LaunchShowCommandComesFromTheDigitBehindTheBars) {
    static const struct {
        const char* argument;
        int show;
    } cases[] = {
        {"", SW_SHOWNORMAL},      {"|0", SW_SHOW},          {"|1", SW_SHOWMAXIMIZED},
        {"|2", SW_SHOWMINIMIZED}, {"|3", SW_SHOWNORMAL},    {"|4", SW_SHOWNORMAL},
        {"|x", SW_SHOWNORMAL},    {"||2", SW_SHOWMINIMIZED}, {"|", SW_SHOWNORMAL},
    };
    sim::RegisterProgram(kLedger);
    for (const auto& c : cases) {
        // Every launch adds a record, so the stack is emptied to make the depth of 1 below hold
        // for each case.
        core::ThePlayer.desk.apps.depth = 0;
        // Nothing may be active before the launch: the window left by the case before has the same
        // module and could end the wait in place of the new one.
        sim::SetActive(0);
        Open(std::string(":(ledger.exe") + c.argument + "\nq");
        Step();
        auto launches = Events({sim::Kind::Launch});
        ASSERT_EQ(launches.size(), 1u) << c.argument;
        EXPECT_EQ(launches[0].text, "ledger.exe") << c.argument;
        EXPECT_EQ(launches[0].value, c.show) << c.argument;
        EXPECT_EQ(core::ThePlayer.shell.state, STATE_NEXT) << c.argument << ": " << core::ThePlayer.shell.errorText;
        EXPECT_EQ(core::ThePlayer.desk.apps.depth, 1) << c.argument;
        // The bars and the digit were read as part of the command, so nothing of that line is left
        // to be typed.
        EXPECT_EQ(core::ThePlayer.reader.line.remaining, 0) << c.argument;
        // The StepTimer runs with the step interval again after the wait.
        ASSERT_TRUE(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER));
        // Waiting for the window must not leave the timer at another interval, or the rest of the
        // script would run at the wrong pace.
        EXPECT_EQ(sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER)->interval, core::ThePlayer.settings.stepInterval);
        SysKillTimer(core::ThePlayer.shell.window, STEP_TIMER);  // no scheduler here: the test steps itself
        StepToEnd();
    }
}

// Implementer's choice: a launch with ten programs recorded is refused.
TEST_F(AppSteps, LaunchWithAFullStackIsRefused) {
    sim::RegisterProgram(kLedger);
    // Sets the count alone, without ten real launches; the refusal depends on depth and not on
    // what the slots hold.
    core::ThePlayer.desk.apps.depth = APP_STACK_SIZE;
    Open(":(ledger.exe\nq");
    Step();
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_ERROR);
    // Compares the first 23 characters, the length of the expected beginning, and leaves the
    // reason that follows free.
    EXPECT_EQ(std::strncmp(core::ThePlayer.shell.errorText, "Can't launch ledger.exe", 23), 0) << core::ThePlayer.shell.errorText;
    // The refusal comes before the start; otherwise a program would run that the player has no
    // record of and could not close.
    EXPECT_TRUE(Events({sim::Kind::Launch}).empty());
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, APP_STACK_SIZE);
}

const Row kHide[] = {ShowWindow(2, SW_HIDE)};
// Closing posts the message and then pumps, so the window has gone by the end of the step. Neither
// hiding nor closing activates the window, unlike the three rows below.
const Row kClose[] = {Post(WM_DESTROY, 0, 0, 2), Pump()};
const Row kRestore[] = {ShowWindow(2, SW_SHOWNORMAL), SetActive(2)};
const Row kMaximize[] = {ShowWindow(2, SW_SHOWMAXIMIZED), SetActive(2)};
const Row kMinimize[] = {ShowWindow(2, SW_SHOWMINIMIZED), SetActive(2)};

struct FindCase {
    const char* script;
    // Only a view: the arrays above live as long as the program, and the test also uses the view's
    // address to recognize the close case.
    std::span<const Row> expected;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.script; }

// The digits differ from those of a launch: 3 hides and 4 closes, where a launch takes both as
// normal, and 0 restores with SW_SHOWNORMAL, where a launch uses SW_SHOW.
const FindCase kFindCases[] = {
    {":<Ledger|3", kHide},     {":<Ledger|4", kClose},    {":<Ledger|0", kRestore},
    {":<Ledger", kRestore},    {":<Ledger|1", kMaximize}, {":<Ledger|2", kMinimize},
    {":<Ledger|z", kRestore},  {":<Ledger||2", kMinimize},
};

class FindWindow : public AppSteps, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindWindow, ShowsHidesOrClosesTheWindow) {
    Open(std::string(GetParam().script) + "\nq");
    Step();
    // All four kinds are collected, so an extra event, such as activating a window that was just
    // hidden, fails the case too.
    EXPECT_TRUE(SameEvents(Events({sim::Kind::ShowWindow, sim::Kind::SetActive, sim::Kind::Post, sim::Kind::Pump}),
                           GetParam().expected, Windows()));
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_NEXT);
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, 0);
    // A window that was found is not recorded as launched, so closing the top program later will
    // not touch it.
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
    // Compares addresses, not contents; a second array with equal rows would not count as the
    // close case.
    if (GetParam().expected.data() == kClose) {
        EXPECT_FALSE(SysIsWindow(ledger));
    } else {
        EXPECT_TRUE(SysIsWindow(ledger));
    }
}

INSTANTIATE_TEST_SUITE_P(Apps, FindWindow, ::testing::ValuesIn(kFindCases), [](const auto& info) {
    std::string name;
    // Skips the leading ":<" and replaces what a test name may not contain: ":<Ledger||2" becomes
    // "Ledger__2", still distinct from "Ledger_2". The cast is needed because isalnum is undefined
    // for negative char values.
    for (const char* p = info.param.script + 2; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A title longer than 39 characters is looked for whole, not cut.
TEST_F(AppSteps, FindsALongTitleWhole) {
    const std::string title = "Quarterly Ledger - C:\\ACCOUNTS\\NINETEEN-NINETY.LDG";
    ASSERT_GT(title.size(), 39u);
    // A decoy whose title is the first 39 characters of the real one, added first: a lookup with a
    // cut title would find it and hide the wrong window.
    sim::AddWindow({.title = title.substr(0, 39), .module = "C:\\APPS\\LEDGER.EXE"});
    const Hwnd whole = sim::AddWindow({.title = title, .module = "C:\\APPS\\LEDGER.EXE"});
    Open(":<" + title + "|3\nq");
    Step();
    static const Row expected[] = {ShowWindow(3, SW_HIDE)};
    EXPECT_TRUE(SameEvents(Events({sim::Kind::ShowWindow}), expected, {editor, other, ledger, whole}));
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_NEXT);
}

TEST_F(AppSteps, FindingAMissingTitleIsAnError) {
    Open(":<Nowhere|1\nq");
    Step();
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_ERROR);
    EXPECT_STREQ(core::ThePlayer.shell.errorText, "Can't find Nowhere");
    // The error comes before any window is touched; the windows that do exist stay as they were.
    EXPECT_TRUE(Events({sim::Kind::ShowWindow, sim::Kind::SetActive, sim::Kind::Post}).empty());
}

// ---- waiting for a window ----------------------------------------------------------------------

// ":W" on the virtual clock: a window that the desktop brings to the front at
// `comesAtMs` (never when negative), with its title, visibility and parent.
struct WaitCase {
    const char* name;
    const char* script;
    const char* title;  // of the window that comes
    bool visible;
    int parent;        // 0: none; 1: it is a child of a window with another title; 2: a dialog owned by it
    // Milliseconds on the virtual clock; 0 brings the window before the run starts.
    int comesAtMs;
    int exitCode;
    const char* box;   // the message, when the run ends with one
    // The earliest virtual time for the message, with 100 ms of allowance in the test: for 2
    // seconds it must come from 2000 up to but not including 2100. Unused when box is null.
    std::uint64_t boxAtMs;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

const WaitCase kWaitCases[] = {
    {"LateWindow", ":WSave As|5\nab", "Save As", true, 0, 1500, 0, nullptr, 0},
    {"AlreadyInFront", ":WSave As\nab", "Save As", true, 0, 0, 0, nullptr, 0},
    {"NeverComes", ":WSave As|2\nab", "Other", true, 0, 100, 1,
     "The window <Save As> did not come to the front within 2 seconds", 2000},
    {"DefaultTenSeconds", ":WSave As\nab", "Other", true, 0, -1, 1,
     "The window <Save As> did not come to the front within 10 seconds", 10000},
    {"TitleComparedExactly", ":WSave As|1\nab", "save as", true, 0, 100, 1,
     "The window <Save As> did not come to the front within 1 seconds", 1000},
    {"HiddenWindowDoesNotCount", ":WSave As|1\nab", "Save As", false, 0, 100, 1,
     "The window <Save As> did not come to the front within 1 seconds", 1000},
    {"ChildWithTheTitleDoesNotCount", ":WSave As|1\nab", "Save As", true, 1, 100, 1,
     "The window <Save As> did not come to the front within 1 seconds", 1000},
    {"DialogOwnedByAnotherWindow", ":WSave As|5\nab", "Save As", true, 2, 300, 0, nullptr, 0},
};

class WaitForWindow : public Apps, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitForWindow, GoesOnOnlyOnceTheWindowIsInFront) {
    const WaitCase& c = GetParam();
    Hwnd came = 0;
    std::uint64_t cameAt = 0;
    // Brings the window once and notes its handle and time for the checks after the run. The
    // frame's title differs from the one waited for, so in the child case the title is found only
    // on a window that is not top-level.
    auto bring = [&] {
        Hwnd parent = 0;
        if (c.parent) parent = sim::AddWindow({.title = "Frame", .module = "C:\\APPS\\EDITOR.EXE"});
        came = sim::AddWindow({.title = c.title, .module = "C:\\APPS\\EDITOR.EXE", .parent = parent,
                               .visible = c.visible, .style = c.parent == 1 ? WS_CHILD : 0u});
        sim::SetFocus(came);
        if (c.parent == 2) sim::SetActive(came);  // an owned dialog is active itself
        cameAt = sim::Now();
    };
    // A negative time matches neither branch, so no window is brought and the wait has to run out.
    if (c.comesAtMs == 0) bring();
    if (c.comesAtMs > 0)
        sim::SetDispatchHook([&](const SysMsg&, bool after) {
            // The hook is called around dispatched messages, so the window comes just before the
            // first one at or after its time. Testing came keeps later messages from adding
            // further windows.
            if (!after && !came && sim::Now() >= static_cast<std::uint64_t>(c.comesAtMs)) bring();
        });
    EXPECT_EQ(Run(c.script), c.exitCode);
    // The hook refers to this function's local variables, so it is removed before any check below
    // can return from the test.
    sim::SetDispatchHook(nullptr);
    if (!c.box) {
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
        ASSERT_EQ(TypedText(Posts()), "ab");
        for (const sim::Event& post : Posts()) {
            EXPECT_EQ(post.window, came);
            // Typing before the window came would mean that the wait was not kept, even if the
            // text is right.
            EXPECT_GE(post.time, cameAt);
        }
        return;
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, c.box);
    EXPECT_GE(Boxes()[0].time, c.boxAtMs);
    EXPECT_LT(Boxes()[0].time, c.boxAtMs + 100);
    EXPECT_EQ(TypedText(Posts()), "");
}

INSTANTIATE_TEST_SUITE_P(Apps, WaitForWindow, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While it waits, the steps go on: the way out ends the run at once.
TEST_F(Apps, WaitForWindowLeavesTheWayOut) {
    sim::PressWayOutAt(500);
    // Leaving this way is no error: exit code 0 and no message, although the window never came.
    EXPECT_EQ(Run(":WSave As|30\nab"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    // Far below the 30 seconds asked for: the wait has to notice the way out soon after 500 ms and
    // not at its own end.
    EXPECT_LT(sim::Now(), 600u);
    EXPECT_EQ(TypedText(Posts()), "");
}

}  // namespace
}  // namespace kvtest

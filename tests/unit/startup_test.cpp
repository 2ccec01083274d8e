// Start-up: the command line, the player's class and hidden window, the
// starting values, the screen and design size, and failures of the
// platform calls that start-up depends on.
#include <cstring>
#include <string>

#include "resources/strings.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

class Startup : public RunTest {};

TEST_F(Startup, FirstWordOfTheCommandLineNamesTheScript) {
    static const struct {
        const char* commandLine;
        const char* script;
    } cases[] = {
        {"", "script.txt"},
        {"   demo.txt more words", "demo.txt"},
        {" \t \t ", "script.txt"},
        {"\tdemo.txt\tx", "demo.txt"},
        {"a.txt\nb.txt", "a.txt"},
        {"C:\\DEMO\\TOUR.TXT", "C:\\DEMO\\TOUR.TXT"},
    };
    for (const auto& c : cases) {
        sim::Reset();
        EXPECT_EQ(Run(nullptr, c.commandLine), 1);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << '"' << c.commandLine << '"';
        EXPECT_EQ(boxes[0].text, std::string("Can't open script: ") + c.script) << '"' << c.commandLine << '"';
    }
}

// Names reach the player in UTF-8 and are opened as they are written: a
// name in Cyrillic or Greek plays, quoted or not, and its trace and
// messages name it in UTF-8.
TEST_F(Startup, ScriptNamedOutsideAsciiPlays) {
    static const struct {
        const char* file;
        const char* commandLine;
    } cases[] = {
        {"\xd0\xb4\xd0\xb5\xd0\xbc\xd0\xbe.txt", "\xd0\xb4\xd0\xb5\xd0\xbc\xd0\xbe.txt"},
        {"\xce\xb1 \xce\xb2.txt", "\"\xce\xb1 \xce\xb2.txt\" more"},
        {"50% off.txt", "\"50% off.txt\""},
    };
    for (const auto& c : cases) {
        sim::Reset();
        sim::SetFocus(sim::AddWindow({.title = "Editor"}));
        WriteScript("hi", c.file);
        EXPECT_EQ(Run(nullptr, c.commandLine), 0) << c.file;
        EXPECT_TRUE(Boxes().empty()) << c.file;
        EXPECT_EQ(TypedText(Posts()), "hi") << c.file;
        EXPECT_STREQ(core::ThePlayer.shell.scriptName, c.file);
    }
    // Missing, the name comes back whole in the message.
    sim::Reset();
    EXPECT_EQ(Run(nullptr, "\xd0\xbd\xd0\xb5\xd1\x82.txt"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't open script: \xd0\xbd\xd0\xb5\xd1\x82.txt");
}

// A folder opens as a file on some systems and reads as nothing: it is
// refused by name, with what it is.
TEST_F(Startup, FolderAsTheScriptIsRefusedAsAFolder) {
    std::filesystem::create_directory(folder / "demos");
    for (const char* commandLine : {"demos", "demos/"}) {
        sim::Reset();
        EXPECT_EQ(Run(nullptr, commandLine), 1) << commandLine;
        ASSERT_EQ(Boxes().size(), 1u) << commandLine;
        EXPECT_EQ(Boxes()[0].text, std::string("Can't open script: ") + commandLine +
                                       " is a folder, not a script file");
    }
}

TEST_F(Startup, WithoutCommandLineScriptTxtInTheCurrentDirectoryPlays) {
    sim::SetFocus(sim::AddWindow({.title = "Editor"}));
    EXPECT_EQ(Run("hi", ""), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(TypedText(Posts()), "hi");
}

TEST_F(Startup, RegistersTheClassAndCreatesOneHiddenScreenSizedWindow) {
    sim::SetScreenSize(800, 600);
    EXPECT_EQ(Run(""), 0);
    auto classes = sim::Classes();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "Korvel 1.");  // the first nine characters of "Korvel 1.3"
    EXPECT_EQ(classes[0].style, CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(classes[0].iconId, 3001);
    EXPECT_EQ(classes[0].proc, &shell::PlayerWindowProc);

    const auto& created = sim::CreatedWindows();
    ASSERT_EQ(created.size(), 1u);
    const sim::WindowInfo& w = created[0];
    EXPECT_EQ(w.className, "Korvel 1.");
    EXPECT_EQ(w.title, std::string(KV_STR_CONTACT).substr(0, TITLE_SIZE - 1));
    EXPECT_EQ(w.style, WS_OVERLAPPEDWINDOW_MAXIMIZE);
    EXPECT_EQ(w.rect.left, 0);
    EXPECT_EQ(w.rect.top, 0);
    EXPECT_EQ(w.rect.right, 800);
    EXPECT_EQ(w.rect.bottom, 600);
    EXPECT_FALSE(w.visible);
    for (const sim::Event& e : sim::Since(0, {sim::Kind::ShowWindow})) {
        EXPECT_EQ(e.window, w.handle);
        EXPECT_EQ(e.value, SW_HIDE);
    }
    EXPECT_EQ(core::ThePlayer.shell.instance, 0x1000u);
}

TEST_F(Startup, ScreenAndDesignSizeComeFromTheDisplay) {
    sim::SetScreenSize(800, 600);
    EXPECT_EQ(Run(":M100|50\n"), 0);
    EXPECT_EQ(core::ThePlayer.shell.screenSize.width, 800);
    EXPECT_EQ(core::ThePlayer.shell.screenSize.height, 600);
    EXPECT_EQ(core::ThePlayer.desk.designSize.width, 800);
    EXPECT_EQ(core::ThePlayer.desk.designSize.height, 600);
    // Unscaled until a script sets a design size: script (x, y) is pixel (x, y).
    auto moves = sim::Since(0, {sim::Kind::CursorMove});
    ASSERT_EQ(moves.size(), 3u);  // parked, the move, put back
    EXPECT_EQ(moves[0].point.x, 799);
    EXPECT_EQ(moves[0].point.y, 599);
    EXPECT_EQ(moves[1].point.x, 100);
    EXPECT_EQ(moves[1].point.y, 50);
}

TEST_F(Startup, GlobalsStartWithTheirStartingValues) {
    EXPECT_EQ(Run(nullptr, "missing.txt"), 1);  // the error path changes none of them
    EXPECT_EQ(core::ThePlayer.shell.lock.inputLockAllowed, 1);
    EXPECT_EQ(core::ThePlayer.shell.lock.cursorHideAllowed, 1);
    EXPECT_EQ(core::ThePlayer.shell.lock.cursorClipOn, 0);
    EXPECT_EQ(core::ThePlayer.shell.lock.hookInstalled, 0);
    EXPECT_EQ(core::ThePlayer.desk.mouseOptions, MO_SCREEN | MO_WINDOW);
    EXPECT_EQ(core::ThePlayer.desk.cursorPos.x, 0);
    EXPECT_EQ(core::ThePlayer.desk.cursorPos.y, 0);
    EXPECT_EQ(core::ThePlayer.desk.apps.depth, 0);
    EXPECT_EQ(core::ThePlayer.settings.continueDelay, 0u);
    EXPECT_EQ(core::ThePlayer.settings.look3d, 1);
    EXPECT_EQ(core::ThePlayer.settings.minFontPoints, 8);
    EXPECT_EQ(core::ThePlayer.settings.ctlBlueValue, 18);
}

// Nothing can be shown without a class, but the failure is not reported as
// success: the exit code is 1.
TEST_F(Startup, ClassRegistrationFailureEndsAtOnceWithOne) {
    sim::FailRegisterClass(true);
    EXPECT_EQ(Run("abc"), 1);
    EXPECT_TRUE(sim::CreatedWindows().empty());
    EXPECT_TRUE(sim::Timers().empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Posts().empty());
}

// Implementer's choice: a failed CreateWindow or first SetTimer is reported
// and ends the run instead of leaving a player that waits for ever.
TEST_F(Startup, WindowCreationFailureIsReportedAndEnds) {
    sim::FailCreateWindow(true);
    Run("abc");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't create the player window");
    EXPECT_EQ(Boxes()[0].value, int(MB_ICONHAND));
    EXPECT_TRUE(sim::Timers().empty());
    EXPECT_TRUE(Posts().empty());
}

TEST_F(Startup, FirstStepTimerFailureIsReportedAndEnds) {
    sim::FailSetTimer(true);
    Run("abc");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't start the step timer");
    EXPECT_TRUE(sim::OwnWindows().empty());
    EXPECT_TRUE(Posts().empty());
}

TEST_F(Startup, StepTimerFailureDuringTheRunIsReportedAndTheRunEnds) {
    Hwnd editor = sim::AddWindow({.title = "Editor"});
    sim::SetFocus(editor);
    sim::SetReaction([](Hwnd, unsigned message, WParam, LParam) {
        if (message == WM_CHAR) sim::FailSetTimer(true);
    });
    EXPECT_EQ(Run("ab"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't start the step timer");
    EXPECT_EQ(TypedText(Posts()), "a");
    EXPECT_TRUE(sim::OwnWindows().empty());
}

// A quit met by a pump inside a step (the finish of a launch that timed out
// runs inside the launch's wait) is handed on to the main loop, which would
// otherwise wait for ever.
TEST_F(Startup, PumpHandsAQuitOnToTheMainLoop) {
    SysPostQuitMessage(3);
    core::PumpMessages();
    EXPECT_TRUE(sim::QuitPosted());
    SysMsg msg{};
    EXPECT_EQ(SysGetMessage(&msg), 0);
    EXPECT_EQ(msg.wParam, 3u);
}

// Implementer's choice: the message is cut to the 255 characters of
// shell.errorText; a script name longer than 259 characters is refused.
TEST_F(Startup, LongScriptNamesGiveMessagesCutToErrorText) {
    const std::string longest(SCRIPT_NAME_SIZE - 1, 'n');
    EXPECT_EQ(Run(nullptr, longest), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, ("Can't open script: " + longest).substr(0, ERROR_TEXT_SIZE - 1));

    sim::Reset();
    EXPECT_EQ(Run(nullptr, std::string(300, 'n') + " other"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text.size(), std::size_t(ERROR_TEXT_SIZE - 1));
    EXPECT_EQ(Boxes()[0].text.rfind("Script name too long: nnn", 0), 0u) << Boxes()[0].text;
}

}  // namespace
}  // namespace kvtest

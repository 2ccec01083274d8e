// What a whole run tells the world outside the desktop: the exit code, the
// usage asked for with "/?" or "--help", the error on the standard error
// stream, and the trace that KORVEL_TRACE asks for.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/trace_events.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

class Runs : public RunTest {};

TEST_F(Runs, ExitCodeIsOneAfterAnErrorAndZeroAtTheEndOfTheScript) {
    static const struct {
        const char* script;
        int exitCode;
    } cases[] = {
        {"ab", 0},
        {"", 0},
        {":GNowhere", 1},
        {":(nosuchprog.exe", 1},
        {"ab\n:<No Such Window", 1},
    };
    for (const auto& c : cases) {
        sim::Reset();
        EXPECT_EQ(Run(c.script), c.exitCode) << c.script;
    }
}

TEST_F(Runs, HelpShowsTheUsageAndPlaysNothing) {
    for (const char* commandLine : {"/?", "  --help", "/? more.txt"}) {
        sim::Reset();
        EXPECT_EQ(Run("ab", commandLine), 0) << commandLine;
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << commandLine;
        EXPECT_EQ(boxes[0].text.rfind("Usage: korvel.exe [SCRIPT]", 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("1 after an error"), std::string::npos);
        EXPECT_EQ(boxes[0].value, static_cast<int>(MB_OK | MB_ICONINFORMATION));
        EXPECT_TRUE(sim::CreatedWindows().empty()) << "nothing plays";
    }
    // Only the whole word asks for help.
    sim::Reset();
    Run(nullptr, "/?x");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't open script: /?x");
}

TEST_F(Runs, QuotedScriptNameMayHoldBlanks) {
    static const struct {
        const char* commandLine;
        const char* message;
    } cases[] = {
        {"\"my script.txt\" more", "Can't open script: my script.txt"},
        {"  \"no closing quote.txt", "Can't open script: no closing quote.txt"},
        {"my script.txt", "Can't open script: my"},  // unquoted: the first word
    };
    for (const auto& c : cases) {
        sim::Reset();
        Run(nullptr, c.commandLine);
        ASSERT_EQ(Boxes().size(), 1u) << c.commandLine;
        EXPECT_EQ(Boxes()[0].text, c.message);
    }
    sim::Reset();
    sim::SetFocus(sim::AddWindow({.title = "Editor"}));
    WriteScript("hi", "my script.txt");
    EXPECT_EQ(Run(nullptr, "\"my script.txt\""), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(TypedText(Posts()), "hi");
}

TEST_F(Runs, ErrorGoesToStandardErrorBeforeTheBox) {
    Run("ab\n:GNowhere");
    const auto events = sim::Since(0, {sim::Kind::StdErr, sim::Kind::MessageBox});
    std::string written;
    std::size_t box = events.size();
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == sim::Kind::StdErr) {
            EXPECT_LT(i, box) << "written after the box";
            written += events[i].text;
        } else if (box == events.size()) {
            box = i;
        }
    }
    EXPECT_EQ(written, "korvel: script.txt:2: Can't find label: <:LNowhere>\n");
    sim::Reset();
    Run("ab");
    EXPECT_TRUE(sim::Since(0, {sim::Kind::StdErr}).empty()) << "a good run writes nothing";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Runs, TraceNamesEachLineThatPlaysTheErrorAndTheEnd) {
    const auto trace = folder / "trace.txt";
    ::setenv("KORVEL_TRACE", trace.string().c_str(), 1);
    // Comment and empty lines are passed over; the go-to comes back to line 3.
    Run("// comment\n\n:LAgain\nab\n:$1x\n:GMissing\n");
    ::unsetenv("KORVEL_TRACE");
    EXPECT_EQ(ReadFile(trace),
              "start script.txt\nline 3\nline 4\nchar 97\nchar 98\nline 5\nline 6\n"
              "error Can't find label: <:LMissing>\nend 1\n");

    sim::Reset();
    ::setenv("KORVEL_TRACE", trace.string().c_str(), 1);
    Run(":GOn\nskipped\n:LOn\nlast");
    ::unsetenv("KORVEL_TRACE");
    EXPECT_EQ(ReadFile(trace), "start script.txt\nline 1\nline 4\nchar 108\nchar 97\nchar 115\nchar 116\nend 0\n");
}

// Each character typed is a "char CODE" line, CODE its Unicode scalar value:
// a blank, a capital typed with Shift, a character an escape types, one
// beyond the BMP of a UTF-8 script and an 8-bit script's Windows-1252 byte;
// keys a viewer names (Enter, Ctrl+S) and held modifiers are no characters.
TEST_F(Runs, TraceNamesEachCharacterTyped) {
    const auto trace = folder / "trace.txt";
    auto chars = [&](const std::string& script) {
        sim::Reset();
        sim::SetFocus(sim::AddWindow({.title = "Editor"}));
        ::setenv("KORVEL_TRACE", trace.string().c_str(), 1);
        Run(script.c_str());
        ::unsetenv("KORVEL_TRACE");
        std::string found;
        std::istringstream lines(ReadFile(trace));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("char ", 0) == 0) found += line.substr(5, line.find(' ', 5) - 5) + " ";
        return found;
    };
    EXPECT_EQ(chars("a #b]]!%s]!\n"), "97 32 66 93 33 ");
    EXPECT_EQ(chars("\xC3\xBC\xF0\x9F\x98\x80\n"), "252 128512 ");
    EXPECT_EQ(chars("\x80\xE9\n"), "8364 233 ");
}

// The focus as the failure found it comes before the error, for the
// snapshot taken while the message box (which takes the focus) is up; with
// no focus there is no such line (the test above).
TEST_F(Runs, TraceNamesTheFocusAtAnError) {
    const auto trace = folder / "trace.txt";
    ::setenv("KORVEL_TRACE", trace.string().c_str(), 1);
    const Hwnd editor = sim::AddWindow({.title = "Editor"});
    sim::SetFocus(editor);
    Run("ab\n:GMissing\n");
    ::unsetenv("KORVEL_TRACE");
    EXPECT_EQ(ReadFile(trace), "start script.txt\nline 1\nchar 97 on SimWindow 0 0 0 200 100 Editor\n"
                               "char 98 on SimWindow 0 0 0 200 100 Editor\nline 2\nfocus " + std::to_string(editor) +
                                   "\nerror Can't find label: <:LMissing>\nend 1\n");
}

TEST_F(Runs, MultiLineMessageIsOneTraceLine) {
    const auto trace = folder / "trace.txt";
    ::setenv("KORVEL_TRACE", trace.string().c_str(), 1);
    sim::SetFocus(sim::AddWindow({.title = "Editor"}));
    sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor"});
    Run(":(editor\n");
    ::unsetenv("KORVEL_TRACE");
    const std::string text = ReadFile(trace);
    EXPECT_NE(text.find("\nerror Command line is <editor> but application found is <C:\\APPS\\OTHER.EXE>"
                        "\\n make sure the command name includes extension!\nend 1\n"),
              std::string::npos)
        << text;
}

// The fields that name a control: blanks of the class written as "_", the
// text the rest of the line (its line breaks as "\n" once written), and
// no blank left behind for an empty text.
TEST_F(Runs, ControlFieldsKeepTheirLineAndTheirOrder) {
    char on[256];
    core::TraceOnControl(on, sizeof on, "Rich Edit 20W", 1001, SysRect{10, 20, 300, 40}, "two words\nand a line");
    EXPECT_STREQ(on, " on Rich_Edit_20W 1001 10 20 300 40 two words\nand a line");
    core::TraceOnControl(on, sizeof on, "Button", 0, SysRect{-5, 0, 5, 9}, "");
    EXPECT_STREQ(on, " on Button 0 -5 0 5 9");

    const auto trace = folder / "trace.txt";
    ::setenv("KORVEL_TRACE", trace.string().c_str(), 1);
    core::TraceOpen(core::ThePlayer.shell);
    core::TraceOnControl(on, sizeof on, "Edit", 15, SysRect{1, 2, 3, 4}, "a\nb");
    core::TraceKeyEvent(core::ThePlayer.shell, 13, "-", " 5 6 7 8", on);
    core::TraceCharEvent(core::ThePlayer.shell, 0x1F600, on);
    core::TraceClickEvent(core::ThePlayer.shell, 'L', true, 40, 50, "");
    core::TraceClose(core::ThePlayer.shell);
    ::unsetenv("KORVEL_TRACE");
    EXPECT_EQ(ReadFile(trace), "key 13 - 5 6 7 8 on Edit 15 1 2 3 4 a\\nb\nchar 128512 on Edit 15 1 2 3 4 a\\nb\n"
                               "click L double 40 50\n");
}

}  // namespace
}  // namespace kvtest

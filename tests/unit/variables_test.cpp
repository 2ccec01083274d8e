// Variables as the viewer and the script fill them: a form field's text is
// typed as written wherever the script uses it, a script's own ":$" text is
// read as script, and a variable that comes back inside its own text ends
// the run with an error instead of expanding for ever.
#include <cstring>
#include <string>

#include "resources/korvel.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

class Variables : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        editor = sim::AddWindow({.title = "Editor", .className = "Edit", .module = "C:\\APPS\\EDITOR.EXE"});
        sim::SetFocus(editor);
        sim::RegisterProgram({.module = "C:\\WINDOWS\\WINEMINE.EXE", .title = "WineMine"});
    }
    // Runs the script with a viewer who types `value` into field 1 of every
    // form and presses Continue.
    int RunFilled(const std::string& script, const std::string& value) {
        sim::SetViewer([value](Hwnd panel) {
            return sim::TypeInto(panel, IDC_FIELD_BASE + 1, value) && sim::Click(panel, IDC_CONTINUE);
        });
        return Run(script.c_str());
    }
    std::string Typed() const { return TypedText(Posts()); }
    // The characters that reached the editor, one WM_CHAR or blank each.
    std::string Characters() const {
        std::string text;
        for (const sim::Event& e : Posts()) {
            if (e.window != editor) continue;
            if (e.message == WM_CHAR) text += static_cast<char>(e.wParam);
            if (e.message == WM_KEYDOWN) text += e.wParam == VK_SPACE ? std::string(" ") : "<key>";
            if (e.message == WM_SYSKEYDOWN) text += "<syskey>";
        }
        return text;
    }

    Hwnd editor = 0;
};

// Whatever a field holds reaches the focused window character for
// character: every command, escape, prefix, variable and colon in it is
// text, and the script's own text around the variable keeps its meaning.
TEST_F(Variables, FormFieldTextIsTypedAsWrittenWhereverTheScriptUsesIt) {
    static const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"launch", ":(winemine.exe"},
        {"go_to_and_enter", "a]!%s$1:GNowhere"},
        {"prefixes", "#a%b@c"},
        {"escapes", "]!]~]\\]Z]]"},
        {"own_and_other_variables", "$1$2$0"},
        {"colons_and_set_variable", ":$2oops:T:"},
        {"comment_at_the_start", "//not a comment"},
        {"panel_command", ":#"},
        {"prefix_and_escape_at_the_end", "x#"},
        {"dollar_alone", "$"},
        {"blanks", " a b "},
    };
    for (const auto& c : cases) {
        sim::Reset();
        SetUp();
        EXPECT_EQ(RunFilled(":$2two\n:%\n1Value\n%\n<$1>$2\n", c.value), 0) << c.name;
        EXPECT_EQ(Characters(), std::string("<") + c.value + ">two") << c.name;
        EXPECT_TRUE(sim::StartedPrograms().empty()) << c.name;
        EXPECT_TRUE(Boxes().empty()) << c.name;
        EXPECT_STREQ(core::ThePlayer.reader.variables[2], "two") << c.name;
        EXPECT_FALSE(sim::KeyDown(VK_SHIFT) || sim::KeyDown(VK_CONTROL) || sim::KeyDown(VK_MENU)) << c.name;
    }
}

// The same field typed twice, and the same text set by the script: only the
// viewer's copy is data.  A field the viewer leaves as the script filled it
// is the viewer's text too, as it stands in the field.
TEST_F(Variables, ScriptsOwnVariableKeepsItsMeaningBesideTheViewers) {
    EXPECT_EQ(RunFilled(":$1%a]!\n$1|\n:%\n1Value\n%\n$1$1|:$1#b\n$1\n", "#x"), 0);
    EXPECT_EQ(Typed(), "<11><41><0D>|#x#x|<10><42>");

    sim::Reset();
    SetUp();
    sim::SetViewer([](Hwnd panel) { return sim::Click(panel, IDC_CONTINUE); });
    EXPECT_EQ(Run(":$1]!\n:%\n1Value\n%\n$1\n"), 0);
    EXPECT_EQ(Typed(), "]!");
}

// A script's own variable may run commands: ":(" launches from it.
TEST_F(Variables, ScriptsOwnVariableRunsItsCommands) {
    sim::Reset();  // no window in front to be taken for the launched one
    sim::RegisterProgram({.module = "C:\\WINDOWS\\WINEMINE.EXE", .title = "WineMine"});
    EXPECT_EQ(Run(":$1:(winemine.exe\n$1\n"), 0) << (Boxes().empty() ? "" : Boxes()[0].text);
    ASSERT_EQ(sim::StartedPrograms().size(), 1u);
    EXPECT_EQ(sim::StartedPrograms()[0].commandLine, "winemine.exe");
}

// A variable that the line holds again while its own text is still unread
// would expand for ever; the run ends at once with an error naming the
// variable and the script's line.  Expanding the same variable one after
// the other, or one inside another, is no such case.
TEST_F(Variables, SelfFeedingExpansionEndsWithAnErrorNamingTheLine) {
    static const struct {
        const char* name;
        const char* script;
        const char* message;  // empty: plays to its end
        const char* typed;
    } cases[] = {
        {"itself_at_the_end", ":$1a$1\n\n$1\n", "The variable $1 expands into itself without end on line 3", "a"},
        {"itself_in_the_middle", ":$1a]!%s$1:GNowhere\n$1\n", "The variable $1 expands into itself without end on line 2",
         "a<0D><11><53>"},
        {"itself_alone", ":$1$1\nx$1\n", "The variable $1 expands into itself without end on line 2", "x"},
        {"two_in_a_circle", ":$1a$2\n:$2b$1\n$1\n", "The variable $1 expands into itself without end on line 3", "ab"},
        {"behind_a_command", ":$1:~5$1\n$1\n", "The variable $1 expands into itself without end on line 2", ""},
        {"after_a_go_to", ":$3c$3\n:GL\n:LL\n$3\n", "The variable $3 expands into itself without end on line 4", "c"},
        {"one_after_the_other", ":$1a\n$1$1$1\n", "", "aaa"},
        {"nested_twice", ":$1x\n:$2$1$1\n:$3$2-$2\n$3.\n", "", "xx-xx."},
        {"dollar_at_its_end_digit_behind", ":$1a$\n:$2q\n$12\n", "", "aq"},
        {"set_again_inside_itself", ":$1b:$1c\n$1$1\n", "", "b"},
    };
    for (const auto& c : cases) {
        sim::Reset();
        SetUp();
        const bool fails = *c.message != '\0';
        EXPECT_EQ(Run(c.script), fails ? 1 : 0) << c.name;
        const auto boxes = Boxes();
        if (fails) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, c.message) << c.name;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.name;
        }
        EXPECT_EQ(Typed(), c.typed) << c.name;
    }
}

}  // namespace
}  // namespace kvtest

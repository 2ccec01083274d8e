// The script reader and keystroke typing: what each kind of script text
// posts to the focused window, in which order, with which pumps and key
// states, and on which step.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

// ---- the typing's cases (tests/typing.cases, which the end-to-end tests read too) ----------

struct TypingCase {
    std::string name;
    std::string script;
    std::vector<Row> expected;
    std::string where;  // FILE:LINE of the case
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.where << ": " << c.name; }

// The script between double quotes, its escapes read.
std::string Unquoted(const std::string& text) {
    std::string out;
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return "(not in double quotes)";
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != '\\' || i + 2 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    return out;
}

// One item of a step: a posted message "KIND CODE LPARAM", "down CODE",
// "up CODE" or "pump"; false when it is none of them.
bool ReadItem(const std::string& text, std::vector<Row>* rows) {
    static const std::map<std::string, unsigned> kinds = {{"char", WM_CHAR},       {"keydown", WM_KEYDOWN},
                                                         {"keyup", WM_KEYUP},     {"syskeydown", WM_SYSKEYDOWN},
                                                         {"syskeyup", WM_SYSKEYUP}};
    std::istringstream in(text);
    std::string word, code, lParam, rest;
    in >> word >> code >> lParam >> rest;
    if (word == "pump" && code.empty()) {
        rows->push_back(Pump());
    } else if ((word == "down" || word == "up") && !code.empty() && lParam.empty()) {
        const unsigned vk = static_cast<unsigned>(std::stoul(code, nullptr, 16));
        rows->push_back(word == "down" ? KeyDown(vk) : KeyUp(vk));
    } else if (kinds.count(word) && !lParam.empty() && rest.empty()) {
        rows->push_back(Post(kinds.at(word), std::stoull(code, nullptr, 16),
                             static_cast<std::uint32_t>(std::stoul(lParam, nullptr, 16))));
    } else {
        return false;
    }
    return true;
}

std::vector<TypingCase> TypingCases() {
    const std::string path = KORVEL_SOURCE_DIR "/tests/typing.cases";
    std::ifstream in(path);
    std::vector<TypingCase> cases;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = "typing.cases:" + std::to_string(number);
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (line.empty() || line[0] == '#' || word == "unit-only") continue;
        if (word == "case") {
            cases.push_back({rest, "", {}, where});
        } else if (cases.empty()) {
            ADD_FAILURE() << where << ": a line outside a case";
        } else if (word == "script") {
            cases.back().script = Unquoted(rest);
        } else if (word == "step") {
            std::string items = rest;
            while (!items.empty()) {
                const std::size_t comma = items.find(", ");
                if (!ReadItem(items.substr(0, comma), &cases.back().expected))
                    ADD_FAILURE() << where << ": no such item in " << rest;
                items = comma == std::string::npos ? "" : items.substr(comma + 2);
            }
            cases.back().expected.push_back(StepEnd());
        } else {
            ADD_FAILURE() << where << ": no such line: " << line;
        }
    }
    EXPECT_GE(cases.size(), 30u) << path;
    return cases;
}

class Typing : public StepTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, PostsTheExpectedSequence) {
    Open(GetParam().script);
    StepToEnd();
    EXPECT_TRUE(SameEvents(Events(), GetParam().expected, Targets()));
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
    for (int vk = 0; vk < 256; ++vk) EXPECT_FALSE(sim::KeyDown(vk)) << "key " << vk << " left down";
}

INSTANTIATE_TEST_SUITE_P(Reader, Typing, ::testing::ValuesIn(TypingCases()), [](const auto& info) {
    std::string name = std::to_string(info.index) + "_";
    for (char c : info.param.name) {
        if (name.size() > 60) break;
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// ---- posting ahead -----------------------------------------------------------------

// Each item's word to the desktop, in order: "+" when its posts may go
// ahead of the target, "-" for a full wait first and after (the end of the
// script gives the last "-").
std::string AheadWords() {
    std::string words;
    for (const sim::Event& e : sim::Since(0, {sim::Kind::PostAhead})) words += e.value ? '+' : '-';
    return words;
}

TEST_F(StepTest, OnlyPlainCharactersAfterTypingIntoTheSameWindowGoAhead) {
    static const struct {
        const char* script;
        const char* words;
    } cases[] = {
        {"abc", "-++-"},            // the first of a run waits
        {"ab\ncd", "-+++-"},      // a run goes on across lines
        {"a b", "--+-"},           // the blank is a translated key; after it the run goes on
        {"ab:=5cd", "-+--+-"},     // the first character after a command waits
        {"a#bc", "----"},          // a prefix changes the key state
        {"a]!b", "----"},          // Enter may move the focus or open something
        {"a]~b", "----"},          // so may Tab
        {"a\tb", "----"},         // a control character is no plain character
        {"a]#b", "-++-"},          // an escape that types itself posts a character
        {"a\xE9" "b", "-++-"},     // a character of the code page
        {"a$0b", "-+-"},           // an empty variable costs a step but posts nothing
    };
    for (const auto& c : cases) {
        sim::Reset();
        sim::SetFocus(editor = sim::AddWindow({.title = "Editor"}));
        Open(c.script);
        StepToEnd();
        EXPECT_EQ(AheadWords(), c.words) << "script " << c.script;
    }
}

// A character into another window than the run's, or into a dialog's
// control, waits in full.
TEST_F(StepTest, AnotherWindowOrADialogStopsGoingAhead) {
    sim::SetReaction([this](Hwnd window, unsigned message, WParam wParam, LParam) {
        if (window == editor && message == WM_CHAR && wParam == 'b') sim::SetFocus(other);
    });
    Open("abcd");
    StepToEnd();
    EXPECT_EQ(AheadWords(), "-+-+-");
    EXPECT_EQ(Typed(), "abcd");

    sim::Reset();
    const Hwnd dialog = sim::AddWindow({.title = "Find", .className = "#32770"});
    sim::SetFocus(editor = sim::AddWindow({.title = "", .className = "Edit", .parent = dialog}));
    Open("abc");
    StepToEnd();
    EXPECT_EQ(AheadWords(), "----");
}

// ---- the escape table ------------------------------------------------------------------

class Escapes : public StepTest {};

TEST_F(Escapes, NameTheirKeysAndUnknownOnesGiveKeyCodeZero) {
    static const struct {
        char character;
        unsigned code;
    } cases[] = {
        {'!', VK_RETURN}, {'\\', VK_BACK}, {'Z', VK_ESCAPE}, {'-', VK_PRIOR}, {'+', VK_NEXT},
        {'E', VK_END},    {'H', VK_HOME},  {'<', VK_LEFT},   {'^', VK_UP},    {'>', VK_RIGHT},
        {'|', VK_DOWN},   {'I', VK_INSERT}, {'D', VK_DELETE}, {'1', VK_F1},   {'5', 0x74},
        {'9', 0x78},      {'0', VK_F10},   {'S', VK_SHIFT},  {'C', VK_CONTROL}, {'A', VK_MENU},
        {'L', VK_LBUTTON}, {'R', VK_RBUTTON}, {'M', VK_MBUTTON},
        {'Q', 0}, {'x', 0}, {'e', 0}, {' ', 0}, {'\x7F', 0}, {'&', 0},
    };
    for (const auto& c : cases) {
        sim::Reset();
        sim::SetFocus(editor = sim::AddWindow({.title = "Editor"}));
        Open(std::string("]") + c.character);
        StepToEnd();
        const Row expected[] = {Post(WM_KEYDOWN, c.code, 0x02000001), Post(WM_KEYUP, c.code, 0xC2000001)};
        EXPECT_TRUE(SameEvents(Events({sim::Kind::Post}), expected, Targets())) << "escape ]" << c.character;
    }
}

// ---- focus, variables, long lines --------------------------------------------------------

// The Tab's down is handled before its up is posted; the up goes to the
// window that has the focus by then.
TEST_F(StepTest, TabKeyUpGoesToTheWindowThatHasTheFocusAfterTheDown) {
    sim::SetReaction([this](Hwnd window, unsigned message, WParam wParam, LParam) {
        if (window == editor && message == WM_KEYDOWN && wParam == VK_TAB) sim::SetFocus(other);
    });
    Open("]~a");
    StepToEnd();
    static const Row expected[] = {
        Post(WM_KEYDOWN, VK_TAB, 0x02000001, 0), Pump(),
        Post(WM_KEYUP, VK_TAB, 0xC2000001, 1),   Pump(), StepEnd(),
        Post(WM_CHAR, 'a', 0xC21E0001, 1),       Pump(), StepEnd(),
    };
    EXPECT_TRUE(SameEvents(Events(), expected, Targets()));
}

TEST_F(StepTest, VariableReplacesTheLineFromItsDollarOn) {
    std::strcpy(core::ThePlayer.reader.variables[1], "xy");
    Open("a$1b");
    Step();
    Step();
    // What stood before the "$" is gone; the expansion itself posts nothing.
    EXPECT_STREQ(core::ThePlayer.reader.line.text, "xyb");
    EXPECT_EQ(core::ThePlayer.reader.line.readPos, 0);
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, 3);
    StepToEnd();
    static const Row expected[] = {
        Post(WM_CHAR, 'a', 0xC21E0001), Pump(), StepEnd(),
        StepEnd(),
        Post(WM_CHAR, 'x', 0xC22D0001), Pump(), StepEnd(),
        Post(WM_CHAR, 'y', 0xC2150001), Pump(), StepEnd(),
        Post(WM_CHAR, 'b', 0xC2300001), Pump(), StepEnd(),
    };
    EXPECT_TRUE(SameEvents(Events(), expected, Targets()));
}

TEST_F(StepTest, VariableTextIsReadAsScriptTextButNeverAsAComment) {
    std::strcpy(core::ThePlayer.reader.variables[2], "//#a:T");
    std::strcpy(core::ThePlayer.reader.variables[3], "");
    Open("$3$2x");
    StepToEnd();
    EXPECT_EQ(Typed(), "//<10><41>x");
    EXPECT_FALSE(sim::KeyDown(VK_SHIFT));
}

TEST_F(StepTest, EscapedDollarBeforeADigitIsTypedNotExpanded) {
    std::strcpy(core::ThePlayer.reader.variables[1], "zzz");
    Open("]$1");
    StepToEnd();
    EXPECT_EQ(Typed(), "$1");
}

// Implementer's choice: an expansion longer than a line keeps the whole
// variable and cuts the rest of the line at 255 characters.
TEST_F(StepTest, LongExpansionKeepsTheVariableAndCutsTheRest) {
    Open(":$1" + std::string(200, 'v') + "\n$1" + std::string(100, 'r') + "\nq\n");
    StepToEnd();
    EXPECT_EQ(Typed(), std::string(200, 'v') + std::string(55, 'r') + "q");
}

TEST_F(StepTest, LongLineIsReadInPiecesOf255) {
    Open(std::string(255, 'a') + std::string(45, 'b') + "\nc");
    Step();
    EXPECT_EQ(std::strlen(core::ThePlayer.reader.line.text), 255u);
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, 254);
    StepToEnd();
    EXPECT_EQ(Typed(), std::string(255, 'a') + std::string(45, 'b') + "c");
}

TEST_F(StepTest, EachPieceOfALongLineIsTestedForAComment) {
    Open(std::string(255, 'a') + "//" + std::string(43, 'b') + "\nc");
    int steps = StepToEnd();
    EXPECT_EQ(Typed(), std::string(255, 'a') + "c");
    EXPECT_EQ(steps, 255 + 1 + 1);  // the comment piece costs no step; one more meets the end
}

// Bytes an editor does not show.  A Ctrl+Z ends the script where it stands,
// as the text mode of the Windows C library reads a file, here as there; a
// NUL ends its line.
TEST_F(StepTest, CtrlZEndsTheScriptAndNulEndsItsLine) {
    using namespace std::string_literals;
    const struct {
        std::string script, typed;
    } cases[] = {
        {"ab\x1a" "cd\nef\n", "ab"},
        {"ab\n\x1a\ncd\n", "ab"},
        {"\x1a" "ab\n", ""},
        {"ab\0cd\nef\n"s, "abef"},
        {"ab\0cd\r\nef\r\n"s, "abef"},
        {"ab\0cd\x1a" "ef\ngh\n"s, "ab"},
        {std::string(254, 'a') + "\0"s + std::string(100, 'b') + "\nc", std::string(254, 'a') + "c"},
        {"\0\nab\n"s, "ab"},
        {"ab\r\x1a" "cd\n", "ab\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.script));
        Open(c.script);
        StepToEnd();
        EXPECT_EQ(Typed(), c.typed);
        EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
    }
}

// A go-to reads from the top again, up to the Ctrl+Z and never beyond it.
TEST_F(StepTest, GoToAfterACtrlZReadsFromTheTopAgain) {
    Open("a\n:LTop\nb\n:GTop\x1a" "c\n:LAfter\n");
    for (int i = 0; i < 8; ++i) Step();
    EXPECT_EQ(Typed(), "abbb");
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_NEXT);
    Open("a:GAfter\n\x1a\n:LAfter\nb\n");
    StepToEnd();
    EXPECT_EQ(Typed(), "a");
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_ERROR);
    EXPECT_STREQ(core::ThePlayer.shell.errorText, "Can't find label: <:LAfter>");
}

TEST_F(StepTest, EndOfScriptFinishesAndForgetsTheLaunchedApplications) {
    core::ThePlayer.desk.apps.appWindow[0] = other;
    core::ThePlayer.desk.apps.appWindow[9] = editor;
    core::ThePlayer.desk.apps.depth = 1;
    Open("");
    Step();
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
    EXPECT_EQ(core::ThePlayer.reader.open, 0);
    for (Hwnd app : core::ThePlayer.desk.apps.appWindow) EXPECT_EQ(app, 0u);
    EXPECT_TRUE(Events({sim::Kind::Post}).empty());
}

// ---- PostKeyMessage ------------------------------------------------------------------

TEST_F(StepTest, PostKeyMessageBuildsLParamFromKindAndScanCode) {
    static const struct {
        unsigned kind;
        unsigned scan;
        std::uint32_t lParam;
    } cases[] = {
        {WM_KEYDOWN, 0, 0x02000001},    {WM_KEYUP, 0, 0xC2000001},       {WM_CHAR, 0, 0xC2000001},
        {WM_SYSKEYDOWN, 0, 0x22000001}, {WM_SYSKEYUP, 0, 0xE2000001},    {WM_SYSCHAR, 0, 0xE2000001},
        {WM_KEYDOWN, 0x1E, 0x021E0001}, {WM_SYSKEYUP, 0x38, 0xE2380001}, {WM_CHAR, 0xFF, 0xC2FF0001},
    };
    mark = sim::LogSize();
    std::vector<Row> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(script::PostKeyMessage(core::ThePlayer.shell, editor, 0x141, c.kind, c.scan), 1);
        expected.push_back(Post(c.kind, 0x41, c.lParam));  // only the code's low byte is sent
    }
    EXPECT_TRUE(SameEvents(Events({sim::Kind::Post}), expected, Targets()));
}

}  // namespace
}  // namespace kvtest

// The script reader and keystroke typing: what each kind of script text
// posts to the focused window, in which order, with which pumps and key
// states, and on which step.
#include <cstring>
#include <string>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

// ---- expected sequences, one per behaviour ---------------------------------------

// Five letters on five steps, each one WM_CHAR with its scan code.
const Row kFiveLetters[] = {
    Post(WM_CHAR, 'a', 0xC21E0001), Pump(), StepEnd(),
    Post(WM_CHAR, 'b', 0xC2300001), Pump(), StepEnd(),
    Post(WM_CHAR, 'c', 0xC22E0001), Pump(), StepEnd(),
    Post(WM_CHAR, 'd', 0xC2200001), Pump(), StepEnd(),
    Post(WM_CHAR, 'e', 0xC2120001), Pump(), StepEnd(),
};

// A blank is a key-down and key-up of VK_SPACE, no WM_CHAR, no pump between.
const Row kBlank[] = {
    Post(WM_KEYDOWN, VK_SPACE, 0x02390001), Post(WM_KEYUP, VK_SPACE, 0xC2390001), Pump(), StepEnd(),
};

// Shift around the upper-case letter; every message carries the item's
// scan code, the one of "A".
const Row kShiftA[] = {
    Post(WM_KEYDOWN, VK_SHIFT, 0x021E0001), KeyDown(VK_SHIFT),
    Post(WM_KEYDOWN, 'A', 0x021E0001),      Pump(),
    Post(WM_KEYUP, 'A', 0xC21E0001),        Pump(),
    Post(WM_KEYUP, VK_SHIFT, 0xC21E0001),   KeyUp(VK_SHIFT),
    Pump(),                                 StepEnd(),
};

const Row kAltF[] = {
    Post(WM_SYSKEYDOWN, VK_MENU, 0x22210001), KeyDown(VK_MENU),
    Post(WM_SYSKEYDOWN, 'F', 0x22210001),     Pump(),
    Post(WM_SYSKEYUP, 'F', 0xE2210001),       Pump(),
    Post(WM_SYSKEYUP, VK_MENU, 0xE2210001),   KeyUp(VK_MENU),
    Pump(),                                   StepEnd(),
};

// Downs and ups both in the order Shift, Control, whatever the script's order.
const Row kControlShiftS[] = {
    Post(WM_KEYDOWN, VK_SHIFT, 0x021F0001),   KeyDown(VK_SHIFT),
    Post(WM_KEYDOWN, VK_CONTROL, 0x021F0001), KeyDown(VK_CONTROL),
    Post(WM_KEYDOWN, 'S', 0x021F0001),        Pump(),
    Post(WM_KEYUP, 'S', 0xC21F0001),          Pump(),
    Post(WM_KEYUP, VK_SHIFT, 0xC21F0001),     KeyUp(VK_SHIFT),
    Post(WM_KEYUP, VK_CONTROL, 0xC21F0001),   KeyUp(VK_CONTROL),
    Pump(),                                   StepEnd(),
};

// Alt with a blank: the blank's row wins, so plain key messages, not system ones.
const Row kAltBlank[] = {
    Post(WM_SYSKEYDOWN, VK_MENU, 0x22390001), KeyDown(VK_MENU),
    Post(WM_KEYDOWN, VK_SPACE, 0x02390001),   Pump(),
    Post(WM_KEYUP, VK_SPACE, 0xC2390001),     Pump(),
    Post(WM_SYSKEYUP, VK_MENU, 0xE2390001),   KeyUp(VK_MENU),
    Pump(),                                   StepEnd(),
};

// An escaped key without prefix has scan code 0 and no pump between down and up.
const Row kEnter[] = {
    Post(WM_KEYDOWN, VK_RETURN, 0x02000001), Post(WM_KEYUP, VK_RETURN, 0xC2000001), Pump(), StepEnd(),
};

const Row kTab[] = {
    Post(WM_KEYDOWN, VK_TAB, 0x02000001), Pump(), Post(WM_KEYUP, VK_TAB, 0xC2000001), Pump(), StepEnd(),
};

// With a prefix the escaped key takes the prefix's scan code.
const Row kShiftHome[] = {
    Post(WM_KEYDOWN, VK_SHIFT, 0x022A0001), KeyDown(VK_SHIFT),
    Post(WM_KEYDOWN, VK_HOME, 0x022A0001),  Pump(),
    Post(WM_KEYUP, VK_HOME, 0xC22A0001),    Pump(),
    Post(WM_KEYUP, VK_SHIFT, 0xC22A0001),   KeyUp(VK_SHIFT),
    Pump(),                                 StepEnd(),
};

// A prefix turns the lower-case letter after the escape into "E", VK_END.
const Row kShiftEscapedE[] = {
    Post(WM_KEYDOWN, VK_SHIFT, 0x022A0001), KeyDown(VK_SHIFT),
    Post(WM_KEYDOWN, VK_END, 0x022A0001),   Pump(),
    Post(WM_KEYUP, VK_END, 0xC22A0001),     Pump(),
    Post(WM_KEYUP, VK_SHIFT, 0xC22A0001),   KeyUp(VK_SHIFT),
    Pump(),                                 StepEnd(),
};

const Row kControlColonKey[] = {
    Post(WM_KEYDOWN, VK_CONTROL, 0x021D0001), KeyDown(VK_CONTROL),
    Post(WM_KEYDOWN, ':', 0x021D0001),        Pump(),
    Post(WM_KEYUP, ':', 0xC21D0001),          Pump(),
    Post(WM_KEYUP, VK_CONTROL, 0xC21D0001),   KeyUp(VK_CONTROL),
    Pump(),                                   StepEnd(),
};

// "@#]!": Alt written first, Shift last: the scan code is Shift's (the
// last prefix read), the downs go Shift then Alt, Shift decides the kind.
const Row kAltShiftEnter[] = {
    Post(WM_KEYDOWN, VK_SHIFT, 0x022A0001),  KeyDown(VK_SHIFT),
    Post(WM_SYSKEYDOWN, VK_MENU, 0x222A0001), KeyDown(VK_MENU),
    Post(WM_KEYDOWN, VK_RETURN, 0x022A0001), Pump(),
    Post(WM_KEYUP, VK_RETURN, 0xC22A0001),   Pump(),
    Post(WM_KEYUP, VK_SHIFT, 0xC22A0001),    KeyUp(VK_SHIFT),
    Post(WM_SYSKEYUP, VK_MENU, 0xE22A0001),  KeyUp(VK_MENU),
    Pump(),                                  StepEnd(),
};

const Row kEscapedCloseBracket[] = {Post(WM_CHAR, ']', 0xC2000001), Pump(), StepEnd()};
const Row kEscapedColon[] = {Post(WM_CHAR, ':', 0xC2000001), Pump(), StepEnd()};
const Row kEscapedDollar[] = {Post(WM_CHAR, '$', 0xC2000001), Pump(), StepEnd()};
const Row kEscapedHash[] = {Post(WM_CHAR, '#', 0xC2000001), Pump(), StepEnd()};

// A character no key makes is still typed, with scan code 0.
const Row kNoKeyCharacter[] = {Post(WM_CHAR, 0xE9, 0xC2000001), Pump(), StepEnd()};

// A prefix does not lend its scan code to a character no key makes.
const Row kShiftNoKeyCharacter[] = {
    Post(WM_KEYDOWN, VK_SHIFT, 0x02000001), KeyDown(VK_SHIFT),
    Post(WM_KEYDOWN, 0xE9, 0x02000001),     Pump(),
    Post(WM_KEYUP, 0xE9, 0xC2000001),       Pump(),
    Post(WM_KEYUP, VK_SHIFT, 0xC2000001),   KeyUp(VK_SHIFT),
    Pump(),                                 StepEnd(),
};

// The letter on one step, the command on the next, the rest after it.
const Row kLetterThenCommand[] = {
    Post(WM_CHAR, 'a', 0xC21E0001), Pump(), StepEnd(),
    StepEnd(),
    Post(WM_CHAR, 'b', 0xC2300001), Pump(), StepEnd(),
};

// Empty and comment lines cost no step of their own.
const Row kOnlyX[] = {Post(WM_CHAR, 'x', 0xC22D0001), Pump(), StepEnd()};

// "//" not at the very start is text.
const Row kBlankThenSlashes[] = {
    Post(WM_KEYDOWN, VK_SPACE, 0x02390001), Post(WM_KEYUP, VK_SPACE, 0xC2390001), Pump(), StepEnd(),
    Post(WM_CHAR, '/', 0xC2350001), Pump(), StepEnd(),
    Post(WM_CHAR, '/', 0xC2350001), Pump(), StepEnd(),
    Post(WM_CHAR, 'x', 0xC22D0001), Pump(), StepEnd(),
};

const Row kSingleSlash[] = {Post(WM_CHAR, '/', 0xC2350001), Pump(), StepEnd()};

// A line written with CR LF types its letters only.
const Row kAB[] = {
    Post(WM_CHAR, 'a', 0xC21E0001), Pump(), StepEnd(),
    Post(WM_CHAR, 'b', 0xC2300001), Pump(), StepEnd(),
};

// Implementer's choices: a "$" without digit is typed; a prefix at the end
// of a line posts nothing and costs its step.
const Row kDollarWithoutDigit[] = {
    Post(WM_CHAR, '$', 0xC2050001), Pump(), StepEnd(),
    Post(WM_CHAR, 'x', 0xC22D0001), Pump(), StepEnd(),
};
const Row kPrefixAtLineEnd[] = {Post(WM_CHAR, 'a', 0xC21E0001), Pump(), StepEnd(), StepEnd()};

struct TypingCase {
    const char* name;
    const char* script;
    std::span<const Row> expected;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

const TypingCase kTypingCases[] = {
    {"five letters", "abcde", kFiveLetters},
    {"blank", " ", kBlank},
    {"shift a", "#a", kShiftA},
    {"shift given twice", "##a", kShiftA},
    {"alt f", "@f", kAltF},
    {"control and shift s", "%#s", kControlShiftS},
    {"alt blank", "@ ", kAltBlank},
    {"enter", "]!", kEnter},
    {"tab", "]~", kTab},
    {"shift home", "#]$", kShiftHome},
    {"shift escaped e", "#]e", kShiftEscapedE},
    {"control colon key", "%]:", kControlColonKey},
    {"alt shift enter", "@#]!", kAltShiftEnter},
    {"escaped close bracket", "]]", kEscapedCloseBracket},
    {"escaped colon", "]:", kEscapedColon},
    {"escaped dollar", "]$", kEscapedDollar},
    {"escaped hash", "]#", kEscapedHash},
    {"character without key", "\xE9", kNoKeyCharacter},
    {"shift on a character without key", "#\xE9", kShiftNoKeyCharacter},
    {"letter then command", "a:Tb", kLetterThenCommand},
    {"comment line", "//skip:Tme\nx", kOnlyX},
    {"empty lines", "\n\n\nx\n", kOnlyX},
    {"blank before slashes", " //x", kBlankThenSlashes},
    {"single slash", "/", kSingleSlash},
    {"crlf line", "a\r\nb\r\n", kAB},
    {"dollar without digit", "$x", kDollarWithoutDigit},
    {"prefix at line end", "a#", kPrefixAtLineEnd},
};

class Typing : public StepTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, PostsTheExpectedSequence) {
    Open(GetParam().script);
    StepToEnd();
    EXPECT_TRUE(SameEvents(Events(), GetParam().expected, Targets()));
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
    for (int vk = 0; vk < 256; ++vk) EXPECT_FALSE(sim::KeyDown(vk)) << "key " << vk << " left down";
}

INSTANTIATE_TEST_SUITE_P(Reader, Typing, ::testing::ValuesIn(kTypingCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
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
        EXPECT_EQ(PostKeyMessage(editor, 0x141, c.kind, c.scan), 1);
        expected.push_back(Post(c.kind, 0x41, c.lParam));  // only the code's low byte is sent
    }
    EXPECT_TRUE(SameEvents(Events({sim::Kind::Post}), expected, Targets()));
}

}  // namespace
}  // namespace kvtest

// The command interpreter: how each command consumes its line, the number
// parser, panel requests, labels, variables, the directory, the input lock
// and cursor commands and key states.
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "script/panel_templates.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

// A test name from a command: its symbols spelt out, so that ":#" and ":*"
// stay apart.
std::string TestName(const char* text) {
    std::string name;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '#': name += "text"; break;
            case '*': name += "menu"; break;
            case '%': name += "form"; break;
            default: name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
    }
    return name;
}

// ---- consumption ---------------------------------------------------------------------

long StepInterval() { return core::ThePlayer.settings.stepInterval; }
long ContinueDelay() { return static_cast<long>(core::ThePlayer.settings.continueDelay); }
long Look3d() { return core::ThePlayer.settings.look3d; }
long StopMode() { return core::ThePlayer.settings.stopButtonMode; }
long ContinueMode() { return core::ThePlayer.settings.continueButtonMode; }
long MinFont() { return core::ThePlayer.settings.minFontPoints; }
long CtlColor() { return core::ThePlayer.settings.ctlColorValue; }
long CtlBlue() { return core::ThePlayer.settings.ctlBlueValue; }
long InputAllowed() { return core::ThePlayer.shell.lock.inputLockAllowed; }
long DesignWidth() { return core::ThePlayer.desk.designSize.width; }
long Options() { return core::ThePlayer.desk.mouseOptions; }
long Nothing() { return 0; }

struct ConsumptionCase {
    const char* name;
    const char* script;
    const char* typed;  // what the following steps type
    long (*setting)();
    long value;
};

void PrintTo(const ConsumptionCase& c, std::ostream* os) { *os << c.name; }

const ConsumptionCase kConsumption[] = {
    {"counted", ":=250abc", "abc", StepInterval, 250},
    {"blank before the number", ":= 250", " 250", StepInterval, 250},
    {"no number", ":=x", "x", StepInterval, 0},
    {"delay in seconds", ":+5abc", "abc", ContinueDelay, 5000},
    {"delay off", ":+0", "", ContinueDelay, 0},
    {"delay past 65 s is kept whole", ":+70", "", ContinueDelay, 70000},  // implementer's choice
    {"T only costs a step", ":T", "", Nothing, 0},
    {"T then text", ":Ttext", "text", Nothing, 0},
    {"no command", ":Z1", "Z1", Nothing, 0},
    {"colon at the end of a line", "ab:\nc", "abc", Nothing, 0},
    {"label drops its line", ":Lname x\ny", "y", Nothing, 0},
    {"R0", ":R0abc\nx", "x", Look3d, 0},
    {"R other than 0", ":R0\n:Rx\ny", "y", Look3d, 1},
    {"X digit", ":X1abc\nx", "x", StopMode, 1},
    {"X any character", ":X7", "", StopMode, 7},
    {"Y digit", ":Y0\nx", "x", ContinueMode, 0},
    {"F first number only", ":F12|3xyz\nq", "q", MinFont, 12},
    {"f", ":f5 z\nq", "q", CtlColor, 5},
    {"b", ":b40", "", CtlBlue, 40},
    {"I fixed width", ":I10ab", "ab", InputAllowed, 1},
    {"I1 at the end of a line", ":I1\nx", "x", InputAllowed, 1},
    {"K fixed width", ":KS0x", "x", Nothing, 0},
    {"close top letter only", ":)x", "x", Nothing, 0},
    {"S counted", ":S640|480z", "z", DesignWidth, 640},
    {"O letter no position takes", ":OX", "X", Options, MO_SCREEN | MO_WINDOW},
    {"variable drops its line", ":$1abc\nx", "x", Nothing, 0},
    {"directory drops its line", ":DC:\\NOPE\nx", "x", Nothing, 0},
};

class Consumption : public StepTest, public ::testing::WithParamInterface<ConsumptionCase> {};

TEST_P(Consumption, LeavesTheRestOfTheLineForTheNextSteps) {
    Open(GetParam().script);
    StepToEnd();
    EXPECT_EQ(Typed(), GetParam().typed);
    EXPECT_EQ(GetParam().setting(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Commands, Consumption, ::testing::ValuesIn(kConsumption),
                         [](const auto& info) { return TestName(info.param.name); });

TEST_F(StepTest, FixedWidthCommandsCanDriveRemainingBelowZero) {
    Open("x:P\n:I1\nq");
    Step();
    Step();
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, -1);  // ":P" as the last two characters
    Step();
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, -1);  // ":I1" wants three behind the colon
    StepToEnd();
    EXPECT_EQ(Typed(), "xq");
}

// ---- ParseNumberList ---------------------------------------------------------------------

TEST(ParseNumberList, ValuesAndConsumedLength) {
    static const struct {
        const char* text;
        std::int16_t first, second, third;
        int consumed;
    } cases[] = {
        {"", 0, 0, 1, 0},
        {"250abc", 250, 0, 1, 3},
        {" 250", 250, 0, 1, 0},       // the value skips blanks, the length does not
        {"-5|2", -5, 2, 1, 0},        // nor signs
        {"12|3", 12, 3, 1, 4},
        {"1|2|3x", 1, 2, 3, 5},
        {"1|2|3|4", 1, 2, 3, 7},
        {"x|5", 0, 5, 1, 0},          // a bar anywhere counts
        {"7 and |9 or |4", 7, 9, 4, 1},
        {"||", 0, 0, 0, 2},
        {"|", 0, 0, 1, 1},
        {"70000", 4464, 0, 1, 5},     // the low 16 bits
        {"65535|32768", -1, -32768, 1, 11},
    };
    for (const auto& c : cases) {
        std::int16_t first = 99, second = 99, third = 99;
        EXPECT_EQ(script::ParseNumberList(c.text, &first, &second, &third), c.consumed) << '"' << c.text << '"';
        EXPECT_EQ(first, c.first) << '"' << c.text << '"';
        EXPECT_EQ(second, c.second) << '"' << c.text << '"';
        EXPECT_EQ(third, c.third) << '"' << c.text << '"';
    }
}

// ---- panel requests -----------------------------------------------------------------------

struct PanelCase {
    const char* script;
    std::uint16_t state;
    const char* templateName;
    std::int16_t horizontal, vertical;
    std::int16_t remaining;  // left on the line behind the command
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.script; }

const PanelCase kPanels[] = {
    {":#", STATE_TEXT_PANEL, "DLGTEXT_BIG", PLACE_CENTER, PLACE_CENTER, 0},
    {":#U", STATE_TEXT_PANEL, "DLGTEXT_BIG", PLACE_CENTER, PLACE_CENTER, 0},
    {":#LU", STATE_TEXT_PANEL, "DLGTEXT_BIG", PLACE_CENTER, PLACE_NEAR, 0},
    {":#SLD", STATE_TEXT_PANEL, "DLGTEXT_SMALL", PLACE_NEAR, PLACE_FAR, 0},
    {":#MLRq", STATE_TEXT_PANEL, "DLGTEXT_MEDIUM", PLACE_FAR, PLACE_CENTER, 1},
    {":#WxDqq", STATE_TEXT_PANEL, "DLGTEXT_WIDE", PLACE_CENTER, PLACE_FAR, 2},
    {":#N", STATE_TEXT_PANEL, "DLGTEXT_NARROW", PLACE_CENTER, PLACE_CENTER, 0},
    {":*MRU", STATE_MENU_PANEL, "DLGMENU_5", PLACE_FAR, PLACE_NEAR, 0},
    {":*", STATE_MENU_PANEL, "DLGMENU_9", PLACE_CENTER, PLACE_CENTER, 0},
    {":*S", STATE_MENU_PANEL, "DLGMENU_2", PLACE_CENTER, PLACE_CENTER, 0},
    {":*WD", STATE_MENU_PANEL, "DLGMENU_9", PLACE_CENTER, PLACE_FAR, 0},
    {":%", STATE_FORM_PANEL, "DLGEDIT_1", PLACE_CENTER, PLACE_CENTER, 0},
    {":%L", STATE_FORM_PANEL, "DLGEDIT_9", PLACE_CENTER, PLACE_CENTER, 0},
    {":%MR", STATE_FORM_PANEL, "DLGEDIT_5", PLACE_FAR, PLACE_CENTER, 0},
    {":%N", STATE_FORM_PANEL, "DLGEDIT_1", PLACE_CENTER, PLACE_CENTER, 0},
};

class PanelRequests : public StepTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelRequests, SetTheRequestAndTheState) {
    const PanelCase& c = GetParam();
    std::strcpy(core::ThePlayer.panel.request.templateName, "stale");
    Open(c.script);
    Step();
    EXPECT_EQ(core::ThePlayer.shell.state, c.state);
    EXPECT_STREQ(core::ThePlayer.panel.request.templateName, c.templateName);
    EXPECT_EQ(core::ThePlayer.panel.request.horizontal, c.horizontal);
    EXPECT_EQ(core::ThePlayer.panel.request.vertical, c.vertical);
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, c.remaining);
    EXPECT_TRUE(Events({sim::Kind::Post}).empty());
}

// The panels' table: each row's letter asks for its template, a template the
// resources hold, and no kind takes a letter twice or lacks its default.
TEST_F(StepTest, EveryRowOfThePanelTableAsksForItsTemplate) {
    static const char kCommand[] = {'#', '*', '%'};
    std::set<std::pair<int, char>> seen;
    for (const script::PanelTemplate& row : script::PanelTemplates) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seen.insert({static_cast<int>(row.kind), row.size}).second);
        EXPECT_NE(sim::FindDialogTemplate(row.name), nullptr);
        EXPECT_EQ(script::PanelKindOf(row.kind).closing, kCommand[static_cast<int>(row.kind)]);
        sim::Reset();
        Open(std::string(":") + script::PanelKindOf(row.kind).closing + row.size);
        Step();
        EXPECT_EQ(core::ThePlayer.shell.state, script::PanelKindOf(row.kind).state);
        EXPECT_STREQ(core::ThePlayer.panel.request.templateName, row.name);
    }
    for (const script::PanelKindInfo& kind : script::PanelKinds) EXPECT_NE(script::DefaultPanelTemplate(kind.kind), nullptr) << kind.name;
}

INSTANTIATE_TEST_SUITE_P(Commands, PanelRequests, ::testing::ValuesIn(kPanels),
                         [](const auto& info) { return TestName(info.param.script + 1); });

// ---- labels and the go-to ------------------------------------------------------------------

TEST_F(StepTest, GoToContinuesAfterTheFirstExactLabelLine) {
    Open(":GEnd\n"
         "a\n"
         ":LEnd \n"  // a trailing blank does not match
         "b\n"
         ":Lend\n"   // nor does another case
         "c\n"
         ":LEnd\n"
         "d\n"
         ":LEnd\n"   // a second label of the name: passed over in the flow
         "e\n");
    StepToEnd();
    EXPECT_EQ(Typed(), "de");
}

TEST_F(StepTest, GoToTargetKeepsTrailingBlanks) {
    Open(":GEnd \n:LEnd\na\n:LEnd \nb\n");
    StepToEnd();
    EXPECT_EQ(Typed(), "b");
}

// The search starts at the top: a label above the ":G" is found too.  The
// variable makes the second pass through "$1" jump on instead of looping.
TEST_F(StepTest, GoToSearchesFromTheTopOfTheFile) {
    Open(":LBack\n"
         "$1\n"
         ":$1:GOn\n"
         "a\n"
         ":GBack\n"
         "never\n"
         ":LOn\n"
         "b\n");
    StepToEnd();
    EXPECT_EQ(Typed(), "ab");
}

TEST_F(StepTest, GoToAMissingLabelIsAnError) {
    Open("x:GNowhere\ny\n");
    StepToEnd();
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_ERROR);
    EXPECT_STREQ(core::ThePlayer.shell.errorText, "Can't find label: <:LNowhere>");
    EXPECT_EQ(core::ThePlayer.reader.open, 0);
    EXPECT_EQ(Typed(), "x");
}

TEST_F(StepTest, GoToComparesEachPieceOfALongLineOnItsOwn) {
    Open(":GFar\n" + std::string(255, 'z') + ":LFar\nq\n");
    StepToEnd();
    EXPECT_EQ(Typed(), "q");
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
}

// Implementer's choice: label names are never cut, so a name longer than
// 97 characters finds its own label and not one that starts the same way.
TEST_F(StepTest, LongLabelNamesAreComparedWhole) {
    const std::string stem(120, 'n');
    Open(":G" + stem + "B\n:L" + stem + "A\nwrong\n:L" + stem + "B\nq\n");
    StepToEnd();
    EXPECT_EQ(Typed(), "q");
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
}

// ---- variables and the directory --------------------------------------------------------------

TEST_F(StepTest, SetVariableTakesTheRestOfTheLineVerbatim) {
    static const struct {
        const char* script;
        int slot;
        const char* after;
    } cases[] = {
        {":$3", 3, ""},
        {":$2  two blanks ", 2, "  two blanks "},
        {":$0$1]!", 0, "$1]!"},
        {":$x", 1, "old"},  // no digit: nothing set
        {":$", 1, "old"},
    };
    for (const auto& c : cases) {
        for (auto& slot : core::ThePlayer.reader.variables) std::strcpy(slot, "old");
        Open(std::string(c.script) + "\nq");
        StepToEnd();
        EXPECT_STREQ(core::ThePlayer.reader.variables[c.slot], c.after) << c.script;
        EXPECT_EQ(Typed(), "q") << c.script;
        mark = sim::LogSize();
    }
}

TEST_F(StepTest, ChangeDirectoryEntersKnownDirectoriesAndIgnoresOthers) {
    sim::AddDirectory("C:\\DEMO");
    Open(":DC:\\DEMO\n:DC:\\NOPE\nx");
    Step();
    EXPECT_EQ(sim::CurrentDirectory(), "C:\\DEMO");
    StepToEnd();
    EXPECT_EQ(sim::CurrentDirectory(), "C:\\DEMO");
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);  // no error
    EXPECT_EQ(Typed(), "x");
    auto changes = Events({sim::Kind::ChangeDir});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].text, "C:\\NOPE");
}

// ---- input lock and cursor hiding -----------------------------------------------------------

struct LockCase {
    const char* script;
    std::uint16_t core::LockFlags::*allow;
    bool hiddenBefore;
    std::uint16_t allowBefore;
    std::span<const Row> expected;
    std::uint16_t allowAfter;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.script; }

const Row kUnlock[] = {Pump(), InputOn()};
const Row kLock[] = {Pump(), InputOff()};
const Row kShow[] = {ShowCursor(0), Pump()};
const Row kHide[] = {HideCursor(-1), Pump()};

const LockCase kLockCases[] = {
    {":I11", &core::LockFlags::inputLockAllowed, true, 1, kUnlock, 0},
    {":I10", &core::LockFlags::inputLockAllowed, true, 0, kUnlock, 0},
    {":I1", &core::LockFlags::inputLockAllowed, true, 1, kUnlock, 1},
    {":I01", &core::LockFlags::inputLockAllowed, true, 0, kLock, 1},
    {":I00", &core::LockFlags::inputLockAllowed, true, 0, kLock, 0},
    {":C11", &core::LockFlags::cursorHideAllowed, true, 1, kShow, 0},
    {":C10", &core::LockFlags::cursorHideAllowed, true, 0, kShow, 0},
    {":C01", &core::LockFlags::cursorHideAllowed, false, 0, kHide, 1},
    {":C00", &core::LockFlags::cursorHideAllowed, false, 0, kHide, 0},
};

class LockCommands : public StepTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockCommands, RunTheirOperationsAndLeaveTheAllowFlag) {
    const LockCase& c = GetParam();
    Open(c.script);  // the opening hid the cursor (count -1) and locked the input
    if (!c.hiddenBefore) {
        core::ThePlayer.shell.lock.cursorHidden = 0;
        sim::SetDisplayCount(0);
    }
    core::ThePlayer.shell.lock.*c.allow = c.allowBefore;
    Step();
    EXPECT_TRUE(SameEvents(Events({sim::Kind::ShowCursor, sim::Kind::HardwareInput, sim::Kind::Pump,
                                   sim::Kind::Hook, sim::Kind::Unhook, sim::Kind::Clip}),
                           c.expected, Targets()));
    EXPECT_EQ(core::ThePlayer.shell.lock.*c.allow, c.allowAfter);
}

INSTANTIATE_TEST_SUITE_P(Commands, LockCommands, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return TestName(info.param.script + 1); });

// ---- key states ---------------------------------------------------------------------------------

struct KeyCase {
    const char* script;
    int downBefore;  // a key held before the command, or -1
    std::span<const Row> expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.script; }

const Row kShiftDown[] = {Post(WM_KEYDOWN, VK_SHIFT, 0x022A0001), KeyDown(VK_SHIFT)};
const Row kShiftUp[] = {Post(WM_KEYUP, VK_SHIFT, 0xC22A0001), KeyUp(VK_SHIFT)};
const Row kControlDown[] = {Post(WM_KEYDOWN, VK_CONTROL, 0x021D0001), KeyDown(VK_CONTROL)};
const Row kAltDown[] = {Post(WM_KEYDOWN, VK_MENU, 0x02380001), KeyDown(VK_MENU)};
const Row kInsertChar[] = {Post(WM_CHAR, VK_INSERT, 0xC2520001), KeyDown(VK_INSERT)};
const Row kNoKey[] = {Post(WM_KEYDOWN, 0, 0x02000001), KeyDown(0)};
const Row kShiftCharAtLineEnd[] = {Post(WM_CHAR, VK_SHIFT, 0xC22A0001), KeyDown(VK_SHIFT)};

const KeyCase kKeyCases[] = {
    {":KS1", -1, kShiftDown},   {":KS0", VK_SHIFT, kShiftUp}, {":KC1", -1, kControlDown},
    {":KA1", -1, kAltDown},     {":KI2", -1, kInsertChar},    {":KQ1", -1, kNoKey},
    {":KS", -1, kShiftCharAtLineEnd},
};

class KeyStates : public StepTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyStates, PostTheMessageAndSetTheKeyboardState) {
    const KeyCase& c = GetParam();
    if (c.downBefore >= 0) sim::SetKeyboardByte(c.downBefore, 0x80);
    Open(c.script);
    Step();
    EXPECT_TRUE(SameEvents(Events({sim::Kind::Post, sim::Kind::KeyState}), c.expected, Targets()));
}

INSTANTIATE_TEST_SUITE_P(Commands, KeyStates, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return TestName(info.param.script + 1); });

}  // namespace
}  // namespace kvtest

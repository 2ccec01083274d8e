// The tutorial panels on the simulated desktop: reading their content, the
// templates' capacities, placement, button modes, the text fitting, the
// hand-over of the input lock, and Continue, Stop and the automatic
// continue, each through whole runs of the player with a viewer in front.
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "resources/korvel.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

using Act = std::function<bool(Hwnd panel)>;

bool PressContinue(Hwnd panel) { return sim::Click(panel, IDC_CONTINUE); }

class Panels : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        editor = sim::AddWindow({.title = "Editor", .className = "Edit", .module = "C:\\APPS\\EDITOR.EXE"});
        sim::SetFocus(editor);
    }
    // The viewer acts once on each panel that opens; what it sees is kept.
    void Viewer(Act act) {
        sim::SetViewer([this, act](Hwnd panel) {
            if (!acted.insert(panel).second) return false;
            ++panels;
            return act(panel);
        });
    }
    std::string Typed() const { return TypedText(Posts()); }
    static std::string Text(Hwnd panel, int id) {
        const sim::WindowInfo* info = sim::ControlInfo(panel, id);
        return info ? info->text : "<none>";
    }
    static bool Shown(Hwnd panel, int id) { return SysIsWindowVisible(sim::Control(panel, id)); }
    static bool Enabled(Hwnd panel, int id) { return SysIsWindowEnabled(sim::Control(panel, id)); }

    Hwnd editor = 0;
    std::set<Hwnd> acted;
    int panels = 0;
};

// ---- reading the content -------------------------------------------------------

struct ContentCase {
    const char* name;
    const char* script;  // a panel command and its content
    const char* text;    // what the panel's text (or title) control shows
    const char* typed = "after";  // what the script types after the panel
};

const ContentCase kTextContent[] = {
    {"lines_join_with_single_spaces", ":#\nOne\ntwo\n\nthree\n#\n", "One two  three "},
    {"paragraph_and_new_line", ":#\nOne\n.SSecond\n.NThird\n#\n", "One \r\n\r\nSecond \r\nThird "},
    {"lower_case_mark_is_text", ":#\n.sOne\n#\n", ".sOne "},
    {"mark_right_before_the_closing", ":#\nOne\n.S#\nnot text\n", "One \r\n\r", "not textafter"},
    {"new_line_before_the_closing", ":#\nOne\n.N#\n", "One \r"},
    {"only_the_closing_line", ":#\n#trailing words\n", ""},
    {"rest_of_the_command_line_is_not_text", ":#S rest of line\nBody\n#\n", "Body "},
    {"crlf_script", ":#\r\nOne\r\ntwo\r\n#\r\n", "One two "},
};

class TextContent : public Panels, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(TextContent, ShowsTheTextAsRead) {
    std::string shown = "<no panel>";
    Viewer([&](Hwnd panel) {
        shown = Text(panel, IDC_TEXT);
        return PressContinue(panel);
    });
    const std::string script = std::string(GetParam().script) + "after";
    EXPECT_EQ(Run(script.c_str()), 0);
    EXPECT_EQ(shown, GetParam().text);
    EXPECT_EQ(Typed(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(Panels, TextContent, ::testing::ValuesIn(kTextContent),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panels, ScriptEndingInsideAPanelFinishesWithoutOne) {
    Viewer(PressContinue);
    EXPECT_EQ(Run("ab:#\nno closing line\n.S\n"), 0);
    EXPECT_EQ(panels, 0);
    EXPECT_TRUE(sim::Since(0, {sim::Kind::Dialog}).empty());
    EXPECT_EQ(Typed(), "ab");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Panels, LongLinesArriveInPiecesAndTheTextKeepsItsCapacity) {
    // A 300-character line is two lines of the panel; the text is cut at
    // 4095 characters without writing past its buffer.
    const std::string longLine(300, 'x');
    std::string script = ":#\n" + longLine + "\n";
    for (int i = 0; i < 20; ++i) script += std::string(250, 'a' + i % 26) + "\n";
    script += "#\nend";
    std::string shown;
    Viewer([&](Hwnd panel) {
        shown = Text(panel, IDC_TEXT);
        return PressContinue(panel);
    });
    EXPECT_EQ(Run(script.c_str()), 0);
    EXPECT_EQ(shown.substr(0, 257), std::string(255, 'x') + " x");
    EXPECT_EQ(shown.size(), 4095u);
    EXPECT_EQ(core::ThePlayer.panel.text.length, 4095);
    EXPECT_EQ(Typed(), "end");
}

// ---- menu panels ---------------------------------------------------------------------

struct MenuCase {
    const char* name;
    const char* command;      // ":*" with its size letter
    const char* items;        // the item lines
    const char* offered;      // "1" for each button 901.. shown, "0" hidden, "-" absent
    const char* checked;      // the button checked at the start, as its digit
    const char* typed;        // after Continue without a click
};

const MenuCase kMenus[] = {
    {"items_1_and_3_leave_a_gap", ":*M", "1A|Alpha\n3C|Gamma\n", "10100", "1", "A"},
    {"small_menu_offers_only_two", ":*S", "1A|Alpha\n3C|Gamma\n", "10", "1", "A"},
    {"items_2_and_4_check_the_second", ":*", "4D|Delta\n2B|Beta\n", "010100000", "2", "B"},
    {"item_7_beyond_a_five_menu", ":*M", "7G|Seventh\n1A|Alpha\n", "10000", "1", "A"},
    {"same_digit_replaces", ":*", "1A|Alpha\n1B|Beta\n", "100000000", "1", "B"},
    {"line_without_bar_is_dropped", ":*", "1A|Alpha\n2Beta\n", "100000000", "1", "A"},
    {"empty_caption_is_not_offered", ":*", "1A|\n2B|Beta\n", "010000000", "2", "B"},
};

class Menus : public Panels, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(Menus, OfferTheItemsTheTemplateHolds) {
    const MenuCase& c = GetParam();
    std::string offered, checked;
    Viewer([&](Hwnd panel) {
        for (int n = 1; n <= 9; ++n) {
            const Hwnd button = sim::Control(panel, IDC_MENU_ITEM_BASE + n);
            offered += !button ? "" : SysIsWindowVisible(button) ? "1" : "0";
            if (button && sim::Window(button)->checked) checked += static_cast<char>('0' + n);
        }
        return PressContinue(panel);
    });
    const std::string script = std::string(c.command) + "\nTitle\n" + c.items +
                               "*\n:GEnd\n:LA\nA:GEnd\n:LB\nB:GEnd\n:LC\nC:GEnd\n:LD\nD:GEnd\n:LEnd\n";
    EXPECT_EQ(Run(script.c_str()), 0);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(Typed(), c.typed);
}

INSTANTIATE_TEST_SUITE_P(Panels, Menus, ::testing::ValuesIn(kMenus),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panels, MenuClickChoosesTheLabelAndStopEndsTheRun) {
    Viewer([](Hwnd panel) { return sim::Click(panel, 903) && PressContinue(panel); });
    EXPECT_EQ(Run(":*\n1A|Alpha\n2B|Beta\n3C|Gamma\n*\n:LA\nA\n:LC\nC"), 0);
    EXPECT_EQ(Typed(), "C");
    EXPECT_STREQ(core::ThePlayer.panel.choice, "C");

    // A click and then Stop: the run ends; the next run's menu starts again
    // from its own first item.
    sim::Reset();
    acted.clear();
    editor = sim::AddWindow({.title = "Editor", .className = "Edit"});
    sim::SetFocus(editor);
    Viewer([](Hwnd panel) { return sim::Click(panel, 905) && sim::Click(panel, IDC_STOP); });
    EXPECT_EQ(Run(":*\n1A|Alpha\n5E|Echo\n*\n:LE\nE"), 0);
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_FINISH);
    EXPECT_EQ(core::ThePlayer.reader.line.remaining, 0);
}

TEST_F(Panels, MenuWithoutItemsGoesToThePreviousChoiceAndWithoutTitleHidesIt) {
    bool titleShown = true, frameShown = true;
    Viewer([&](Hwnd panel) {
        if (panels == 2) {
            titleShown = Shown(panel, IDC_TEXT);
            frameShown = Shown(panel, IDC_FRAME);
        }
        return panels == 3 ? sim::Click(panel, IDC_STOP) : PressContinue(panel);
    });
    EXPECT_EQ(Run(":*\n1B|Beta\n*\nx\n:LB\nB:*\n*\n"), 0);
    EXPECT_FALSE(titleShown);
    EXPECT_FALSE(frameShown);
    EXPECT_EQ(Typed(), "BB");  // the empty menu went to "B" again

    // With no choice since start-up, Continue asks for an empty label.
    sim::Reset();
    acted.clear();
    Viewer(PressContinue);
    EXPECT_EQ(Run(":*\n*\n"), 1);  // an error
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("abel"), std::string::npos) << Boxes()[0].text;
}

// ---- form panels ---------------------------------------------------------------------

TEST_F(Panels, FormFillsItsFieldsFromTheVariablesAndStoresThemAtContinue) {
    std::string before1, before2, label2, title;
    bool field6 = true, label1Shown = false;
    Viewer([&](Hwnd panel) {
        before1 = Text(panel, 501);
        before2 = Text(panel, 502);
        label2 = Text(panel, 522);
        title = Text(panel, IDC_TEXT);
        label1Shown = Shown(panel, 521);
        field6 = sim::Control(panel, 506) != 0;
        return sim::TypeInto(panel, 501, "typed") && PressContinue(panel);
    });
    EXPECT_EQ(Run(":$1one\n:$2two\n:$6six\n:%M\nYour data\n1Name\n2\n6Sixth\n%\n$1,$2,$6"), 0);
    EXPECT_EQ(title, "Your data ");
    EXPECT_EQ(before1, "one");
    EXPECT_EQ(before2, "two");
    EXPECT_EQ(label2, " ");  // a field line with only its digit
    EXPECT_TRUE(label1Shown);
    EXPECT_FALSE(field6);  // DLGEDIT_5 has no sixth field
    EXPECT_EQ(Typed(), "typed,two,six");
}

TEST_F(Panels, FormStopStoresNothingAndAnEmptiedFieldStoresEmpty) {
    Viewer([](Hwnd panel) { return sim::TypeInto(panel, 501, "changed") && sim::Click(panel, IDC_STOP); });
    EXPECT_EQ(Run(":$1kept\n:%\n1\n%\n$1"), 0);
    EXPECT_STREQ(core::ThePlayer.reader.variables[1], "kept");
    EXPECT_EQ(Typed(), "");

    sim::Reset();
    acted.clear();
    Viewer([](Hwnd panel) { return sim::TypeInto(panel, 501, "") && PressContinue(panel); });
    EXPECT_EQ(Run(":$1gone\n:%\n1Name\n%\n[$1]"), 0);
    EXPECT_STREQ(core::ThePlayer.reader.variables[1], "");
}

TEST_F(Panels, OneFieldFormShowsNoLabelAndTheFieldTakesTheFocus) {
    bool labelShown = true;
    Hwnd focus = 0, field = 0;
    Viewer([&](Hwnd panel) {
        labelShown = Shown(panel, 521);
        focus = sim::Focus();
        field = sim::Control(panel, 501);
        return sim::PressKey(panel, VK_RETURN);
    });
    EXPECT_EQ(Run(":$1x\n:%\n1Label\n%\n"), 0);
    EXPECT_FALSE(labelShown);
    EXPECT_EQ(focus, field);
}

// ---- placement, buttons, automatic continue -------------------------------------------

struct PlaceCase {
    std::int16_t horizontal, vertical;
    int x, y;  // expected left top of a DLGTEXT_SMALL panel (224 x 146 with its frame)
};

const PlaceCase kPlaces[] = {
    {PLACE_NEAR, PLACE_NEAR, 5, 5},     {PLACE_CENTER, PLACE_CENTER, 400, 311},
    {PLACE_FAR, PLACE_FAR, 795, 617},   {PLACE_FAR, PLACE_NEAR, 795, 5},
    {PLACE_NEAR, PLACE_CENTER, 5, 311}, {1599, 1603, 5, 5},
    {0, PLACE_FAR, 5, 617},
};

// The panel procedures driven directly, on a player window of their own.
class PanelSteps : public StepTest {
protected:
    void SetUp() override {
        StepTest::SetUp();
        MakePlayerWindow();
        core::ThePlayer.shell.lock.inputLockAllowed = 1;
        core::ThePlayer.shell.lock.cursorHideAllowed = 1;
    }
    // Runs `templ` modally with `proc`; the viewer presses Continue.
    std::intptr_t RunDialog(const char* templ, SysDlgProc proc) {
        sim::SetViewer([](Hwnd panel) { return sim::Click(panel, IDC_CONTINUE); });
        return SysDialogBox(templ, core::ThePlayer.shell.window, proc);
    }
};

SysRect g_placed;
std::intptr_t PlaceOnly(Hwnd panel, unsigned message, WParam, LParam) {
    if (message == WM_INITDIALOG) {
        panels::PlacePanel(core::ThePlayer, panel);
        SysGetWindowRect(panel, &g_placed);
    }
    if (message == WM_COMMAND) SysEndDialog(panel, 1);
    return message == WM_INITDIALOG;
}

TEST_F(PanelSteps, PlacementOnBothAxesWithCodesOutsideTheRangeAsNear) {
    for (const PlaceCase& c : kPlaces) {
        core::ThePlayer.panel.request.horizontal = c.horizontal;
        core::ThePlayer.panel.request.vertical = c.vertical;
        ASSERT_EQ(RunDialog("DLGTEXT_SMALL", PlaceOnly), 1);
        EXPECT_EQ(g_placed.left, c.x) << c.horizontal << "/" << c.vertical;
        EXPECT_EQ(g_placed.top, c.y) << c.horizontal << "/" << c.vertical;
        EXPECT_EQ(g_placed.right - g_placed.left, 224);
        EXPECT_EQ(g_placed.bottom - g_placed.top, 146);
    }
}

// A Continue that is already waiting when the panel starts its opening: the
// opening's pumps let it through before the hook is installed.
std::intptr_t ContinueDuringTheOpening(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    if (message == WM_INITDIALOG) SysPostMessage(panel, WM_COMMAND, IDC_CONTINUE, 0);
    return panels::TextPanelProc(panel, message, wParam, lParam);
}

TEST_F(PanelSteps, AContinueArrivingWhileThePanelOpensIsCarriedOutOnceTheOpeningIsComplete) {
    core::HidePlayerCursor(core::ThePlayer.shell);
    core::LockHardwareInput(core::ThePlayer.shell);
    core::ThePlayer.panel.request = {"DLGTEXT_SMALL", PLACE_CENTER, PLACE_CENTER};
    sim::SetViewer([](Hwnd) { return false; });  // nobody presses anything
    const std::size_t from = sim::LogSize();
    EXPECT_EQ(SysDialogBox("DLGTEXT_SMALL", core::ThePlayer.shell.window, ContinueDuringTheOpening), 1);
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_NEXT);
    EXPECT_EQ(sim::Since(from, {sim::Kind::EndDialog}).size(), 1u);
    // The lock is back as the script plays it: no hook, no clip, input off,
    // the cursor hidden.
    EXPECT_FALSE(sim::HookInstalled());
    EXPECT_FALSE(core::ThePlayer.shell.lock.hookInstalled);
    EXPECT_FALSE(sim::CursorClip());
    EXPECT_FALSE(sim::HardwareInputEnabled());
    EXPECT_EQ(sim::DisplayCount(), -1);
    EXPECT_EQ(core::ThePlayer.panel.window, 0u);
}

// Moves that reach the panel while it closes and after it has closed: the
// closing steps let waiting messages through, and a mouse resting on the
// panel keeps sending them.
SysDlgProc g_panelProc;
std::vector<std::optional<SysRect>> g_clipAfterLateMoves;
void LateMoves(Hwnd panel) {
    for (unsigned message : {WM_NCMOUSEMOVE, WM_MOVE}) {
        g_panelProc(panel, message, HTCAPTION, 0);
        g_clipAfterLateMoves.push_back(sim::CursorClip());
    }
}
std::intptr_t MovesWhileClosing(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    if (message == WM_INITDIALOG) {
        const std::intptr_t result = g_panelProc(panel, message, wParam, lParam);
        LateMoves(panel);  // the open panel confines the cursor
        return result;
    }
    if (message == WM_COMMAND && core::ThePlayer.panel.window == panel) {
        // The closing has begun when the first of its lock steps pumps.
        const std::intptr_t result = g_panelProc(panel, message, wParam, lParam);
        LateMoves(panel);
        return result;
    }
    return g_panelProc(panel, message, wParam, lParam);
}

TEST_F(PanelSteps, OnlyTheOpenPanelConfinesTheCursor) {
    struct {
        const char* templ;
        SysDlgProc proc;
        int command;
    } const cases[] = {
        {"DLGTEXT_SMALL", panels::TextPanelProc, IDC_CONTINUE}, {"DLGTEXT_SMALL", panels::TextPanelProc, IDC_STOP},
        {"DLGMENU_2", panels::MenuPanelProc, IDC_CONTINUE},     {"DLGMENU_2", panels::MenuPanelProc, IDC_STOP},
        {"DLGEDIT_1", panels::FormPanelProc, IDC_CONTINUE},     {"DLGEDIT_1", panels::FormPanelProc, IDC_STOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " " + std::to_string(c.command));
        core::HidePlayerCursor(core::ThePlayer.shell);
        core::LockHardwareInput(core::ThePlayer.shell);
        core::ThePlayer.panel.request = {"", PLACE_CENTER, PLACE_CENTER};
        std::strcpy(core::ThePlayer.panel.request.templateName, c.templ);
        core::ThePlayer.panel.items[1] = {"one", "A"};
        g_panelProc = c.proc;
        g_clipAfterLateMoves.clear();
        sim::SetViewer([command = c.command](Hwnd panel) { return sim::Click(panel, command); });
        EXPECT_EQ(SysDialogBox(c.templ, core::ThePlayer.shell.window, MovesWhileClosing), 1);
        ASSERT_EQ(g_clipAfterLateMoves.size(), 4u);
        EXPECT_TRUE(g_clipAfterLateMoves[0] && g_clipAfterLateMoves[1]) << "the open panel does not confine";
        EXPECT_FALSE(g_clipAfterLateMoves[2]) << "a mouse move confined the closed panel";
        EXPECT_FALSE(g_clipAfterLateMoves[3]) << "a move confined the closed panel";
        EXPECT_FALSE(sim::CursorClip());
    }
}

struct ModeCase {
    const char* script;  // settings before a small text panel
    const char* buttons; // Continue then Stop: "S" shown enabled, "d" shown disabled, "-" hidden
    bool continueCentred, stopCentred;
};

const ModeCase kModes[] = {
    {"", "SS", false, false},
    {":X1", "Sd", false, false},
    {":X0", "S-", true, false},
    {":X7", "SS", false, false},
    {":Y0", "SS", false, false},  // no delay: Continue stays
    {":Y1", "SS", false, false},
    {":+9:Y0", "-S", false, true},
    {":+9:Y1", "dS", false, false},
    {":+9:X0\n:Y0", "--", true, true},
};

TEST_F(Panels, ButtonModes) {
    for (const ModeCase& c : kModes) {
        sim::Reset();
        acted.clear();
        std::string buttons;
        SysRect continueRect{}, stopRect{}, panelRect{};
        std::string script = std::string(c.script) + "\n:#S\ntext\n#\n";
        WriteScript(script);
        sim::SetViewer([&, first = true](Hwnd panel) mutable {
            if (!first) return false;
            first = false;
            for (int id : {IDC_CONTINUE, IDC_STOP})
                buttons += !Shown(panel, id) ? '-' : Enabled(panel, id) ? 'S' : 'd';
            SysGetWindowRect(panel, &panelRect);
            SysGetWindowRect(sim::Control(panel, IDC_CONTINUE), &continueRect);
            SysGetWindowRect(sim::Control(panel, IDC_STOP), &stopRect);
            if (std::strstr(c.script, ":+")) return false;  // the automatic continue ends it
            return PressContinue(panel);
        });
        std::string failure;
        EXPECT_EQ(sim::RunPlayer("script.txt", &failure), 0) << c.script;
        EXPECT_EQ(failure, "") << c.script;
        EXPECT_EQ(buttons, c.buttons) << c.script;
        // A centred button: at half the panel's width less half its own,
        // measured from the panel's outer corner, and one pixel larger.
        auto centred = [&](const SysRect& b, int width) {
            return b.left - (panelRect.left + sim::kDialogFrame) == (panelRect.right - panelRect.left) / 2 - width / 2 &&
                   b.right - b.left == width + 1;
        };
        const int width40 = (40 * sim::kDialogBaseX + 2) / 4;
        EXPECT_EQ(centred(continueRect, width40), c.continueCentred) << c.script;
        EXPECT_EQ(centred(stopRect, width40), c.stopCentred) << c.script;
    }
}

TEST_F(Panels, AutomaticContinueWorksOnADisabledOrHiddenContinueAndTakesTheCheckedItem) {
    for (const char* mode : {":Y1", ":Y0", ":Y2"}) {
        sim::Reset();
        acted.clear();
        editor = sim::AddWindow({.title = "Editor", .className = "Edit"});
        sim::SetFocus(editor);
        Viewer([](Hwnd panel) { return sim::Click(panel, 902); });  // a choice, no Continue
        const std::string script = std::string(":+3") + mode + "\n:*\n1A|Alpha\n2B|Beta\n*\n:LA\nA\n:LB\nB";
        const std::uint64_t start = sim::Now();
        EXPECT_EQ(Run(script.c_str()), 0) << mode;
        EXPECT_EQ(Typed(), "B") << mode;
        EXPECT_GE(sim::Now() - start, 3000u) << mode;
        EXPECT_FALSE(sim::FindTimer(core::ThePlayer.shell.window, CONTINUE_TIMER));
    }
}

// ---- fitting the text ------------------------------------------------------------------

// The lines of a DLGTEXT_SMALL text box at the font of `height` pixels.
int LinesAt(const std::string& text, int height) {
    SysLogFont lf{};
    lf.height = -height;
    const SysFont font = SysCreateFontIndirect(&lf);
    const int lines = sim::WrappedLines(text, (133 * sim::kDialogBaseX + 2) / 4 - 2 - 2, font);
    SysDeleteFont(font);
    return lines;
}

struct FitResult {
    bool inText = false, inScroll = false, textEnabled = false, textReadOnly = false, textTabStop = true;
    int height = 0;  // the pixel height of 303's font
    std::string textFace, scrollFace;  // the faces of 303's and 101's fonts
    int scrollHeight = 0;
};

class Fitting : public Panels {
protected:
    FitResult Fit(const std::string& settings, const std::string& text) {
        FitResult r;
        mark = sim::LogSize();
        Viewer([&](Hwnd panel) {
            r.inText = Shown(panel, IDC_TEXT);
            r.inScroll = Shown(panel, IDC_SCROLL_TEXT);
            r.textEnabled = Enabled(panel, IDC_TEXT);
            r.textReadOnly = (SysGetWindowStyle(sim::Control(panel, IDC_TEXT)) & ES_READONLY) != 0;
            r.textTabStop = (SysGetWindowStyle(sim::Control(panel, IDC_TEXT)) & WS_TABSTOP) != 0;
            const SysLogFont text = *sim::Font(sim::ControlInfo(panel, IDC_TEXT)->font);
            const SysLogFont scroll = *sim::Font(sim::ControlInfo(panel, IDC_SCROLL_TEXT)->font);
            r.height = -text.height;
            r.textFace = text.faceName;
            r.scrollFace = scroll.faceName;
            r.scrollHeight = -scroll.height;
            return PressContinue(panel);
        });
        EXPECT_EQ(Run((settings + ":#S\n" + text + "\n#\n").c_str()), 0);
        EXPECT_EQ(sim::LiveFontsCreated(), 0) << "a font outlived its panel";
        EXPECT_EQ(sim::BadFontDeletes(), 0);
        return r;
    }
    std::size_t Made() const { return sim::Since(mark, {sim::Kind::CreateFont}).size(); }
    std::size_t Released() const { return sim::Since(mark, {sim::Kind::DeleteFont}).size(); }
    std::size_t mark = 0;
};

TEST_F(Fitting, ShortTextFitsAtOnceAndIsReadOnly) {
    const FitResult r = Fit("", "Short.");
    EXPECT_TRUE(r.inText);
    EXPECT_FALSE(r.inScroll);
    // Enabled (a disabled edit draws grey whatever colour is asked), but
    // read-only and out of the tab order.
    EXPECT_TRUE(r.textEnabled);
    EXPECT_TRUE(r.textReadOnly);
    EXPECT_FALSE(r.textTabStop);
    EXPECT_EQ(r.height, 11);
    // The text's own face at the template's size, the one font made.
    EXPECT_EQ(r.textFace, "Nimbus Sans");
    EXPECT_EQ(Made(), 1u);
}

TEST_F(Fitting, WhereTheTextsFaceCannotBeMadeTheTemplateFontStays) {
    sim::FailCreateFont(true);
    const FitResult r = Fit("", "Short.");
    sim::FailCreateFont(false);
    EXPECT_TRUE(r.inText);
    EXPECT_EQ(r.height, 11);
    EXPECT_EQ(r.textFace, "Helv");
    EXPECT_EQ(r.scrollFace, "Helv");
}

TEST_F(Fitting, EmptyTextFitsToo) {
    const FitResult r = Fit("", "");
    EXPECT_TRUE(r.inText);
    EXPECT_TRUE(r.textReadOnly);
}

TEST_F(Fitting, AtTheDefaultFloorALongTextGoesStraightToTheScrollingBox) {
    const std::string text(600, 'w');
    ASSERT_GT(LinesAt(text, 11), 4);
    const FitResult r = Fit("", text);
    EXPECT_FALSE(r.inText);
    EXPECT_TRUE(r.inScroll);
    EXPECT_EQ(r.scrollFace, "Nimbus Sans");
    EXPECT_EQ(r.scrollHeight, 11);
    EXPECT_EQ(Made(), 1u);
}

TEST_F(Fitting, ShrinksOnePixelAtATimeToTheFirstSizeThatFits) {
    // Text that needs a few pixels less than the template font: it stops at
    // the largest size at which all lines fit, never below the floor.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "word ";
    int expected = 11;
    while (expected > 2 && LinesAt(text, expected) > 52 * sim::kDialogBaseY / 8 / (expected + 2)) --expected;
    ASSERT_LT(expected, 11);
    const FitResult r = Fit(":F1\n", text);
    EXPECT_TRUE(r.inText);
    EXPECT_TRUE(r.textReadOnly);
    EXPECT_EQ(r.height, expected);
    EXPECT_EQ(r.textFace, "Nimbus Sans") << "the smaller fonts keep the text's face";
    // The face at the template's size, then one font per pixel, each smaller
    // one released as the next replaces it: at most two live at a time.
    EXPECT_EQ(Made(), static_cast<std::size_t>(1 + 11 - expected));
    EXPECT_EQ(Released(), static_cast<std::size_t>(1 + 11 - expected));
}

TEST_F(Fitting, NeverGoesBelowTheFloor) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "word ";
    // A floor of 7 points is 9 pixels: the text needs less, so it scrolls.
    const FitResult r = Fit(":F7\n", text);
    EXPECT_TRUE(r.inScroll);
    EXPECT_FALSE(r.inText);
    for (const sim::Event& e : sim::Since(mark, {sim::Kind::CreateFont})) EXPECT_GE(-e.value, 9);
}

TEST_F(Fitting, AFloorOfZeroEndsInTheScrollingBoxInsteadOfLoopingForEver) {
    // Sixty new lines fit at no size at all.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "x\n.N";
    const FitResult r = Fit(":F0\n", text + "x");
    EXPECT_TRUE(r.inScroll);
}

// Off 96 dots per inch the icons take the size of their 16 x 16 boxes; at
// 96 they keep the system's own size and place, as the pictures show them.
class PanelIcons : public Panels, public ::testing::WithParamInterface<int> {};

TEST_P(PanelIcons, TakeTheSizeOfTheirBoxesOnlyOff96Dpi) {
    const int dpi = GetParam();
    sim::SetLogPixelsY(dpi);
    std::vector<SysRect> icons;
    std::vector<int> sizes;
    Viewer([&](Hwnd panel) {
        for (int id : {IDC_ICON_LEFT, IDC_ICON_RIGHT}) {
            SysRect r{};
            SysGetWindowRect(sim::Control(panel, id), &r);
            icons.push_back(r);
            sizes.push_back(sim::ControlInfo(panel, id)->iconSize);
        }
        return PressContinue(panel);
    });
    EXPECT_EQ(Run(":#W\ntext\n#\n:*S\ntitle\n1A|a\n*\n:LA\n:%M\ntitle\n1Name\n%\n"), 0);
    ASSERT_EQ(icons.size(), 6u);
    // The box: 16 units across and down, the smaller side in pixels.
    const int box = std::min(16 * sim::kDialogBaseX / 4, 16 * sim::kDialogBaseY / 8);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        if (dpi == 96) {
            EXPECT_EQ(sizes[i], 0);
            EXPECT_EQ(icons[i].right - icons[i].left, 16 * sim::kDialogBaseX / 4);
        } else {
            EXPECT_EQ(sizes[i], box);
            EXPECT_EQ(icons[i].right - icons[i].left, box);
            EXPECT_EQ(icons[i].bottom - icons[i].top, box);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, PanelIcons, ::testing::Values(96, 120, 144));

// ---- the input lock: opening and closing ---------------------------------------------------

const std::initializer_list<sim::Kind> kLockKinds = {sim::Kind::ShowCursor, sim::Kind::HardwareInput,
                                                     sim::Kind::Hook,       sim::Kind::Unhook,
                                                     sim::Kind::Clip,       sim::Kind::EndDialog,
                                                     sim::Kind::SetFocus,   sim::Kind::Note};

// An event as a short word: the kind, and "+" or "-" for the cursor shown
// or hidden and the hardware input on or off.
std::vector<std::string> Words(const std::vector<sim::Event>& events) {
    std::vector<std::string> words;
    for (const sim::Event& e : events) {
        std::string word = sim::KindName(e.kind);
        if (e.kind == sim::Kind::ShowCursor) word += e.down ? "+" : "-";
        if (e.kind == sim::Kind::HardwareInput) word += e.value ? "+" : "-";
        words.push_back(word);
    }
    return words;
}

std::vector<sim::Event> LockEventsOfOnePanel(const char* script, Act act) {
    sim::Reset();
    const Hwnd editor = sim::AddWindow({.title = "Editor", .className = "Edit"});
    sim::SetFocus(editor);
    std::ofstream("script.txt") << script;
    std::size_t opened = 0;
    sim::SetViewer([&, first = true](Hwnd panel) mutable {
        if (!first) return false;
        first = false;
        sim::Note("viewer");
        return act(panel);
    });
    std::string failure;
    EXPECT_EQ(sim::RunPlayer("script.txt", &failure), 0);
    EXPECT_EQ(failure, "");
    for (std::size_t i = 0; i < sim::Log().size(); ++i)
        if (sim::Log()[i].kind == sim::Kind::Dialog) opened = i;
    // From the panel's opening to the focus given back.
    std::vector<sim::Event> events;
    for (const sim::Event& e : sim::Since(opened, kLockKinds)) {
        events.push_back(e);
        if (e.kind == sim::Kind::SetFocus) break;
    }
    for (sim::Event& e : events) e.window = e.kind == sim::Kind::SetFocus ? (e.window == editor ? 1 : 99) : 0;
    return events;
}

TEST_F(Panels, TextPanelHandsTheInputOverInItsOrder) {
    const auto events = LockEventsOfOnePanel(":#S\ntext\n#\n", PressContinue);
    const std::vector<std::string> want = {
        "Clip", "Clip",                       // WM_MOVE from the placement, then the opening
        "HardwareInput+",                      // UnlockInput
        "Hook",                                // InstallInputHook
        "ShowCursor+",                         // the frame's paint shows the cursor
        "Note",                                // the viewer presses Continue
        "ShowCursor-",                         // ClosePanel: show (shown already), hide to -1
        "Unhook", "Clip",                      // UnlockInput with the hook: unhook, free the clip
        "HardwareInput+", "HardwareInput-",    // ... input on; LockHardwareInput
        "EndDialog",
        "SetFocus",                            // the focus goes back to the editor
    };
    EXPECT_EQ(Words(events), want);
    EXPECT_EQ(events.back().window, 1u);
    EXPECT_EQ(sim::DisplayCount(), 0);  // after the finish
}

TEST_F(Panels, MenuAndFormPanelsShowTheCursorOnceTheirFrameIsPainted) {
    // Not before: the cursor would show over what was on the screen before
    // the panel, between two panels that follow each other.
    for (const char* script : {":*\n1A|a\n*\n:LA\n", ":%\n1x\n%\n"}) {
        const auto events = LockEventsOfOnePanel(script, PressContinue);
        const std::vector<std::string> want = {
            "HardwareInput+", "Hook", "Clip", "Clip", "ShowCursor+", "Note",
            "ShowCursor-", "Unhook", "Clip", "HardwareInput+", "HardwareInput-",
            "EndDialog", "SetFocus",
        };
        EXPECT_EQ(Words(events), want) << script;
    }
}

TEST_F(Panels, WhileOpenTheCursorShowsAndIsConfinedAndParkedOnContinue) {
    std::optional<SysRect> clip;
    SysRect panelRect{}, continueRect{};
    SysPoint cursor{};
    int count = -5;
    bool input = false, hooked = false;
    Hwnd active = 0;
    Viewer([&](Hwnd panel) {
        clip = sim::CursorClip();
        SysGetWindowRect(panel, &panelRect);
        SysGetWindowRect(sim::Control(panel, IDC_CONTINUE), &continueRect);
        cursor = sim::CursorPos();
        count = sim::DisplayCount();
        input = sim::HardwareInputEnabled();
        hooked = sim::HookInstalled();
        active = sim::Active();
        return PressContinue(panel);
    });
    EXPECT_EQ(Run(":#MRD\ntext\n#\nx"), 0);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->left, panelRect.left);
    EXPECT_EQ(clip->bottom, panelRect.bottom);
    EXPECT_EQ(cursor.x, (continueRect.left + continueRect.right) / 2);
    EXPECT_EQ(cursor.y, (continueRect.top + continueRect.bottom) / 2);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(input);
    EXPECT_TRUE(hooked);
    EXPECT_EQ(sim::HookWindow(), 0u);  // the player window is gone after the run
    EXPECT_NE(active, editor);
    EXPECT_EQ(Typed(), "x");
}

TEST_F(Panels, InputLockOffMeansNoClipAndNoHook) {
    bool clipped = true, hooked = true;
    Viewer([&](Hwnd panel) {
        clipped = sim::CursorClip().has_value();
        hooked = sim::HookInstalled();
        return PressContinue(panel);
    });
    EXPECT_EQ(Run(":I11\n:#\ntext\n#\n"), 0);
    EXPECT_FALSE(clipped);
    EXPECT_FALSE(hooked);
}

// ---- the clip belongs to the open panel alone -----------------------------------------------

TEST_F(Panels, TheRunsEndGivesTheViewerTheClipItHadBefore) {
    struct {
        const char* how;
        std::optional<SysRect> before;
        const char* script;
    } const cases[] = {
        {"a free cursor, after a panel", std::nullopt, ":#\ntext\n#\n"},
        {"a clip of the viewer's, after a panel", SysRect{2, 3, 1000, 700}, ":#\ntext\n#\n"},
        {"a clip of the viewer's, after \":P0\" and an error", SysRect{2, 3, 1000, 700}, ":P0\n:Gnowhere\n"},
        {"a free cursor, after a Stop", std::nullopt, ":#\ntext\n#\nnot typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        sim::Reset();
        acted.clear();
        sim::SetCursorClip(c.before);
        Viewer([stop = std::string(c.how).find("Stop") != std::string::npos](Hwnd p) {
            return sim::Click(p, stop ? IDC_STOP : IDC_CONTINUE);
        });
        Run(c.script);
        const std::optional<SysRect> after = sim::CursorClip();
        ASSERT_EQ(after.has_value(), c.before.has_value());
        if (after) {
            EXPECT_EQ(after->left, c.before->left);
            EXPECT_EQ(after->top, c.before->top);
            EXPECT_EQ(after->right, c.before->right);
            EXPECT_EQ(after->bottom, c.before->bottom);
        }
    }
}

// ---- a drag keeps Continue and Stop on the screen ----------------------------------------------

TEST_F(Panels, ADragStopsWhereContinueOrStopWouldLeaveTheScreen) {
    struct Drag {
        const char* edge;
        int dx, dy;
    };
    const Drag drags[] = {{"a small way", 20, 10}, {"left", -5000, 0}, {"right", 5000, 0}, {"top", 0, -5000},
                          {"bottom", 0, 5000}, {"top left", -5000, -5000}};
    std::vector<std::string> failures;
    Viewer([&](Hwnd panel) {
        for (const Drag& d : drags) {
            SysRect now{}, buttons{};
            SysGetWindowRect(panel, &now);
            SysRect wanted{now.left + d.dx, now.top + d.dy, now.right + d.dx, now.bottom + d.dy};
            SysSendMessage(panel, WM_MOVING, 0, reinterpret_cast<LParam>(&wanted));
            // The size stays; where it lands, both buttons are whole on the screen.
            EXPECT_EQ(wanted.right - wanted.left, now.right - now.left) << d.edge;
            EXPECT_EQ(wanted.bottom - wanted.top, now.bottom - now.top) << d.edge;
            SysRect c{}, s{};
            SysGetWindowRect(sim::Control(panel, IDC_CONTINUE), &c);
            SysGetWindowRect(sim::Control(panel, IDC_STOP), &s);
            buttons = {std::min(c.left, s.left), std::min(c.top, s.top), std::max(c.right, s.right),
                       std::max(c.bottom, s.bottom)};
            const int x = wanted.left - now.left, y = wanted.top - now.top;
            EXPECT_GE(buttons.left + x, 0) << d.edge;
            EXPECT_GE(buttons.top + y, 0) << d.edge;
            EXPECT_LE(buttons.right + x, 1024) << d.edge;
            EXPECT_LE(buttons.bottom + y, 768) << d.edge;
            // As far as it may go: a button touches the edge dragged over,
            // and a small drag is not changed at all.
            if (d.dx < -1000) { EXPECT_EQ(buttons.left + x, 0) << d.edge; }
            if (d.dx > 1000) { EXPECT_EQ(buttons.right + x, 1024) << d.edge; }
            if (d.dy < -1000) { EXPECT_EQ(buttons.top + y, 0) << d.edge; }
            if (d.dy > 1000) { EXPECT_EQ(buttons.bottom + y, 768) << d.edge; }
            if (d.dx > -1000 && d.dx < 1000 && d.dy > -1000 && d.dy < 1000) {
                EXPECT_EQ(x, d.dx) << d.edge;
                EXPECT_EQ(y, d.dy) << d.edge;
            }
            // The panel goes there; the clip follows it.
            SysMoveWindow(panel, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                          false);
            SysSendMessage(panel, WM_MOVE, 0, 0);
            const std::optional<SysRect> clip = sim::CursorClip();
            EXPECT_TRUE(clip && clip->left == wanted.left && clip->top == wanted.top) << d.edge;
        }
        return PressContinue(panel);
    });
    EXPECT_EQ(Run(":#M\ntext\n#\n"), 0);
    EXPECT_EQ(panels, 1);
}

// ---- Continue and Stop arriving together, and a template that cannot run ------------------

TEST_F(Panels, AContinueAndAStopArrivingTogetherEndThePanelOnceWithTheFirst) {
    // The viewer presses Continue while the automatic continue is already
    // waiting in the queue, and a Stop is queued behind it: one close, the
    // run goes on, the font released once.
    Viewer([](Hwnd panel) {
        SysPostMessage(panel, WM_COMMAND, IDC_STOP, 0);
        return PressContinue(panel);
    });
    std::string text;
    for (int i = 0; i < 60; ++i) text += "word ";
    EXPECT_EQ(Run((":F1\n:#S\n" + text + "\n#\nafter").c_str()), 0);
    EXPECT_EQ(sim::Since(0, {sim::Kind::EndDialog}).size(), 1u);
    EXPECT_EQ(sim::BadFontDeletes(), 0);
    EXPECT_EQ(sim::LiveFontsCreated(), 0);
    EXPECT_EQ(Typed(), "after");
}

TEST_F(Panels, ATemplateThatCannotBeLoadedIsReportedAndTheScriptIsNotSwallowed) {
    sim::FailDialogs(true);
    EXPECT_EQ(Run(":#W\nThe text\n#\nnot typed"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't show the panel DLGTEXT_WIDE");
    EXPECT_EQ(Typed(), "");
    EXPECT_TRUE(sim::HardwareInputEnabled());
    EXPECT_EQ(sim::DisplayCount(), 0);
}

TEST_F(Panels, StopClosesTheLaunchedProgramsAndKeepsTheFocusRoundTrip) {
    sim::RegisterProgram({.module = "C:\\APPS\\WRITER.EXE", .title = "Writer"});
    sim::SetActive(0);  // the launch waits for the new window to become active
    sim::SetFocus(0);
    Viewer([](Hwnd panel) { return sim::Click(panel, IDC_STOP); });
    EXPECT_EQ(Run(":(writer.exe\nab:#\ntext\n#\nnot typed"), 0);
    EXPECT_EQ(Typed(), "ab");
    ASSERT_EQ(sim::StartedPrograms().size(), 1u);
    EXPECT_FALSE(sim::Exists(sim::StartedPrograms()[0].window));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Panels, AfterAPanelTheFocusIsBackAndTheScriptTypesOnIntoTheEditor) {
    const Hwnd field = sim::AddWindow({.title = "", .className = "Edit", .parent = editor});
    sim::SetFocus(field);
    Viewer(PressContinue);
    EXPECT_EQ(Run("a:#\ntext\n#\nb"), 0);
    const auto posts = Posts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().window, field);
    EXPECT_EQ(Typed(), "ab");
}

}  // namespace
}  // namespace kvtest

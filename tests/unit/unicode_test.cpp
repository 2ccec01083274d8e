// Text in any language on its whole way: a UTF-8 script's and an 8-bit
// script's text through every panel (text, title, captions, labels, fields,
// what Continue stores and "$n" then types), window titles, command lines,
// directories and error messages, and every capacity cut between characters.
// The simulated desktop holds its text in UTF-8 and reads an 8-bit text as
// Windows-1252.
#include <functional>
#include <utility>
#include <vector>
#include <set>
#include <string>

#include "resources/korvel.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

// What the player typed, a Unicode post as its UTF-8 bytes and an 8-bit
// character as its byte.
std::string TypedUtf8(const std::vector<sim::Event>& posts) {
    std::string out;
    for (const sim::Event& e : posts) {
        if (e.message == WM_KEYDOWN && e.wParam == VK_SPACE) out += ' ';
        if (e.message != WM_CHAR) continue;
        const auto c = static_cast<std::uint32_t>(e.wParam);
        if (e.value != 1 || c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                    static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return out;
}

class Unicode : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        editor = sim::AddWindow({.title = "Editor", .className = "Edit", .module = "C:\\APPS\\EDITOR.EXE"});
        sim::SetFocus(editor);
    }
    // The viewer acts once on each panel that opens.
    void Viewer(std::function<bool(Hwnd)> act) {
        sim::SetViewer([this, act](Hwnd panel) { return acted.insert(panel).second && act(panel); });
    }
    static std::string Text(Hwnd panel, int id) {
        const sim::WindowInfo* info = sim::ControlInfo(panel, id);
        return info ? info->text : "<none>";
    }
    std::string Typed() const { return TypedUtf8(Posts()); }

    Hwnd editor = 0;
    std::set<Hwnd> acted;
};

// ---- the panels ---------------------------------------------------------------------

struct PanelCase {
    const char* what;
    const char* panelWord;  // the word in the script's encoding
    const char* shown;      // what the panels show: UTF-8
    const char* viewerTypes;  // UTF-8, into the form's field
    const char* stored;     // what Continue stores, in the script's encoding
};

// "€" is 0x80 in Windows-1252; Greek is outside it and comes back as "?".
const PanelCase kPanelCases[] = {
    {"UTF-8: German", "Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e", "w\xC3\xA4hrend",
     "w\xC3\xA4hrend"},
    {"UTF-8: Greek, Cyrillic, Chinese and a character beyond the BMP",
     "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
     "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD \xF0\x9D\x84\x9E",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD \xF0\x9D\x84\x9E"},
    {"8-bit: byte for byte", "Gr\xF6\xDF" "e \x80", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
     "\xE9t\xE9 \x80"},
    {"8-bit: what the code page lacks is a question mark", "caf\xE9", "caf\xC3\xA9", "\xCE\xB1\xCE\xB2", "??"},
};

class PanelTextAsWritten : public Unicode, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelTextAsWritten, ShowsAsWrittenAndStoresWhatTheViewerTyped) {
    const PanelCase& c = GetParam();
    const std::string w = c.panelWord;
    std::string text, menuTitle, caption, formTitle, label, field;
    int panel = 0;
    Viewer([&](Hwnd p) {
        switch (panel++) {
            case 0: text = Text(p, IDC_TEXT); return sim::Click(p, IDC_CONTINUE);
            case 1:
                menuTitle = Text(p, IDC_TEXT);
                caption = Text(p, IDC_MENU_ITEM1);
                return sim::Click(p, IDC_CONTINUE);
            default:
                formTitle = Text(p, IDC_TEXT);
                label = Text(p, 521);
                field = Text(p, 501);
                return sim::TypeInto(p, 501, c.viewerTypes) && sim::Click(p, IDC_CONTINUE);
        }
    });
    const std::string script = ":#\n" + w + "\n#\n:*\n" + w + "\n1Next|" + w + "\n*\n:LNext\n:$1" + w +
                               "\n:%\n" + w + "\n1" + w + "\n2\n%\n$1";
    ASSERT_EQ(Run(script.c_str()), 0);
    const std::string shown = c.shown;
    EXPECT_EQ(text, shown + " ");
    EXPECT_EQ(menuTitle, shown + " ");
    EXPECT_EQ(caption, shown);
    EXPECT_EQ(formTitle, shown + " ");
    EXPECT_EQ(label, shown);
    EXPECT_EQ(field, shown);
    EXPECT_STREQ(core::ThePlayer.reader.variables[1], c.stored);
    // "$1" types what was stored: Unicode in a UTF-8 script, bytes in an 8-bit one.
    EXPECT_EQ(Typed(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PanelTextAsWritten, ::testing::ValuesIn(kPanelCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- the buttons' captions -------------------------------------------------------

TEST_F(Unicode, ButtonCaptionsInTheTutorialsLanguageHoldForThePanelsThatFollow) {
    std::vector<std::pair<std::string, std::string>> seen;
    Viewer([&](Hwnd p) {
        seen.emplace_back(Text(p, IDC_CONTINUE), Text(p, IDC_STOP));
        return sim::Click(p, IDC_CONTINUE);
    });
    const std::string cut = std::string(30, 'x') + "\xC3\xA4";  // 32 bytes: the "ä" does not fit whole
    const std::string script = ":#\none\n#\n:N&Weiter|&Abbrechen\n:*\ntwo\n1A|a\n*\n:LA\n:%\nthree\n1F\n%\n"
                               ":N|&\xC3\x9C" "berspringen\n:#\nfour\n#\n:N" + cut + "\n:#\nfive\n#\n:N\n:#\nsix\n#\n";
    ASSERT_EQ(Run(script.c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"&Continue", "&Stop"},  // the templates' own
        {"&Weiter", "&Abbrechen"},
        {"&Weiter", "&Abbrechen"},  // every kind of panel
        {"&Continue", "&\xC3\x9C" "berspringen"},
        {std::string(30, 'x'), "&Stop"},
        {"&Continue", "&Stop"},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].first, expected[i].first);
        EXPECT_EQ(seen[i].second, expected[i].second);
    }
}

// ---- capacities in bytes, cut between characters ----------------------------------

TEST_F(Unicode, CapacitiesAreBytesAndNeverCutInsideACharacter) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string caption, text;
    Viewer([&](Hwnd p) {
        if (sim::ControlInfo(p, IDC_MENU_ITEM1)) {
            caption = Text(p, IDC_MENU_ITEM1);
        } else {
            text = Text(p, IDC_TEXT);
        }
        return sim::Click(p, IDC_CONTINUE);
    });
    // The caption holds 60 bytes: 59 letters and a euro sign leave the sign out.
    std::string line;
    for (int i = 0; i < 16; ++i) line += std::string(254, 'a') + "\n";  // 16 lines of 255 bytes with their blanks
    const std::string script = ":*\nT\n1Next|" + std::string(59, 'c') + euro + "\n*\n:LNext\n:#\n" + line +
                               std::string(14, 'b') + euro + "\n#\n";
    ASSERT_EQ(Run(script.c_str()), 0);
    EXPECT_EQ(caption, std::string(59, 'c'));
    // The text holds 4,095 bytes: 16 lines of 255 and 14 letters leave one
    // byte, too few for the sign; the line's blank still fits.
    ASSERT_EQ(text.size(), 16u * 255 + 15);
    EXPECT_EQ(text.substr(text.size() - 15), std::string(14, 'b') + " ");
}

TEST_F(Unicode, AFieldTypedBeyondItsCapacityKeepsWholeCharactersOnly) {
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes
    Viewer([&](Hwnd p) { return sim::TypeInto(p, 501, std::string(253, 'x') + clef) && sim::Click(p, IDC_CONTINUE); });
    ASSERT_EQ(Run(":%\n1Name\n%\n"), 0);
    EXPECT_EQ(std::string(core::ThePlayer.reader.variables[1]), std::string(253, 'x'));  // 255 bytes of room: the clef is left out

    sim::Reset();
    acted.clear();
    Viewer([&](Hwnd p) { return sim::TypeInto(p, 501, std::string(251, 'x') + clef) && sim::Click(p, IDC_CONTINUE); });
    ASSERT_EQ(Run(":%\n1Name\n%\n$1"), 0);
    EXPECT_EQ(std::string(core::ThePlayer.reader.variables[1]), std::string(251, 'x') + clef);
    // The character beyond the BMP is typed as one character, not as two halves.
    const std::vector<sim::Event> posts = Posts();
    ASSERT_EQ(posts.size(), 252u);
    EXPECT_EQ(posts.back().wParam, 0x1D11Eu);
}

// ---- titles, command lines, directories and messages ---------------------------------

struct OutsideCase {
    const char* what;
    const char* script;
    sim::Kind kind;
    const char* text;  // the event's text, UTF-8
};

const OutsideCase kOutsideCases[] = {
    {"UTF-8 command line", ":(notepad.exe Gr\xC3\xB6\xC3\x9F" "e.txt\n", sim::Kind::Launch,
     "notepad.exe Gr\xC3\xB6\xC3\x9F" "e.txt"},
    {"8-bit command line", ":(notepad.exe Gr\xF6\xDF" "e.txt\n", sim::Kind::Launch,
     "notepad.exe Gr\xC3\xB6\xC3\x9F" "e.txt"},
    {"UTF-8 directory", ":DC:\\\xC3\x9C" "bungen\n", sim::Kind::ChangeDir, "C:\\\xC3\x9C" "bungen"},
    {"8-bit directory", ":DC:\\\xDC" "bungen\n", sim::Kind::ChangeDir, "C:\\\xC3\x9C" "bungen"},
    {"UTF-8 error about a label, in the box", ":G\xC3\x9C" "bersicht\n", sim::Kind::MessageBox,
     "label: <:L\xC3\x9C" "bersicht>"},
    {"UTF-8 error about a label, on the terminal", ":G\xC3\x9C" "bersicht\n", sim::Kind::StdErr,
     "\xC3\x9C" "bersicht"},
    {"8-bit error about a label", ":G\xDC" "bersicht\n", sim::Kind::MessageBox, "\xC3\x9C" "bersicht"},
    // Behind a byte-order mark, each byte that begins no character is one
    // U+FFFD in its place; the rest of the text stays.
    {"a wrong byte in a command line", "\xEF\xBB\xBF:(notepad.exe a\xFF" "b.txt\n", sim::Kind::Launch,
     "notepad.exe a\xEF\xBF\xBD" "b.txt"},
    {"a cut character in a command line", "\xEF\xBB\xBF:(notepad.exe \xC3\xB6\xC3.txt\n", sim::Kind::Launch,
     "notepad.exe \xC3\xB6\xEF\xBF\xBD.txt"},
    {"a wrong byte in an error's box", "\xEF\xBB\xBF:GNo\x80\x80where\n", sim::Kind::MessageBox,
     "Can't find label: <:LNo\xEF\xBF\xBD\xEF\xBF\xBDwhere>"},
};

class Outside : public Unicode, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(Outside, CarriesTheTextAsWritten) {
    const OutsideCase& c = GetParam();
    sim::RegisterProgram({.module = "C:\\WINDOWS\\NOTEPAD.EXE", .title = "Notepad"});
    Run(c.script);
    bool found = false;
    for (const sim::Event& e : sim::Since(0, {c.kind}))
        found = found || e.text.find(c.text) != std::string::npos;
    EXPECT_TRUE(found) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Outside, ::testing::ValuesIn(kOutsideCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Unicode, FindsAWindowByATitleWithUmlautsInEitherEncoding) {
    for (const char* script : {":<\xC3\x9C" "bersicht|3\n", ":<\xDC" "bersicht|3\n"}) {
        SCOPED_TRACE(script);
        sim::Reset();
        const Hwnd overview = sim::AddWindow({.title = "\xC3\x9C" "bersicht", .module = "C:\\APPS\\LEDGER.EXE"});
        EXPECT_EQ(Run(script), 0);
        const auto shows = sim::Since(0, {sim::Kind::ShowWindow});
        ASSERT_FALSE(shows.empty());
        EXPECT_EQ(shows.back().window, overview);
        EXPECT_EQ(shows.back().value, SW_HIDE);
    }
}

// A wrong byte behind a byte-order mark empties nothing: the panel's text
// and title, and the title ":<" looks for, keep every other character.
TEST_F(Unicode, WrongBytesBehindAByteOrderMarkBecomeReplacementCharactersInPlace) {
    const std::string mark = "\xEF\xBB\xBF", replacement = "\xEF\xBF\xBD";
    std::string text, title;
    Viewer([&](Hwnd panel) {
        (text.empty() ? text : title) = Text(panel, IDC_TEXT);
        return sim::Click(panel, IDC_CONTINUE);
    });
    const Hwnd window = sim::AddWindow({.title = "Le" + replacement + "dger", .module = "C:\\APPS\\LEDGER.EXE"});
    EXPECT_EQ(Run((mark + ":#\nA\xFF" "B \xE2\x82 \xC3\xA4\n#\n:%\nT\xC0\xAFitle\n1Name\n%\n:<Le\xFE" "dger|3\n").c_str()),
              0)
        << (Boxes().empty() ? "" : Boxes()[0].text);
    EXPECT_EQ(text, "A" + replacement + "B " + replacement + replacement + " \xC3\xA4 ");
    EXPECT_EQ(title, "T" + replacement + replacement + "itle ");
    const auto shows = sim::Since(0, {sim::Kind::ShowWindow});
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows.back().window, window);
    EXPECT_EQ(shows.back().value, SW_HIDE);
}

TEST_F(Unicode, ALongErrorMessageIsCutBetweenCharacters) {
    std::string label;
    for (int i = 0; i < 120; ++i) label += "\xC3\x9C";  // 240 bytes
    label += "x";
    Run((":G" + label + "\n").c_str());
    const std::string text = core::ThePlayer.shell.errorText;
    ASSERT_GE(text.size(), 250u);
    const unsigned char last = static_cast<unsigned char>(text.back());
    EXPECT_TRUE(last == 0x9C || last < 0x80) << "the message ends inside a character";
    EXPECT_EQ(text.find('x'), std::string::npos);
}

}  // namespace
}  // namespace kvtest

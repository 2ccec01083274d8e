// The script checker: one row per rule, with the exact place of each
// diagnostic, and scripts that check clean.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "author/check.h"
#include "author/panel_content.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

struct CheckCase {
    const char* name;
    std::string script;
    // "LINE:COLUMN: error|warning: a part of the text", in order.
    std::vector<std::string> expected;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const std::string Long300(300, 'x');

const CheckCase kCases[] = {
    {"clean", ":(notepad.exe|1\n:=40\n:LTop\nHello]: world]!\n:$1x\n$1:GTop\n", {}},
    {"go-to without its label", "Hi\n:GIntro\n", {"2:1: error: go-to target \"Intro\" matches no label"}},
    {"label differing in case", ":Lintro\n:GIntro\n",
     {"2:1: error: go-to target \"Intro\" matches no label: no line reads exactly \":LIntro\"; line 1 \":Lintro\" "
      "differs only in case or blanks"}},
    {"label with a trailing blank", "ab:GEnd\n:LEnd \n", {"1:3: error: go-to target \"End\" matches no label"}},
    {"go-to mid-line", "text :GEnd\n:LEnd\n", {}},
    {"rhythm", ":=40\n:~30|7|1\n:~\n", {}},
    {"rhythm beyond its spread", ":~150|7\n",
     {"1:1: warning: a rhythm's spread is at most 100 (percent of the pace): 150 plays as 100"}},
    {"rhythm spread beyond sixteen bits", ":~40000|7\n",
     {"1:1: warning: a rhythm's spread is at most 100 (percent of the pace): 40000 plays as 100"}},
    // The commands the older rules typed as text where they follow text.
    {"a new command after text", "Step 1:Write your name\n",
     {"1:7: warning: \":W\" after text on the same line is the command \"wait for a window\", where older players "
      "typed it as text; write \"]:\" to type the colon, or put the command on a line of its own"}},
    {"each new command after text", "a:>OK|2\nb:^OK\nc:N|\nd:~\n",
     {"1:2: warning: \":>\" after text on the same line is the command \"move onto a control\", where older "
      "players typed it as text; write \"]:\" to type the colon, or put the command on a line of its own",
      "2:2: warning: \":^\" after text on the same line is the command \"anchor the next panel to a control\", "
      "where older players typed it as text; write \"]:\" to type the colon, or put the command on a line of its own",
      "3:2: warning: \":N\" after text on the same line is the command \"captions of Continue and Stop\", where "
      "older players typed it as text; write \"]:\" to type the colon, or put the command on a line of its own",
      "4:2: warning: \":~\" after text on the same line is the command \"rhythm\", where older players typed it "
      "as text; write \"]:\" to type the colon, or put the command on a line of its own"}},
    {"new commands at a line's start or after commands only", ":=10:>OK|2\n:^OK\n:^\n]:Wait\n", {}},
    {"a move onto no name", ":>|3\n",
     {"1:1: warning: \":>\" without a control's name waits for a control with no text; write the text the viewer "
      "reads on it (\":>Go To|8\") or \"#ID\""}},
    {"label inside a panel's content counts", ":GX\n:#\n:LX\n#\n", {}},
    {"text panel without closing line", "a\n:#M\none\ntwo\n",
     {"2:1: error: the text panel has no closing line (a line beginning with \"#\"): its content runs to the end of "
      "the script (2 lines)"}},
    {"menu without closing line", ":*\n1A|a\n:LA\n", {"1:1: error: the menu panel has no closing line"}},
    {"paragraph mark before the closing character", ":#\ntext\n.S#\nafter\n", {}},
    {"colon and a blank", "Note: this\n",
     {"1:5: warning: \":\" followed by a blank is no command: the colon is not typed and a blank is typed as "
      "text; \"]:\" types a colon"}},
    {"colon and no command letter", "a:Z1\n", {"1:2: warning: \":\" followed by \"Z\" is no command"}},
    {"colon at the end of a line", "abc:\n", {"1:4: warning: \":\" at the end of a line does nothing"}},
    {"colon after an option letter", ":OX:Q\n",
     {"1:4: warning: \":\" followed by \"Q\" is no command"}},
    {"counted command goes on behind its digits", ":=250: \n", {"1:6: warning: \":\" followed by a blank"}},
    {"fixed width takes three", ":KS1: \n", {"1:5: warning: \":\" followed by a blank"}},
    {"escaped colon is typed", "time]: 10\n", {}},
    {"a text colour too close to its background", ":f19\n:#\nx\n#\n:#\ny\n#\n",
     {"2:1: warning: the panel's text colour 19 (\":f\") on background 18 (\":b\") has a contrast of only 1.3:1"}},
    {"the pair counts only when a panel opens, and not without the look", ":f19\n:b4\n:#\nx\n#\n:R0\n:b18\n:#\ny\n#\n",
     {}},
    {"black on light grey reads well", ":b0\n:#\nx\n#\n", {}},
    {"button captions in German", ":N&Weiter|&Abbrechen\n", {}},
    {"button captions sharing their mnemonic", ":N&Schlie\xC3\x9F" "en|&Stop\n",
     {"1:1: warning: Continue and Stop have the same mnemonic \"s\""}},
    {"a button caption longer than a button holds", ":N" + std::string(40, 'c') + "\n",
     {"1:1: warning: the Continue caption is longer than a button holds (31 bytes)"}},
    {"a button caption cut between two characters", ":N" + std::string(30, 'c') + "\xC3\xA4\xC3\xB6\n",
     {"1:1: warning: the Continue caption is longer than a button holds (31 bytes) and is cut to \"" +
      std::string(30, 'c') + "\""}},
    {"long menu target cut between two characters", ":*\n1ABCDEFGHIJKLMNO\xC3\xA4|x\n*\n:LABCDEFGHIJKLMNO\n",
     {"2:2: warning: the target is 17 characters long; a menu item keeps 16, and its go-to looks for "
      "\":LABCDEFGHIJKLMNO\""}},
    {"label defined twice", ":LA\n:LA\n:GA\n",
     {"2:1: warning: label \"A\" is defined again; the go-to finds the first definition, line 1"}},
    {"menu item line without a bar", ":*\n1Intro\n2B|Second\n*\n:LB\n",
     {"2:1: warning: menu item line without \"|\" is ignored"}},
    {"menu item target without a label", ":*\nTitle\n1Nowhere|Go\n*\n",
     {"3:2: error: menu item target \"Nowhere\" matches no label"}},
    {"menu item beyond the capacity", ":*M\n1A|one\n7A|seven\n*\n:LA\n",
     {"3:1: warning: menu item 7 is beyond the capacity of DLGMENU_5 (1 to 5) and is not offered"}},
    {"small menu holds two", ":*S\n1A|one\n3A|three\n*\n:LA\n",
     {"3:1: warning: menu item 3 is beyond the capacity of DLGMENU_2 (1 to 2)"}},
    {"form field beyond the default's capacity", ":%\nName\n1First\n2Second\n%\n",
     {"4:1: warning: form field 2 is beyond the capacity of DLGEDIT_1 (1) and is not offered"}},
    {"long menu target is cut as the panel cuts it", ":*\n1ABCDEFGHIJKLMNOPQR|x\n*\n:LABCDEFGHIJKLMNOP\n",
     {"2:2: warning: the target is 18 characters long; a menu item keeps 16, and its go-to looks for "
      "\":LABCDEFGHIJKLMNOP\""}},
    {"large form holds nine", ":%L\n9Ninth\n%\n", {}},
    {"Ctrl+Z ends the script", "ab\ncd\x1a" "ef\n:LEnd\n", {"2:3: warning: a Ctrl+Z (byte 0x1A) ends the script here"}},
    {"escape before a letter that names no key", "a]d]D\n",
     {"1:2: warning: \"]\" followed by \"d\" names no key: key code 0 is pressed, which programs ignore; the key "
      "letters are upper case (\"]D\")"}},
    {"prefix makes the escaped letter a key", "#]d\n", {}},
    {"escape before a blank", "] x\n", {"1:1: warning: \"]\" followed by a blank names no key"}},
    {"escape at the end of a line", "ab]\n", {"1:3: warning: \"]\" at the end of a line presses no key"}},
    {"line longer than 255 characters", "ok\n" + Long300 + "\n",
     {"2:256: warning: line longer than 255 characters"}},
    {"a line of exactly 255 is one piece", std::string(255, 'y') + "\n", {}},
    {"variable command without a digit", ":$x\n", {"1:1: warning: \":$\" without a digit sets no variable"}},
    {"label mid-line defines none", "a:LX\n:GX\n",
     {"1:2: warning: \":L\" defines a label only as a line of its own",
      "2:1: error: go-to target \"X\" matches no label"}},
    {"text after a move is dropped", ":M10|10:BL1\n",
     {"1:1: warning: the rest of the line after a move is dropped: \":BL1\" is never played"}},
    {"no size letter in the size position", ":#U\n#\n",
     {"1:3: warning: \"U\" in the size position is no size letter of a text panel (LMSWN): the panel gets its "
      "default size, DLGTEXT_BIG"}},
    {"variable that nothing sets", "price $5\n:$1x\n$1\n",
     {"1:7: warning: $5 types variable 5, which nothing in the script sets (it is empty); \"]$\" types a dollar "
      "sign"}},
    {"variable set by a form field or later in the file", "$2$3\n:%M\n2Name\n%\n:$3later\n", {}},
    {"comments and panel text are not scanned", "// Note: this\n:#\nNote: a ]d\n#\n", {}},
    {"crlf lines", ":LA\r\n:GA\r\nok\r\n", {}},
    {"a byte-order mark is no part of the first line", "\xEF\xBB\xBF:LTop\n:GTop\n", {}},
    {"a UTF-8 character is not cut at the end of a piece", std::string(254, 'a') + "\xC3\xA9]d\n",
     {"1:255: warning: line longer than 255 characters",
      "1:257: warning: \"]\" followed by \"d\" names no key: key code 0 is pressed, which programs ignore; the key "
      "letters are upper case (\"]D\")"}},
    {"a NUL in a long line keeps the later lines in place",
     std::string(300, 'a') + std::string(1, '\0') + std::string(300, 'b') + "\nok\nx:Z\n",
     {"1:256: warning: line longer than 255 characters", "3:2: warning: \":\" followed by \"Z\" is no command"}},
    {"menu offering no item", ":*\nChoose\n*\n",
     {"1:1: error: the menu panel offers no item: its Continue goes to no label, and the run ends with \"Can't "
      "find label: <:L>\""}},
    {"menu whose only item has no caption", ":*\n1A|\n*\n:LA\n",
     {"1:1: error: the menu panel offers no item", "2:1: warning: menu item 1 has no caption"}},
    {"variable in panel text", ":#\nYou typed $1 here\n#\n:$1x\n",
     {"2:11: warning: \"$1\" in a panel is shown as written"}},
    {"launch without an extension", ":(notepad\n",
     {"1:1: warning: the program \"notepad\" is named without its extension: the system looks for \"notepad.exe\""}},
    {"quoted launch with blanks and an extension", ":(\"C:\\Program Files\\Write\\wordpad.exe\" a.txt|1\n", {}},
    {"quoted launch without an extension", ":(\"C:\\My Apps\\tool\" -x\n",
     {"1:1: warning: the program \"C:\\My Apps\\tool\" is named without its extension"}},
    {"wait for a window", ":(notepad.exe\n%s\n:WSave As|5\nletter]!\n", {}},
    {"wait without a title", ":W|5\n", {"1:1: warning: \":W\" without a title"}},
};

class Check : public SimTest, public ::testing::WithParamInterface<CheckCase> {};
class CheckFile : public SimTest {};

std::vector<std::string> Diagnostics(const std::string& path) {
    author::ScriptText text;
    std::string why;
    EXPECT_TRUE(author::ReadScriptText(path, &text, &why)) << why;
    std::vector<std::string> out;
    for (const author::Diagnostic& d : author::CheckScript(text))
        out.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
                      (d.severity == author::Severity::Error ? "error: " : "warning: ") + d.text);
    return out;
}

TEST_P(Check, Diagnoses) {
    const CheckCase& c = GetParam();
    const std::vector<std::string> got = Diagnostics((folder / WriteScript(c.script)).string());
    ASSERT_EQ(got.size(), c.expected.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].substr(0, std::string(c.expected[i]).size()), c.expected[i]) << got[i];
}

INSTANTIATE_TEST_SUITE_P(Rules, Check, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// The checker asks the engine which characters are commands; a character
// that the interpreter takes must never be reported as no command, and
// every other one must.
TEST_F(CheckFile, ColonWarningAgreesWithTheInterpreter) {
    const std::string commands = "#*%=+TLG$DRXYFfbICKMBSOP()<W~N>^";
    for (int c = 1; c < 256; ++c) {
        if (c == '\n' || c == '\r' || c == 0x1A) continue;  // a Ctrl+Z ends the script
        std::string script = "a:";
        script += static_cast<char>(c);
        script += "\n";
        const std::vector<std::string> got = Diagnostics((folder / WriteScript(script)).string());
        bool noCommand = false;
        for (const std::string& d : got) noCommand |= d.find("is no command") != std::string::npos;
        EXPECT_EQ(noCommand, commands.find(static_cast<char>(c)) == std::string::npos) << "character " << c;
    }
}

TEST_F(CheckFile, UnreadableFile) {
    author::ScriptText text;
    std::string why;
    EXPECT_FALSE(author::ReadScriptText((folder / "missing.txt").string(), &text, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(author::ReadScriptText(folder.string(), &text, &why));
    EXPECT_EQ(why, "it is a directory");
}

// A script is read once, whatever it is: from a FIFO or a pipe the pieces
// are those of the same bytes in a file, and only the file can be opened
// again by its name.
std::string Layout(const author::ScriptText& text) {
    std::string out;
    for (const author::Piece& p : text.pieces)
        out += std::to_string(p.line) + ":" + std::to_string(p.column) + " [" + std::to_string(p.begin) + "," +
               std::to_string(p.end) + ") " + std::string(p.text) + (p.lineEnds ? "|\n" : "\n");
    return out;
}

TEST_F(CheckFile, ReadsFilesPipesAndFifosAlike) {
    const std::string script = "\xEF\xBB\xBF:LTop\r\n" + std::string(300, 'a') + "\n\nx:GTop\nlast";
    const std::string file = (folder / WriteScript(script)).string();
    author::ScriptText expected;
    std::string why;
    ASSERT_TRUE(author::ReadScriptText(file, &expected, &why)) << why;
    EXPECT_TRUE(expected.regularFile);
    EXPECT_EQ(expected.pieces[0].begin, 3);  // behind the byte-order mark
    EXPECT_EQ(expected.pieces[0].text, ":LTop");

    const std::string fifo = (folder / "script.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string piped = "/dev/fd/" + std::to_string(ends[0]);
    for (const std::string& source : {fifo, piped}) {
        // The writer stands for the program at the other end.
        std::thread writer([&] {
            if (source == fifo) {
                std::FILE* out = std::fopen(fifo.c_str(), "wb");
                std::fwrite(script.data(), 1, script.size(), out);
                std::fclose(out);
            } else {
                (void)!write(ends[1], script.data(), script.size());
                close(ends[1]);
            }
        });
        author::ScriptText text;
        EXPECT_TRUE(author::ReadScriptText(source, &text, &why)) << source << ": " << why;
        writer.join();
        EXPECT_FALSE(text.regularFile) << source;
        EXPECT_EQ(Layout(text), Layout(expected)) << source;
        EXPECT_EQ(text.bytes(), script) << source;
    }
    close(ends[0]);
}

// More than the tools read is refused without reading it all: a sparse
// file is refused by its size, a device that never ends at the bound.
TEST_F(CheckFile, RefusesScriptsOverTheBound) {
    const std::filesystem::path big = folder / "big.txt";
    std::ofstream(big.string()).put('a');
    std::filesystem::resize_file(big, static_cast<std::uintmax_t>(author::kMaxScriptBytes) + 1);
    for (const std::string& source : {big.string(), std::string("/dev/zero")}) {
        author::ScriptText text;
        std::string why;
        EXPECT_FALSE(author::ReadScriptText(source, &text, &why)) << source;
        EXPECT_EQ(why, "longer than 100 MB (104857600 bytes), the most the tools read") << source;
        EXPECT_TRUE(text.pieces.empty());
    }
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// The pieces' places agree with the player's stream: where ftell stands
// after each ReadScriptLine is where the piece is said to end.
TEST_F(CheckFile, PieceEndsAgreeWithTheStream) {
    std::string script = "short\r\n\r\n" + std::string(300, 'a') + "\n" + std::string(255, 'b') + "\n";
    script += std::string("nul\0inside\n", 11) + std::string(254, 'c') + "\r\n";
    // A NUL early in a long line ends it: the rest is passed over.
    script += std::string("x\0", 2) + std::string(400, 'y') + "\nlast without feed";
    const std::string path = (folder / WriteScript(script)).string();
    author::ScriptText text;
    std::string why;
    ASSERT_TRUE(author::ReadScriptText(path, &text, &why)) << why;
    core::ThePlayer.reader.file = std::fopen(path.c_str(), "rb");
    core::ThePlayer.reader.open = 1;
    std::size_t i = 0;
    for (; script::ReadScriptLine(core::ThePlayer.reader); ++i) {
        ASSERT_LT(i, text.pieces.size());
        EXPECT_EQ(text.pieces[i].end, std::ftell(core::ThePlayer.reader.file)) << "piece " << i;
        EXPECT_EQ(text.pieces[i].text, core::ThePlayer.reader.line.text) << "piece " << i;
    }
    EXPECT_EQ(i, text.pieces.size());
    script::CloseScript(core::ThePlayer.reader);
    // Lines and columns: the 300-character line is line 3 in two pieces.
    EXPECT_EQ(text.pieces[2].line, 3);
    EXPECT_EQ(text.pieces[3].line, 3);
    EXPECT_EQ(text.pieces[3].column, 256);
    EXPECT_EQ(text.pieces.back().line, 8);
    EXPECT_EQ(text.pieces[text.pieces.size() - 2].text, "x");
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// The checker reads panel content as the panels' own start does: the text
// and the items the player's panel is given are the ones the checker sees
// (cut to the panel's capacities).
class PanelContentAgrees : public RunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PanelContentAgrees, WithThePanelStart) {
    const std::string script = GetParam();
    // What the panel start gave the open panel.
    std::string panelText;
    std::vector<std::pair<std::string, std::string>> items;
    bool shown = false;
    sim::SetViewer([&](Hwnd dialog) {
        shown = true;
        panelText = core::ThePlayer.panel.text.text;
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) items.emplace_back(core::ThePlayer.panel.items[n].target, core::ThePlayer.panel.items[n].caption);
        return sim::Click(dialog, 2);
    });
    Run(script.c_str());
    ASSERT_TRUE(shown);

    author::ScriptText text;
    std::string why;
    ASSERT_TRUE(author::ReadScriptText((folder / "script.txt").string(), &text, &why)) << why;
    author::PanelContent panel;
    panel.kind = script[1] == '#' ? author::PanelKind::Text : script[1] == '*' ? author::PanelKind::Menu
                                                                               : author::PanelKind::Form;
    std::size_t i = 1;
    while (i < text.pieces.size() && !author::AddContentLine(&panel, text.pieces[i], static_cast<int>(i))) ++i;
    author::FinishContent(&panel);
    EXPECT_EQ(panel.text.substr(0, author::kPanelTextCapacity), panelText);
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        const author::PanelItem& item = panel.items[n];
        EXPECT_EQ(item.target.substr(0, author::kTargetCapacity), items[n - 1].first) << "item " << n;
        EXPECT_EQ(item.caption.substr(0, author::kCaptionCapacity), items[n - 1].second) << "item " << n;
    }
}

const std::string kLongLine(300, 'w');
const std::string kPanels[] = {
    ":#\nOne line\n\nafter an empty one\n.Sa paragraph\n.s not a mark\n.N#\n",
    ":#\n" + kLongLine + "\n#\n",
    ":*M\nTitle\n0 is title text too\n1A|First\n3B|Third\n1C|First again\n2no bar\n"
    "4ABCDEFGHIJKLMNOPQRSTU|" + std::string(70, 'c') + "\n*\n",
    ":%L\nA form\n1Name\n2\n9Last\n%\n",
};
INSTANTIATE_TEST_SUITE_P(Scripts, PanelContentAgrees, ::testing::Values(kPanels[0].c_str(), kPanels[1].c_str(),
                                                                         kPanels[2].c_str(), kPanels[3].c_str()));

}  // namespace
}  // namespace kvtest

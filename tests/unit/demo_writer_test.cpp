// The recorder's writer: input events in, script text out; the text passes
// the checker, and played on the simulated desktop it gives the same input.
#include <cstdio>
#include <string>
#include <vector>

#include "author/check.h"
#include "script/demo_writer.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

using script::demo::AuthorEvent;
using K = AuthorEvent::Kind;

constexpr SysRect kClient{110, 80, 510, 380};  // 400 x 300 pixels on the screen
constexpr SysRect kWindow{106, 50, 514, 384};  // its whole window, 408 x 334, menu bar and title above it

std::vector<AuthorEvent> Typed(const std::string& text, std::uint64_t from = 1000, std::uint64_t each = 150) {
    std::vector<AuthorEvent> out;
    for (unsigned char c : text) {
        AuthorEvent e;
        e.timeMs = from;
        from += each;
        if (c == '\n') {
            e.kind = K::Key;
            e.virtualKey = VK_RETURN;
        } else {
            e.character = c;
        }
        out.push_back(e);
    }
    return out;
}

AuthorEvent Key(unsigned vk, bool shift, bool control, bool alt, std::uint64_t at) {
    AuthorEvent e;
    e.kind = K::Key;
    e.virtualKey = vk;
    e.shift = shift;
    e.control = control;
    e.alt = alt;
    e.timeMs = at;
    return e;
}

AuthorEvent Front(const std::string& title, std::uint64_t at) {
    AuthorEvent e;
    e.kind = K::Front;
    e.title = title;
    e.timeMs = at;
    e.client = kClient;
    return e;
}

AuthorEvent Button(K kind, int x, int y, std::uint64_t at, SysRect client = kClient) {
    AuthorEvent e;
    e.kind = kind;
    e.point = {x, y};
    e.client = client;
    e.window = kWindow;
    e.timeMs = at;
    e.title = "Editor";
    return e;
}

// A click (press and release) at the point, with the modifiers held ("S", "C", "A").
std::vector<AuthorEvent> Click(int x, int y, std::uint64_t at, const std::string& held = "") {
    AuthorEvent down = Button(K::ButtonDown, x, y, at);
    down.shift = held.find('S') != std::string::npos;
    down.control = held.find('C') != std::string::npos;
    down.alt = held.find('A') != std::string::npos;
    AuthorEvent up = Button(K::ButtonUp, x, y, at + 50);
    up.shift = down.shift;
    up.control = down.control;
    up.alt = down.alt;
    return {down, up};
}

AuthorEvent Character(std::uint32_t c, std::uint64_t at) {
    AuthorEvent e;
    e.character = c;
    e.timeMs = at;
    return e;
}

std::vector<AuthorEvent> operator+(std::vector<AuthorEvent> a, const std::vector<AuthorEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A click whose press the recorder saw on the control `cls` with the text `text`.
std::vector<AuthorEvent> ClickOn(const char* cls, int id, const char* text, int x = 310, int y = 230,
                                 std::uint64_t at = 10) {
    std::vector<AuthorEvent> click = Click(x, y, at);
    SysControl& under = click[0].under;
    under.window = 0x500;
    std::snprintf(under.className, sizeof under.className, "%s", cls);
    under.id = id;
    under.rect = {x - 20, y - 10, x + 20, y + 10};
    std::snprintf(under.text, sizeof under.text, "%s", text);
    return click;
}

script::demo::DemoOptions Options() {
    script::demo::DemoOptions options;
    options.commandLine = "editor.exe";
    return options;
}

// The script's lines after the header (comment, launch, pace).
std::vector<std::string> Body(const std::string& script) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = script.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(script.substr(at, end - at));
    EXPECT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], ":(editor.exe");
    EXPECT_EQ(lines[2], ":=20");
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(3, lines.size()));
    return lines;
}

constexpr const char* kFrameComment =
    "// positions in 1000 x 1000 units of the window in front: its client area after :OFCV, the whole window after "
    ":OFWV";

struct WriterCase {
    const char* name;
    std::vector<AuthorEvent> events;
    std::vector<std::string> body;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

const WriterCase kWriterCases[] = {
    {"characters run as text, Enter ends the line", Typed("Hello World\nnext"), {"Hello World]!", "next"}},
    {"characters the language reads escaped", Typed("a:b$1]#%@"), {"a]:b]$1]]]#]%]@"}},
    {"chords as prefixes, named keys as escapes",
     {Key('S', false, true, false, 1), Key('F', false, false, true, 2), Key(VK_LEFT, true, false, false, 3),
      Key('S', true, true, false, 4), Key(VK_F1 + 3, false, false, true, 5), Key(VK_TAB, false, false, false, 6),
      Key(VK_BACK, false, false, false, 7), Key(VK_ESCAPE, false, false, false, 8)},
     {"%s@f#]<#%s@]4]~]\\]Z"}},
    {"a key without a name is a comment",
     {Key(0x7A, false, false, false, 1)},  // F11
     {"// key 0x7A is not written: the script language has no name for it"}},
    {"the two stopping Escapes are not written",
     Typed("ab") + std::vector{Key(VK_ESCAPE, false, false, false, 5000), Key(VK_ESCAPE, false, false, false, 5400)},
     {"ab"}},
    {"the first stopping Escape closed a dialog: the Escapes and the window after them are not written",
     std::vector{Front("Find", 4000)} + Typed("x", 4100) +
         std::vector{Key(VK_ESCAPE, false, false, false, 5000), Front("Editor", 5100),
                     Key(VK_ESCAPE, false, false, false, 5400)},
     {"// window \"Find\"", "x"}},
    {"an Escape that closed a dialog, then the work goes on: all written",
     std::vector{Front("Find", 4000)} + Typed("x", 4100) +
         std::vector{Key(VK_ESCAPE, false, false, false, 5000), Front("Editor", 5100)} + Typed("y", 5200) +
         std::vector{Key(VK_ESCAPE, false, false, false, 6000), Key(VK_ESCAPE, false, false, false, 6300)},
     {"// window \"Find\"", "x]Z", "// window \"Editor\"", ":WEditor", "y"}},
    {"a lone Escape and a late second one are written",
     Typed("ab") + std::vector{Key(VK_ESCAPE, false, false, false, 1400), Key(VK_ESCAPE, false, false, false, 2500)},
     {"ab]Z]Z"}},
    {"a long pause becomes a pace change", Typed("ab") + Typed("cd", 5000),
     {"ab", "// a pause of 3.9 s", ":=3810", ":=20", "cd"}},
    {"a pause longer than a pace holds takes several",
     Typed("a") + Typed("b", 1000 + 313000),
     {"a", "// a pause of 313.0 s", ":=60000", ":=60000", ":=60000", ":=60000", ":=60000", ":=12960", ":=20",
      "b"}},
    {"a dialog coming to the front is waited for, with a comment at each change",
     std::vector{Front("Editor", 900)} + Typed("ab") + std::vector{Front("Save As", 1400)} + Typed("x", 1500) +
         std::vector{Front("Editor", 1700)},
     {"// window \"Editor\"", "ab", "// window \"Save As\"", ":WSave As", "x", "// window \"Editor\"", ":WEditor"}},
    {"a click in design units of the client area",
     {Button(K::ButtonDown, 310, 230, 10), Button(K::ButtonUp, 311, 230, 60)},
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1:BL0"}},
    {"a double click as a person's: down, up, double-click, up",
     Click(110, 80, 10) + Click(110, 80, 200),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M0|0", ":BL1:BL0:BL2:BL0"}},
    {"two clicks too far apart in time are two clicks", Click(310, 230, 10) + Click(310, 230, 700),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1:BL0", ":M500|500", ":BL1:BL0"}},
    {"a click and a double click at another place", Click(310, 230, 10) + Click(150, 110, 200) + Click(150, 110, 400),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1:BL0", ":M100|100", ":BL1:BL0:BL2:BL0"}},
    {"a drag", {Button(K::ButtonDown, 150, 110, 10), Button(K::ButtonUp, 350, 260, 400)},
     {kFrameComment, ":S1000|1000", ":OFCV", ":M100|100", ":BL1", ":M600|600|10", ":BL0"}},
    {"a click on the menu bar in units of the whole window, then one in the client area",
     Click(150, 65, 10) + Click(310, 230, 900),
     {kFrameComment, ":S1000|1000", ":OFWV", ":M108|45", ":BL1:BL0", ":OFCV", ":M500|500", ":BL1:BL0"}},
    {"clicks beyond the window's edges are not clamped", Click(600, 400, 10) + Click(100, 40, 900),
     {kFrameComment, ":S1000|1000", ":OFWV", ":M1211|1048", ":BL1:BL0", ":M-15|-30", ":BL1:BL0"}},
    {"modifiers held during a click are held around it", Click(310, 230, 10, "SC") + Click(310, 230, 900, "A"),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":KS1:KC1:BL1:BL0:KS0:KC0", ":M500|500",
      ":KA1:BL1:BL0:KA0"}},
    {"a Shift double click holds Shift around both clicks", Click(310, 230, 10, "S") + Click(310, 230, 200, "S"),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":KS1:BL1:BL0:BL2:BL0:KS0"}},
    {"a Control drag", {Click(150, 110, 10, "C")[0], Button(K::ButtonUp, 350, 260, 400)},
     {kFrameComment, ":S1000|1000", ":OFCV", ":M100|100", ":KC1:BL1", ":M600|600|10", ":BL0:KC0"}},
    {"Alt alone selects the menu bar, Control+Space is the blank's key with the prefix",
     std::vector{Key(VK_MENU, false, false, false, 1), Key(VK_SPACE, false, true, false, 2)} + Typed("x", 3),
     {"@]A% x"}},
    {"characters beyond the BMP, from AltGr and composed after a dead key",
     {Character(0x1F600, 1), Character('@', 2), Character(0xE9, 3), Character(0x20AC, 4)},
     {"\xF0\x9F\x98\x80]@\xC3\xA9\xE2\x82\xAC"}},
    {"Shift+Escape twice is written and ends nothing",
     Typed("a") + std::vector{Key(VK_ESCAPE, true, false, false, 5000), Key(VK_ESCAPE, true, false, false, 5300)},
     {"a", "// a pause of 4.0 s", ":=3960", ":=20", "#]Z#]Z"}},
    {"the time before the first input is no pause",
     std::vector{Front("Editor", 900)} + Typed("ab", 9000) + Typed("c", 12000),
     {"// window \"Editor\"", "ab", "// a pause of 2.9 s", ":=2810", ":=20", "c"}},
    {"a line that would begin as a comment", Typed("//x"), {":T//x"}},
    // A click on a control with a name is a move onto it by name; a
    // position stays where the place inside the control matters or the
    // control has no name, in the frame it is written for.
    {"a click on a button by its name, without its mnemonic", ClickOn("Button", 1, "&Go To"),
     {":>Go To", ":BL1:BL0"}},
    {"the menu bar's item and the open menu's item by their names, no frame written",
     ClickOn("menubar", 2, "&Search", 150, 65) + ClickOn("menuitem", 404, "&Go To...\tCtrl+G", 160, 140, 900),
     {":>Search", ":BL1:BL0", ":>Go To...", ":BL1:BL0"}},
    {"a name with a bar in it keeps the steps behind the last bar", ClickOn("Button", 3, "Yes|No"),
     {":>Yes|No|1", ":BL1:BL0"}},
    {"a double click on a named control is one move onto it",
     ClickOn("Button", 1, "OK") + ClickOn("Button", 1, "OK", 310, 230, 200), {":>OK", ":BL1:BL0:BL2:BL0"}},
    {"a click into an edit is the place inside it by its ID: the character there matters",
     ClickOn("Edit", 15, "typed text"), {":>#15|20|10|1", ":BL1:BL0"}},
    {"a list's item and a combo box the same",
     ClickOn("ListBox", 16, "first") + ClickOn("ComboBox", 17, "", 150, 110, 900),
     {":>#16|20|10|1", ":BL1:BL0", ":>#17|20|10|1", ":BL1:BL0"}},
    {"an edit without an ID stays a position in the window", ClickOn("Edit", 0, "typed text"),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1:BL0"}},
    {"a name with a bar before a number would read as steps: a position stays", ClickOn("Button", 3, "Page|2"),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1:BL0"}},
    {"a control without text, or with text of two lines, stays a position",
     ClickOn("Static", 0, "") + ClickOn("Static", 0, "two\nlines", 150, 110, 900),
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1:BL0", ":M100|100", ":BL1:BL0"}},
    {"a named click, then one at a position: the frame comes with the position",
     ClickOn("Button", 2, "Cancel") + Click(150, 65, 900),
     {":>Cancel", ":BL1:BL0", kFrameComment, ":S1000|1000", ":OFWV", ":M108|45", ":BL1:BL0"}},
    {"a drag that begins on a named control stays positions",
     {ClickOn("Button", 1, "OK")[0], Button(K::ButtonUp, 350, 260, 400)},
     {kFrameComment, ":S1000|1000", ":OFCV", ":M500|500", ":BL1", ":M600|600|10", ":BL0"}},
};

class DemoWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(DemoWriter, WritesTheScript) {
    EXPECT_EQ(Body(script::demo::WriteDemonstration(GetParam().events, Options())), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoWriter, ::testing::ValuesIn(kWriterCases), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(DemoLaunch, QuotesBlanksAndNamesTheExtension) {
    EXPECT_EQ(script::demo::LaunchLine({"notepad"}), "notepad.exe");
    EXPECT_EQ(script::demo::LaunchLine({"C:\\Program Files\\Write\\wordpad.exe", "my letter.txt"}),
              "\"C:\\Program Files\\Write\\wordpad.exe\" \"my letter.txt\"");
}

// Everything the writer makes checks without a diagnostic, and plays back
// the same input: the same characters and keys, the click at the same place
// of the client area although the window now stands elsewhere.
class DemoReplay : public RunTest {};

TEST_F(DemoReplay, PlaysBackTheSameInputInAMovedWindow) {
    const std::vector<AuthorEvent> events =
        std::vector{Front("Editor", 900)} + Typed("Hi: $1 ]x\n", 1000) +
        std::vector{Key('S', false, true, false, 3000), Key(VK_HOME, true, false, false, 3100),
                    Button(K::ButtonDown, 310, 230, 3200), Button(K::ButtonUp, 310, 230, 3250)} +
        Typed("ok", 3300);
    const std::string script = script::demo::WriteDemonstration(events, Options());

    author::ScriptText text;
    std::string why;
    WriteScript(script);
    ASSERT_TRUE(author::ReadScriptText((folder / "script.txt").string(), &text, &why)) << why;
    for (const author::Diagnostic& d : author::CheckScript(text)) ADD_FAILURE() << d.line << ": " << d.text << "\n" << script;

    // The window stands 200 pixels further right and 100 further down.
    constexpr SysRect moved{310, 180, 710, 480};
    sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor", .rect = {306, 150, 714, 484},
                          .client = moved, .appearAfterMs = 50});
    ASSERT_EQ(Run(nullptr), 0) << script;
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    // Control+S and Shift+Home, each with its modifier's key around it.
    EXPECT_EQ(TypedText(Posts()), "Hi: $1 ]x<0D><11><53><10><24>ok") << script;
    // The click lands 200|150 into the client area, where it landed when recorded.
    bool clicked = false;
    for (const sim::Event& e : Posts())
        if (e.message == WM_LBUTTONDOWN) {
            clicked = true;
            EXPECT_EQ(e.lParam, (150 << 16) | 200);
        }
    EXPECT_TRUE(clicked) << script;
    bool there = false;
    for (const sim::Event& e : sim::Since(0, {sim::Kind::CursorMove})) there |= e.point.x == 510 && e.point.y == 330;
    EXPECT_TRUE(there) << script;
}

// The messages a replay posts, as "NAME wParam" (the mouse's with its
// point), moves left out: what the author's input becomes.
std::vector<std::string> Delivered(const std::vector<sim::Event>& posts) {
    std::vector<std::string> out;
    for (const sim::Event& e : posts) {
        if (e.message == WM_MOUSEMOVE || e.message == WM_NCMOUSEMOVE) continue;
        char text[96];
        const bool mouse = (e.message >= WM_NCMOUSEMOVE && e.message <= WM_NCMBUTTONDBLCLK) ||
                           (e.message >= WM_MOUSEMOVE && e.message <= WM_MBUTTONDBLCLK);
        if (mouse)
            std::snprintf(text, sizeof text, "%s %llX %d,%d", sim::MessageName(e.message).c_str(),
                          static_cast<unsigned long long>(e.wParam), static_cast<short>(e.lParam & 0xFFFF),
                          static_cast<short>((e.lParam >> 16) & 0xFFFF));
        else
            std::snprintf(text, sizeof text, "%s %llX", sim::MessageName(e.message).c_str(),
                          static_cast<unsigned long long>(e.wParam));
        out.push_back(text);
    }
    return out;
}

// Every kind of input the writer takes, written, checked clean and played
// into the window standing elsewhere: the same messages the author's input
// made, the clicks at the same places of the window.
TEST_F(DemoReplay, PlaysBackEveryInputAsTheAuthorGaveIt) {
    const std::vector<AuthorEvent> events =
        std::vector{Front("Editor", 900)} + Click(150, 65, 1000) + Click(310, 230, 1500, "S") +
        Click(150, 110, 2000) + Click(150, 110, 2200) +
        std::vector{Key(VK_MENU, false, false, false, 2500), Key(VK_SPACE, false, true, false, 2600),
                    Character(0x1F600, 2700), Key(VK_ESCAPE, true, false, false, 2800),
                    Key(VK_ESCAPE, true, false, false, 2900), Key(VK_ESCAPE, false, false, false, 3000),
                    Key(VK_ESCAPE, false, false, false, 3300)};
    const std::string script = script::demo::WriteDemonstration(events, Options());

    author::ScriptText text;
    std::string why;
    WriteScript(script);
    ASSERT_TRUE(author::ReadScriptText((folder / "script.txt").string(), &text, &why)) << why;
    for (const author::Diagnostic& d : author::CheckScript(text)) ADD_FAILURE() << d.line << ": " << d.text << "\n" << script;

    // 200 pixels further right and 100 further down than when recorded.
    sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor", .rect = {306, 150, 714, 484},
                          .client = SysRect{310, 180, 710, 480}, .appearAfterMs = 50,
                          .hitParts = {{SysRect{310, 160, 710, 180}, HTMENU}}});
    ASSERT_EQ(Run(nullptr), 0) << script;
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    const std::vector<std::string> expected = {
        // the menu bar, on the screen 15 pixels below the window's top
        "WM_NCLBUTTONDOWN 5 350,165", "WM_NCLBUTTONUP 5 350,165",
        // a Shift-click in the client area (0x200: the player's mark, 4 MK_SHIFT, 1 MK_LBUTTON)
        "WM_KEYDOWN 10", "WM_LBUTTONDOWN 205 200,150", "WM_LBUTTONUP 204 200,150", "WM_KEYUP 10",
        // a double click as a person's
        "WM_LBUTTONDOWN 201 40,30", "WM_LBUTTONUP 200 40,30", "WM_LBUTTONDBLCLK 201 40,30",
        "WM_LBUTTONUP 200 40,30",
        // Alt by itself, as the system key that selects the menu bar
        "WM_SYSKEYDOWN 12", "WM_SYSKEYDOWN 12", "WM_SYSKEYUP 12", "WM_SYSKEYUP 12",
        // Control+Space
        "WM_KEYDOWN 11", "WM_KEYDOWN 20", "WM_KEYUP 20", "WM_KEYUP 11",
        // a character beyond the BMP
        "WM_CHAR 1F600",
        // Shift+Escape twice
        "WM_KEYDOWN 10", "WM_KEYDOWN 1B", "WM_KEYUP 1B", "WM_KEYUP 10",
        "WM_KEYDOWN 10", "WM_KEYDOWN 1B", "WM_KEYUP 1B", "WM_KEYUP 10"};
    EXPECT_EQ(Delivered(Posts()), expected) << script;
}

// A title longer than a line holds is cut between two characters where the
// line ends, the comment's and the wait's alike, and the wait still finds
// the window by it.
TEST_F(DemoReplay, CutsALongTitleAndStillWaitsForIt) {
    std::string title = "x";
    for (int i = 0; i < 150; ++i) title += "\xC3\x84";  // 301 bytes, a character of two bytes at each cut
    const std::vector<AuthorEvent> events =
        std::vector{Front("Launcher", 900)} + Typed("a") + std::vector{Front(title, 1200)} + Typed("b", 1300);
    const std::string script = script::demo::WriteDemonstration(events, Options());
    const std::vector<std::string> body = Body(script);
    ASSERT_EQ(body.size(), 5u) << script;
    for (const std::string& line : body) EXPECT_LE(line.size(), 255u) << line;
    const std::string comment = "// window \"", wait = ":W";
    ASSERT_EQ(body[2].substr(0, comment.size()), comment);
    EXPECT_EQ(body[2], comment + title.substr(0, 243) + "\"");  // "x" and whole characters only
    EXPECT_EQ(body[3], wait + title.substr(0, 253));

    sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = title, .rect = {106, 50, 514, 384},
                          .client = kClient, .appearAfterMs = 50});
    ASSERT_EQ(Run(script.c_str()), 0) << script;
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(TypedText(Posts()), "ab") << script;
}

// Pieces given as the events come add up to the whole script, and each
// piece ends where the script could be cut: what a recorder killed on the
// way has written is the beginning of the script it would have written.
TEST(DemoWriter, GivesTheScriptAsItGoes) {
    const std::vector<AuthorEvent> events = Typed("/") + Typed("/a\n/b", 1300) +
                                              std::vector{Key(VK_ESCAPE, false, false, false, 3000)} +
                                              Typed("c", 3100) +
                                              std::vector{Key(VK_ESCAPE, false, false, false, 4000),
                                                          Key(VK_ESCAPE, false, false, false, 4300)};
    script::demo::ScriptWriter writer(Options());
    std::string given = writer.Begin();
    std::vector<std::string> pieces;
    for (const AuthorEvent& e : events) pieces.push_back(writer.Take(e));
    const std::string whole = script::demo::WriteDemonstration(events, Options());
    for (const std::string& piece : pieces) {
        given += piece;
        ASSERT_EQ(whole.substr(0, given.size()), given);
    }
    EXPECT_EQ(pieces[0], "");  // a lone "/" could begin a comment with the next
    EXPECT_EQ(pieces[1], ":T//");
    EXPECT_EQ(pieces.back(), "");  // the two Escapes that may end the demonstration wait
    given += writer.Finish();
    EXPECT_EQ(given, whole);
    EXPECT_EQ(Body(whole), (std::vector<std::string>{":T//a]!", "/b]Zc"}));
}

// A pause of the author's replays as long as it lasted, from the character
// before it to the one after, however long (the pace's own steps included).
TEST_F(DemoReplay, PausesReplayInFull) {
    for (const std::uint64_t pause : {2000u, 65535u, 65576u, 120040u, 313000u}) {
        SCOPED_TRACE(pause);
        sim::Reset();
        const std::string script = script::demo::WriteDemonstration(Typed("a") + Typed("b", 1000 + pause), Options());
        sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor", .rect = {106, 50, 514, 384},
                              .client = kClient, .appearAfterMs = 50});
        ASSERT_EQ(Run(script.c_str()), 0) << script;
        std::vector<std::uint64_t> at;
        for (const sim::Event& e : Posts())
            if (e.message == WM_CHAR) at.push_back(e.time);
        ASSERT_EQ(at.size(), 2u) << script;
        EXPECT_EQ(at[1] - at[0], pause) << script;
    }
}

}  // namespace
}  // namespace kvtest

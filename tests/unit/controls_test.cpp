// Controls by name: what a ":>" target names, where an anchored panel
// stands, and ":>" on the simulated desktop (the move onto the centre, a
// control that comes late, one that never comes).
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "resources/korvel.h"

#include "panels/panels.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

using panels::kHighlightWidth;
using panels::PlaceBeside;
using script::ControlTraceFields;
using script::FindNamedControl;
using script::NamesControl;
using script::TargetName;

SysControl Make(const char* cls, int id, const char* text, Hwnd window = 0x500) {
    SysControl c{};
    c.window = window;
    std::snprintf(c.className, sizeof c.className, "%s", cls);
    c.id = id;
    c.rect = {10, 10, 90, 34};
    std::snprintf(c.text, sizeof c.text, "%s", text);
    return c;
}

struct NameCase {
    const char* what;
    SysControl control;
    const char* target;
    bool names;
};

TEST(ControlNames, TargetsAsTheViewerReadsThem) {
    const NameCase cases[] = {
        {"the mnemonic's & is not read", Make("Button", 7, "&No"), "No", true},
        {"&& reads as one &", Make("Button", 7, "Save && Exit"), "save & exit", true},
        {"case does not matter", Make("Button", 1, "Go To"), "GO TO", true},
        {"a menu item's shortcut is not read", Make("menuitem", 402, "&Go To...\tCtrl+G", 0), "Go To...", true},
        {"its trailing dots may be left out", Make("menuitem", 402, "&Go To...\tCtrl+G", 0), "go to", true},
        {"only the trailing dots", Make("menuitem", 402, "&Go To...\tCtrl+G", 0), "go", false},
        {"an ellipsis character too", Make("Button", 3, "Open\xE2\x80\xA6"), "Open", true},
        {"an edit's & is its text", Make("Edit", 404, "a&b"), "a&b", true},
        {"#ID names a child by its ID", Make("Button", 2, "Cancel"), "#2", true},
        {"another ID", Make("Button", 2, "Cancel"), "#1", false},
        {"#ID names no menu item", Make("menuitem", 402, "Go To", 0), "#402", false},
        {"# and a word is text", Make("Static", 0, "#tag"), "#tag", true},
        {"no match", Make("Button", 1, "OK"), "Cancel", false},
        {"an empty target names nothing", Make("Static", 0, ""), "", false},
    };
    for (const NameCase& c : cases) EXPECT_EQ(NamesControl(c.control, c.target), c.names) << c.what;
}

TEST(ControlNames, TheFirstMatchInTheWindowsOrderWins) {
    const SysControl list[] = {Make("menuitem", 402, "&Go To...", 0), Make("Button", 1, "Go To"),
                               Make("Button", 2, "Cancel")};
    EXPECT_EQ(FindNamedControl(list, 3, "go to"), 0);
    EXPECT_EQ(FindNamedControl(list, 3, "#1"), 1);
    EXPECT_EQ(FindNamedControl(list, 3, "Help"), -1);
}

TEST(ControlNames, TraceFieldsAndTheRecordersName) {
    char out[512];
    ControlTraceFields(Make("menuitem", 402, "&Go To...\tCtrl+G", 0), out, sizeof out);
    EXPECT_STREQ(out, " on menuitem 402 10 10 90 34 Go To...");
    ControlTraceFields(Make("Rich Edit", 0, ""), out, sizeof out);
    EXPECT_STREQ(out, " on Rich_Edit 0 10 10 90 34");
    EXPECT_TRUE(TargetName(Make("Button", 1, " &Go To "), out, sizeof out));
    EXPECT_STREQ(out, "Go To");
    EXPECT_TRUE(TargetName(Make("Button", 1, "Yes|No"), out, sizeof out));
    for (const SysControl& unnamed : {Make("Edit", 15, "typed"), Make("Static", 0, ""), Make("", 0, "x"),
                                      Make("Static", 0, "two\nlines"), Make("Button", 1, "Page|2"),
                                      Make("Button", 1, "a| b"), Make("Button", 1, "a|-1")})
        EXPECT_FALSE(TargetName(unnamed, out, sizeof out)) << unnamed.className << " " << unnamed.text;
}

// What a ":>" line's target, steps and place inside the control are.
TEST(ControlNames, TheTargetTheStepsAndThePlaceInside) {
    struct Case {
        const char* args;
        const char* target;
        int steps;
        bool inside;
        SysPoint at;
    };
    const Case cases[] = {
        {" Go To |8", "Go To", 8, false, {}},
        {"Go To", "Go To", 1, false, {}},
        {"#404|12|5|3", "#404", 3, true, {12, 5}},
        {"#404|-2| 7 |1", "#404", 1, true, {-2, 7}},
        {"Yes|No|1", "Yes|No", 1, false, {}},
        {"Page|2|4", "Page|2", 4, false, {}},   // one number before the steps: part of the name
        {"a|x|5|2", "a|x|5", 2, false, {}},
        {"Go To|0", "Go To", 1, false, {}},     // at least one step
        {"#404|12|5", "#404|12", 5, false, {}},  // no steps: no place
    };
    for (const Case& c : cases) {
        char target[LINE_SIZE];
        int steps = 0;
        SysPoint at{};
        bool inside = false;
        script::SplitControlTarget(c.args, true, target, sizeof target, &steps, &at, &inside);
        EXPECT_STREQ(target, c.target) << c.args;
        EXPECT_EQ(steps, c.steps) << c.args;
        EXPECT_EQ(inside, c.inside) << c.args;
        if (c.inside) {
            EXPECT_EQ(at.x, c.at.x) << c.args;
            EXPECT_EQ(at.y, c.at.y) << c.args;
        }
    }
    char target[LINE_SIZE];
    int steps = 0;
    script::SplitControlTarget("Go To|8", false, target, sizeof target, &steps);  // ":^" has no steps
    EXPECT_STREQ(target, "Go To|8");
    // The recorder's place inside an edit by its ID; none outside it or without an ID.
    char out[64];
    EXPECT_TRUE(script::PlaceInsideTarget(Make("Edit", 404, "12"), {22, 15}, out, sizeof out));
    EXPECT_STREQ(out, "#404|12|5");
    EXPECT_FALSE(script::PlaceInsideTarget(Make("Edit", 404, "12"), {95, 15}, out, sizeof out));
    EXPECT_FALSE(script::PlaceInsideTarget(Make("Edit", 0, "12"), {22, 15}, out, sizeof out));
    EXPECT_FALSE(script::PlaceInsideTarget(Make("Button", 1, "OK"), {22, 15}, out, sizeof out));
}

// A 100 x 60 panel beside a 40 x 20 control on a 1024 x 768 screen.
TEST(PanelAnchor, BesideTheControlAtEachEdgeNeverOverIt) {
    struct Case {
        const char* what;
        SysRect anchor;
        SysRect expected;
    };
    const Case cases[] = {
        {"right of it", {100, 100, 140, 120}, {148, 80, 248, 140}},
        {"left at the right edge", {980, 100, 1020, 120}, {872, 80, 972, 140}},
        {"below when neither side holds it", {0, 0, 1024, 20}, {462, 28, 562, 88}},
        {"above at the bottom", {0, 740, 1024, 760}, {462, 672, 562, 732}},
        {"kept on the screen at the top", {100, 0, 140, 10}, {148, 0, 248, 60}},
    };
    for (const Case& c : cases) {
        const SysRect r = PlaceBeside(c.anchor, 100, 60, 1024, 768);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
        const bool over = r.left < c.anchor.right + kHighlightWidth && r.right > c.anchor.left - kHighlightWidth &&
                          r.top < c.anchor.bottom + kHighlightWidth && r.bottom > c.anchor.top - kHighlightWidth;
        EXPECT_FALSE(over) << c.what;
    }
}

class Controls : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        dialog = sim::AddWindow({.title = "Go To Line", .rect = {300, 200, 500, 320}});
        sim::SetFocus(dialog);
    }
    Hwnd AddButton(const char* text, int id, SysRect rect) {
        return sim::AddWindow({.title = text, .className = "Button", .parent = dialog, .rect = rect,
                               .style = WS_CHILD, .id = id});
    }
    // The moves the script made: not the hidden cursor's parking in the
    // screen's corner, nor the end's giving the viewer's cursor back.
    std::vector<SysPoint> ScriptMoves() const {
        std::vector<SysPoint> out;
        for (const sim::Event& e : sim::Since(0, {sim::Kind::CursorMove}))
            if (!(e.point.x == 512 && e.point.y == 384) && !(e.point.x == 1023 && e.point.y == 767))
                out.push_back(e.point);
        return out;
    }
    SysPoint LastCursor() const {
        const auto moves = ScriptMoves();
        return moves.empty() ? SysPoint{-1, -1} : moves.back();
    }
    Hwnd dialog = 0;
};

TEST_F(Controls, MovesOntoTheCentreInTheStepsOfAMove) {
    AddButton("Go To", 1, {320, 280, 400, 304});
    sim::SetMenuBar(dialog, {{"&File", 0, {300, 210, 330, 228}}});
    EXPECT_EQ(Run(":>go to|4\n"), 0);
    EXPECT_EQ(LastCursor().x, 360);
    EXPECT_EQ(LastCursor().y, 292);
    const std::size_t moves = ScriptMoves().size();
    // As many moves as ":M" makes onto the same pixel in the same steps.
    sim::Reset();
    SetUp();
    EXPECT_EQ(Run(":OSA\n:M360|292|4\n"), 0);
    EXPECT_EQ(ScriptMoves().size(), moves);
    sim::Reset();
    SetUp();
    sim::SetMenuBar(dialog, {{"&File", 0, {300, 210, 330, 228}}});
    EXPECT_EQ(Run(":>File|1\n"), 0);
    EXPECT_EQ(LastCursor().x, 315);
    EXPECT_EQ(LastCursor().y, 219);
}

// ":>#ID|X|Y|N" lands X, Y pixels from the control's top-left corner.
TEST_F(Controls, MovesOntoAPlaceInsideTheControl) {
    sim::AddWindow({.title = "12", .className = "Edit", .parent = dialog, .rect = {320, 240, 420, 262},
                    .style = WS_CHILD, .id = 404});
    EXPECT_EQ(Run(":>#404|7|11|3\n"), 0);
    EXPECT_EQ(LastCursor().x, 327);
    EXPECT_EQ(LastCursor().y, 251);
}

TEST_F(Controls, EndsWithAnErrorOfItsOwnWhenTheControlNeverComes) {
    EXPECT_EQ(Run(":>Missing|3\n"), 1);
    bool told = false;
    for (const sim::Event& e : sim::Since(0, {sim::Kind::MessageBox}))
        told |= e.text == "The control <Missing> did not appear in the window in front within 10 seconds (line 1)";
    EXPECT_TRUE(told);
}

// A control that comes while ":>" waits for it: found in the step after it
// came, the cursor onto it; one that comes after the 10 s ends the run.
TEST_F(Controls, WaitsForAControlThatComesLate) {
    struct Case {
        const char* what;
        int comesAtMs;
        int exitCode;
    };
    const Case cases[] = {
        {"at once", 0, 0},
        {"after 3 s", 3000, 0},
        {"just within the 10 s", 9800, 0},
        {"too late", 10400, 1},
    };
    for (const Case& c : cases) {
        sim::Reset();
        SetUp();
        Hwnd late = 0;
        std::uint64_t cameAt = 0;
        auto bring = [&] {
            late = AddButton("&Go To", 1, {320, 280, 400, 304});
            cameAt = sim::Now();
        };
        if (c.comesAtMs == 0) bring();
        sim::SetDispatchHook([&](const SysMsg&, bool after) {
            if (!after && !late && sim::Now() >= static_cast<std::uint64_t>(c.comesAtMs)) bring();
        });
        EXPECT_EQ(Run(":>Go To|1\n:BL1:BL0\n"), c.exitCode) << c.what;
        sim::SetDispatchHook(nullptr);
        if (c.exitCode) {
            EXPECT_EQ(LastCursor().x, -1) << c.what << ": no move once the time is up";
            continue;
        }
        EXPECT_EQ(LastCursor().x, 360) << c.what;
        EXPECT_EQ(LastCursor().y, 292) << c.what;
        // The press went to the button that came, after it came.
        bool pressed = false;
        for (const sim::Event& e : sim::Since(0, {sim::Kind::Post}))
            if (e.message == WM_LBUTTONDOWN) {
                pressed = true;
                EXPECT_EQ(e.window, late) << c.what;
                EXPECT_GE(e.time, cameAt) << c.what;
            }
        EXPECT_TRUE(pressed) << c.what;
    }
}

// The open menu's items come before the window's own controls, and those
// before the menu bar's items, whatever their places.
TEST_F(Controls, OpenMenusThenChildControlsThenTheMenuBar) {
    AddButton("Go To", 1, {320, 280, 400, 304});
    AddButton("File", 2, {410, 280, 490, 304});
    sim::SetMenuBar(dialog, {{"&File", 0, {300, 210, 330, 228}}});
    sim::SetOpenMenu(dialog, {{"&Go To...\tCtrl+G", 404, {310, 230, 420, 250}}});
    EXPECT_EQ(Run(":>Go To|1\n:>File|1\n"), 0);
    const auto moves = ScriptMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, 365);  // the open menu's item
    EXPECT_EQ(moves[0].y, 240);
    EXPECT_EQ(moves[1].x, 450);  // the button, not the menu bar's item
    EXPECT_EQ(moves[1].y, 292);
}

// ":^": the next panel stands beside the control, framed while it shows;
// the frame goes with the panel, and the panel after it has no anchor.
TEST_F(Controls, AnAnchoredPanelStandsBesideTheFramedControl) {
    AddButton("Go To", 1, {320, 280, 400, 304});
    std::vector<SysRect> placed;
    std::vector<std::optional<sim::Highlight>> frames;
    std::set<Hwnd> seen;
    sim::SetViewer([&](Hwnd panel) {
        if (!seen.insert(panel).second) return false;
        SysRect r{};
        SysGetWindowRect(panel, &r);
        placed.push_back(r);
        frames.push_back(sim::ShownHighlight());
        return sim::Click(panel, IDC_CONTINUE);
    });
    EXPECT_EQ(Run(":^go to\n:#\nPress Go To.\n#\n:#\nNo anchor.\n#\n"), 0);
    ASSERT_EQ(placed.size(), 2u);
    const SysRect beside = PlaceBeside({320, 280, 400, 304}, placed[0].right - placed[0].left,
                                       placed[0].bottom - placed[0].top, 1024, 768);
    EXPECT_EQ(placed[0].left, beside.left);
    EXPECT_EQ(placed[0].top, beside.top);
    ASSERT_TRUE(frames[0].has_value());
    EXPECT_EQ(frames[0]->rect.left, 320);
    EXPECT_EQ(frames[0]->rect.bottom, 304);
    EXPECT_GE(frames[0]->width, 3);
    EXPECT_FALSE(frames[1].has_value()) << "the frame goes with its panel";
    EXPECT_NE(placed[1].left, placed[0].left) << "the next panel stands where its placement puts it";
    EXPECT_FALSE(sim::ShownHighlight().has_value());
}

// ":^" alone cancels an anchor no panel has used.
TEST_F(Controls, AnAnchorAloneCancelled) {
    AddButton("Go To", 1, {320, 280, 400, 304});
    std::optional<sim::Highlight> frame;
    sim::SetViewer([&](Hwnd panel) {
        frame = sim::ShownHighlight();
        return sim::Click(panel, IDC_CONTINUE);
    });
    EXPECT_EQ(Run(":^Go To\n:^\n:#\nNo anchor.\n#\n"), 0);
    EXPECT_FALSE(frame.has_value());
}

}  // namespace
}  // namespace kvtest

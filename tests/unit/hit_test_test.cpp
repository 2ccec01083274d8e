// The hit test of a click on the simulated desktop: which window takes a
// click at a point and with which hit-test code, as the system finds it for
// real input, for a dialog with the controls that let clicks through.
#include <map>
#include <string>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

// A dialog (100, 100)-(500, 400) with a caption, a menu bar and a border,
// over another program's window that fills the screen, and its controls
// (z order top first as listed in Build):
//
//   group "Direction" (110,130)-(300,200) over the radios Up (120,150)-(200,170)
//   and Down (210,150)-(290,170); a label without SS_NOTIFY (110,210)-(300,230)
//   over the edit (110,205)-(480,300) with a scroll bar at its right;
//   a notifying static (310,130)-(400,150); a disabled button
//   (310,160)-(400,180); a hidden button (310,190)-(400,210); a panel
//   (110,310)-(300,390) holding a button (120,320)-(200,350), and a
//   disabled panel (310,310)-(480,390) holding an enabled button
//   (320,320)-(400,350).
class HitTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Build();
    }

    Hwnd Child(const std::string& name, const char* cls, std::uint32_t style, SysRect rect, Hwnd parent,
               bool enabled = true, bool visible = true, std::vector<sim::HitPart> parts = {}) {
        const Hwnd w = sim::AddWindow({.title = name, .className = cls, .parent = parent, .rect = rect,
                                       .visible = visible, .style = WS_CHILD | style, .enabled = enabled,
                                       .hitParts = std::move(parts)});
        named[w] = name;
        return w;
    }

    void Build() {
        back = sim::AddWindow({.title = "Back", .module = "C:\\APPS\\BACK.EXE", .rect = {0, 0, 1024, 768},
                               .hitParts = {{{0, 0, 1024, 20}, HTCAPTION}}});
        named[back] = "Back";
        dialog = sim::AddWindow({.title = "Find", .rect = {100, 100, 500, 400}, .client = SysRect{103, 125, 497, 397},
                                 .style = WS_BORDER,
                                 .hitParts = {{{103, 103, 497, 114}, HTCAPTION}, {{103, 114, 497, 125}, HTMENU}}});
        named[dialog] = "Find";
        // Added bottom first: every window goes on top of those before it.
        const Hwnd disabledPanel = Child("disabled panel", "SimPanel", 0, {310, 310, 480, 390}, dialog, false);
        Child("inner of disabled", "Button", 0, {320, 320, 400, 350}, disabledPanel);
        const Hwnd panel = Child("panel", "SimPanel", 0, {110, 310, 300, 390}, dialog);
        Child("inner", "Button", 0, {120, 320, 200, 350}, panel);
        Child("hidden", "Button", 0, {310, 190, 400, 210}, dialog, true, false);
        Child("disabled", "Button", 0, {310, 160, 400, 180}, dialog, false);
        Child("notifying", "Static", SS_NOTIFY, {310, 130, 400, 150}, dialog);
        Child("edit", "Edit", 0, {110, 205, 480, 300}, dialog, true, true, {{{464, 205, 480, 300}, HTVSCROLL}});
        Child("label", "Static", SS_LEFT, {110, 210, 300, 230}, dialog);
        Child("Down", "Button", BS_AUTORADIOBUTTON, {210, 150, 290, 170}, dialog);
        Child("Up", "Button", BS_AUTORADIOBUTTON, {120, 150, 200, 170}, dialog);
        Child("group", "Button", BS_GROUPBOX, {110, 130, 300, 200}, dialog);
    }

    std::string Name(Hwnd w) const {
        auto it = named.find(w);
        return w == 0 ? "none" : it == named.end() ? "?" : it->second;
    }

    std::map<Hwnd, std::string> named;
    Hwnd back = 0, dialog = 0;
};

struct HitCase {
    const char* what;
    SysPoint point;
    const char* window;
    int code;
};

TEST_F(HitTest, FindsTheWindowAPersonsClickReaches) {
    const HitCase cases[] = {
        {"a radio under its group box", {150, 160}, "Up", HTCLIENT},
        {"the other radio", {250, 160}, "Down", HTCLIENT},
        {"the group box's own frame", {112, 185}, "Find", HTCLIENT},
        {"a label over an edit lets the click through to the edit", {150, 220}, "edit", HTCLIENT},
        {"the edit's scroll bar", {470, 250}, "edit", HTVSCROLL},
        {"a static that notifies takes it", {350, 140}, "notifying", HTCLIENT},
        {"a disabled control: its parent", {350, 170}, "Find", HTCLIENT},
        {"a hidden control: what is beneath", {350, 200}, "Find", HTCLIENT},
        {"a nested child", {150, 330}, "inner", HTCLIENT},
        {"its parent beside it", {250, 330}, "panel", HTCLIENT},
        {"a child of a disabled parent: the dialog", {350, 330}, "Find", HTCLIENT},
        {"the caption", {300, 108}, "Find", HTCAPTION},
        {"the menu bar", {300, 120}, "Find", HTMENU},
        {"the border", {101, 250}, "Find", HTBORDER},
        {"another program's window outside", {700, 500}, "Back", HTCLIENT},
        {"nothing at all", {2000, 2000}, "none", HTNOWHERE},
    };
    for (const HitCase& c : cases) {
        const script::ClickTarget got = script::FindClickTarget(core::ThePlayer.desk, c.point);
        EXPECT_EQ(Name(got.window), c.window) << c.what;
        EXPECT_EQ(got.hitTest, c.code) << c.what;
        EXPECT_FALSE(got.screenPoint) << c.what;
    }
}

TEST_F(HitTest, TheWindowsUnderAPointComeInTheSystemsOrder) {
    // Under the radio: the group box first (it is on top), then the radio,
    // the dialog, and the program behind.
    std::string order;
    for (Hwnd w = SysWindowFromPoint({150, 160}); w; w = script::NextWindowUnderPoint(w, {150, 160}))
        order += Name(w) + ",";
    EXPECT_EQ(order, "group,Up,Find,Back,");
}

TEST_F(HitTest, AWindowOfAnotherThreadTakesTheClickUnasked) {
    // A transparent overlay of its own program over Back's caption: Back is
    // of another thread and takes it as a client-area click.
    const Hwnd overlay = sim::AddWindow({.title = "overlay", .className = "Static", .rect = {600, 0, 700, 40}});
    EXPECT_EQ(SysHitTest(overlay, {650, 10}), HTTRANSPARENT);
    const script::ClickTarget got = script::FindClickTarget(core::ThePlayer.desk, {650, 10});
    EXPECT_EQ(Name(got.window), "Back");
    EXPECT_EQ(got.hitTest, HTCLIENT);
    // The same overlay of Back's own thread: Back is asked and answers.
    sim::RemoveWindow(overlay);
    sim::AddWindow({.title = "overlay", .className = "Static", .rect = {600, 0, 700, 40},
                    .thread = SysWindowThread(back)});
    EXPECT_EQ(script::FindClickTarget(core::ThePlayer.desk, {650, 10}).hitTest, HTCAPTION);
}

TEST_F(HitTest, ADisabledWindowIsOnlyToldOfTheCursor) {
    const Hwnd owner = sim::AddWindow({.title = "Owner", .rect = {600, 300, 900, 600}, .enabled = false});
    const script::ClickTarget got = script::FindClickTarget(core::ThePlayer.desk, {700, 400});
    EXPECT_EQ(got.window, owner);
    EXPECT_EQ(got.hitTest, HTERROR);
}

TEST_F(HitTest, ClicksThatPassThroughEverythingReachNoWindow) {
    sim::RemoveWindow(back);
    sim::AddWindow({.title = "lone label", .className = "Static", .rect = {600, 600, 700, 650}});
    const script::ClickTarget got = script::FindClickTarget(core::ThePlayer.desk, {650, 620});
    EXPECT_EQ(got.window, 0u);
    EXPECT_EQ(got.hitTest, HTNOWHERE);
}

TEST_F(HitTest, TheCaptureTakesEveryClickAndAMenuLoopReadsScreenPoints) {
    const Hwnd edit = SysWindowFromPoint({400, 250});
    ASSERT_EQ(Name(edit), "edit");
    sim::SetCapture(edit);
    for (SysPoint p : {SysPoint{150, 160}, SysPoint{300, 108}, SysPoint{900, 700}}) {
        const script::ClickTarget got = script::FindClickTarget(core::ThePlayer.desk, p);
        EXPECT_EQ(got.window, edit);
        EXPECT_EQ(got.hitTest, HTCLIENT);
        EXPECT_FALSE(got.screenPoint);
    }
    sim::SetCapture(dialog, true);
    const script::ClickTarget menu = script::FindClickTarget(core::ThePlayer.desk, {150, 160});
    EXPECT_EQ(menu.window, dialog);
    EXPECT_TRUE(menu.screenPoint);
}

TEST_F(HitTest, AHungProgramIsWaitedForABoundedTimeAndTakesTheClick) {
    sim::SetHung(dialog, true);
    const std::uint64_t before = sim::Now();
    const script::ClickTarget got = script::FindClickTarget(core::ThePlayer.desk, {150, 160});
    EXPECT_EQ(Name(got.window), "group");  // not asked: the first under the point
    EXPECT_EQ(got.hitTest, HTCLIENT);
    EXPECT_EQ(sim::Now() - before, sim::kHitTestWaitMs);
}

}  // namespace
}  // namespace kvtest

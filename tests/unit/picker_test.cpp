// The coordinate picker: the units it gives for a pixel are the ones that
// ":M" plays back onto that pixel, for frames finer and coarser than the
// design; korvel.exe /spy prints the lines on a click; and those lines,
// played, put the cursor on the picked point of the window although the
// window stands elsewhere now.
#include <cstring>
#include <string>
#include <vector>

#include "script/script.h"
#include "harness/sim_player.h"
#include "shell/scheduler.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

// Every pixel of frames of several sizes: where the design has at least as
// many units as the frame has pixels, playback lands on the pixel itself;
// where it has fewer, on the nearest pixel it reaches.
TEST(PickerUnits, PlayBackOntoThePickedPixel) {
    struct Frame {
        int pixels, design;
    };
    const Frame frames[] = {{300, 1000}, {400, 1000}, {333, 1000}, {1000, 1000}, {641, 640}, {777, 100}, {1920, 1000},
                            {599, 32767}};
    for (const Frame& f : frames) {
        const int step = f.design >= f.pixels ? 1 : f.pixels / f.design + 1;  // the largest gap between reached pixels
        for (int p = 0; p < f.pixels; ++p) {
            const int units = script::PixelToDesign(p, f.pixels, f.design);
            const int back = script::DesignToPixel(units, f.pixels, f.design);
            if (f.design >= f.pixels)
                ASSERT_EQ(back, p) << f.pixels << " pixels, " << f.design << " units: " << units;
            else
                ASSERT_LE(std::abs(back - p), step) << f.pixels << " pixels, " << f.design << " units: " << units;
        }
    }
    // Left of or above the client area (the window's frame) too.
    EXPECT_EQ(script::DesignToPixel(script::PixelToDesign(-7, 300, 1000), 300, 1000), -7);
}

SysPointerSample Sample(bool click, int x, int y, SysRect client, const char* title, const char* module) {
    SysPointerSample s{};
    s.click = click;
    s.point = {x, y};
    s.client = client;
    std::strncpy(s.title, title, sizeof s.title - 1);
    std::strncpy(s.module, module, sizeof s.module - 1);
    return s;
}

std::string Joined(sim::Kind kind) {
    std::string text;
    for (const sim::Event& e : sim::Since(0, {kind})) text += e.text;
    return text;
}

class Picker : public RunTest {};

constexpr SysRect kPicked{110, 80, 510, 380};  // 400 x 300 pixels

TEST_F(Picker, ShowsTheWindowLiveAndPrintsTheLinesOnAClick) {
    sim::SetPointerSamples({Sample(false, 5, 5, {0, 0, 1024, 768}, "", ""),
                            Sample(false, 200, 150, kPicked, "Editor", "EDITOR.EXE"),
                            Sample(true, 311, 231, kPicked, "Editor", "EDITOR.EXE")});
    ASSERT_EQ(Run(nullptr, "/spy --design 700x500"), 0);
    const std::string shown = Joined(sim::Kind::StdErr);
    EXPECT_NE(shown.find("\r(no window)  :S700|500 :OFC :M4|3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rEDITOR.EXE \"Editor\"  :S700|500 :OFC :M158|117"), std::string::npos) << shown;
    EXPECT_EQ(Joined(sim::Kind::StdOut), "// EDITOR.EXE \"Editor\"\n:S700|500\n:OFC\n:M352|252\n");
}

TEST_F(Picker, RefusesABadDesignSize) {
    for (const char* line : {"/spy --design 0x10", "/spy --design 10", "/spy --design 10x10y", "/spy extra"}) {
        sim::Reset();
        EXPECT_EQ(Run(nullptr, line), 1) << line;
        EXPECT_NE(Joined(sim::Kind::StdErr).find("korvel /spy: "), std::string::npos) << line;
        EXPECT_EQ(Joined(sim::Kind::StdOut), "") << line;
    }
}

// The printed lines in a script: the cursor lands on the picked point of
// the client area, the window now 200 pixels right and 100 down.
TEST_F(Picker, PickedLinesPutTheCursorOnThePointInAMovedWindow) {
    const std::string picked = shell::PickedMove(Sample(true, 311, 231, kPicked, "Editor", "EDITOR.EXE"), 1000, 1000, "\n");
    const std::string script = ":(editor.exe\n" + picked + "\n";
    constexpr SysRect moved{310, 180, 710, 480};
    sim::RegisterProgram({.module = "C:\\APPS\\EDITOR.EXE", .title = "Editor", .rect = {306, 150, 714, 484},
                          .client = moved, .appearAfterMs = 50});
    ASSERT_EQ(Run(script.c_str()), 0) << script;
    EXPECT_TRUE(Boxes().empty()) << script;
    bool there = false;
    for (const sim::Event& e : sim::Since(0, {sim::Kind::CursorMove})) there |= e.point.x == 310 + 201 && e.point.y == 180 + 151;
    EXPECT_TRUE(there) << script;
}

}  // namespace
}  // namespace kvtest

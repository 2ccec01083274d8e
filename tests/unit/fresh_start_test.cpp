// The player's start-up in a fresh process: no reset runs before it, so
// every global has only the value the start-up itself gives it (the other
// unit tests all begin from a reset and could not see a value it forgets).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "harness/sim_player.h"
#include "core/player.h"

namespace {

struct Seen {
    panels::Settings settings;
    core::LockFlags flags;
    std::uint16_t mouseOptions;
    std::uint16_t state;
};
Seen g_seen;

TEST(FreshStart, EveryGlobalHasItsStartingValueAtTheFirstStep) {
    char folder[] = "/tmp/kvfresh-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/script.txt";
    std::FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(":#\ntext\n#\n", file);
    std::fclose(file);

    // What the first panel sees is what start-up gave; the script sets nothing.
    sim::SetViewer([](Hwnd panel) {
        g_seen = {core::ThePlayer.settings, core::ThePlayer.shell.lock, core::ThePlayer.desk.mouseOptions, core::ThePlayer.shell.state};
        return sim::Click(panel, 1);
    });
    std::string failure;
    EXPECT_EQ(sim::RunPlayer(script.c_str(), &failure), 0);
    EXPECT_EQ(failure, "");
    std::filesystem::remove_all(folder);

    const panels::Settings& s = g_seen.settings;
    EXPECT_EQ(s.stepInterval, 1);
    EXPECT_EQ(s.continueDelay, 0u);
    EXPECT_EQ(s.look3d, 1);
    EXPECT_EQ(s.stopButtonMode, 2);
    EXPECT_EQ(s.continueButtonMode, 2);
    EXPECT_EQ(s.minFontPoints, 8);
    EXPECT_EQ(s.ctlColorValue, 0);
    EXPECT_EQ(s.ctlBlueValue, 18);
    EXPECT_EQ(g_seen.flags.inputLockAllowed, 1);
    EXPECT_EQ(g_seen.flags.cursorHideAllowed, 1);
    EXPECT_EQ(g_seen.flags.cursorClipOn, 0);
    EXPECT_EQ(g_seen.mouseOptions, 0x1100);
    EXPECT_EQ(g_seen.state, STATE_TEXT_PANEL);
}

}  // namespace

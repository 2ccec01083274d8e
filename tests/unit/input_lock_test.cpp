// The input lock and cursor hiding: the display-count arithmetic, the allow
// flags, and where each operation pumps.
#include <string>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

using Operation = void (*)(core::Shell&);

struct LockOpCase {
    const char* name;
    int countBefore;
    core::LockFlags flags;
    std::vector<Operation> operations;
    std::span<const Row> expected;
    int countAfter;
};

void PrintTo(const LockOpCase& c, std::ostream* os) { *os << c.name; }

constexpr core::LockFlags Flags(bool hidden, bool hooked, bool inputAllowed = true, bool hideAllowed = true) {
    return {.cursorHidden = hidden,
            .hookInstalled = hooked,
            .inputLockAllowed = inputAllowed,
            .cursorHideAllowed = hideAllowed,
            .cursorClipOn = 0};
}

const Row kHideFromMinus3[] = {HideCursor(-4), ShowCursor(-3), ShowCursor(-2), ShowCursor(-1), Pump()};
const Row kHideFrom2[] = {HideCursor(1), HideCursor(0), HideCursor(-1), Pump()};
const Row kHideTwice[] = {HideCursor(-1), Pump(), Pump()};
const Row kOnlyPump[] = {Pump()};
const Row kHideThenShow[] = {HideCursor(-1), Pump(), ShowCursor(0), Pump()};
const Row kShowFrom3[] = {ShowCursor(4), HideCursor(3), HideCursor(2), HideCursor(1), Pump()};
const Row kShowFromMinus3[] = {ShowCursor(-2), ShowCursor(-1), ShowCursor(0), Pump()};
const Row kShowOnce[] = {ShowCursor(0), Pump()};
const Row kLock[] = {Pump(), InputOff()};
const Row kNotAllowed[] = {Pump(), Pump(), Pump(), InputOn()};
const Row kUnlockWithoutHook[] = {Pump(), InputOn()};
const Row kHookTwiceThenUnlock[] = {Pump(), Hook(0), Pump(), Unhook(), ClipNone(), Pump(), InputOn()};
// A panel closing: showing and then hiding brings the count back to -1.
const Row kPanelCloses[] = {ShowCursor(0), Pump(), HideCursor(-1), Pump(), Unhook(), ClipNone(),
                            Pump(),        InputOn(), Pump(),     InputOff()};

const LockOpCase kLockOps[] = {
    {"hide from minus 3", -3, Flags(false, false), {core::HidePlayerCursor}, kHideFromMinus3, -1},
    {"hide from 2", 2, Flags(false, false), {core::HidePlayerCursor}, kHideFrom2, -1},
    {"hide twice", 0, Flags(false, false), {core::HidePlayerCursor, core::HidePlayerCursor}, kHideTwice, -1},
    {"show when not hidden", -2, Flags(false, false), {core::ShowPlayerCursor}, kOnlyPump, -2},
    {"hide then show", 0, Flags(false, false), {core::HidePlayerCursor, core::ShowPlayerCursor}, kHideThenShow, 0},
    {"show after others raised the count", 3, Flags(true, false), {core::ShowPlayerCursor}, kShowFrom3, 1},
    {"show after others lowered the count", -3, Flags(true, false), {core::ShowPlayerCursor}, kShowFromMinus3, 0},
    {"hide not allowed", 0, Flags(false, false, true, false), {core::HidePlayerCursor}, kOnlyPump, 0},
    {"show while hiding not allowed", -1, Flags(true, false, true, false), {core::ShowPlayerCursor}, kShowOnce, 0},
    {"lock", 0, Flags(false, false), {core::LockHardwareInput}, kLock, 0},
    {"input lock not allowed", 0, Flags(false, false, false),
     {core::LockHardwareInput, core::InstallInputHook, core::UnlockInput}, kNotAllowed, 0},
    {"unlock without hook", 0, Flags(false, false), {core::UnlockInput}, kUnlockWithoutHook, 0},
    {"hook twice then unlock", 0, Flags(false, false), {core::InstallInputHook, core::InstallInputHook, core::UnlockInput},
     kHookTwiceThenUnlock, 0},
    {"panel closes", -1, Flags(true, true),
     {core::ShowPlayerCursor, core::HidePlayerCursor, core::UnlockInput, core::LockHardwareInput}, kPanelCloses, -1},
};

class LockOperations : public StepTest, public ::testing::WithParamInterface<LockOpCase> {};

TEST_P(LockOperations, ChangeTheCountAndPumpInTheirOrder) {
    const LockOpCase& c = GetParam();
    MakePlayerWindow();
    sim::SetDisplayCount(c.countBefore);
    core::ThePlayer.shell.lock = c.flags;
    mark = sim::LogSize();
    for (Operation op : c.operations) op(core::ThePlayer.shell);
    EXPECT_TRUE(SameEvents(Events({sim::Kind::ShowCursor, sim::Kind::HardwareInput, sim::Kind::Pump,
                                   sim::Kind::Hook, sim::Kind::Unhook, sim::Kind::Clip}),
                           c.expected, {core::ThePlayer.shell.window}));
    EXPECT_EQ(sim::DisplayCount(), c.countAfter);
}

INSTANTIATE_TEST_SUITE_P(InputLock, LockOperations, ::testing::ValuesIn(kLockOps), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += *p == ' ' ? '_' : *p;
    return name;
});

TEST_F(StepTest, HiddenAndHookedFlagsFollowTheOperations) {
    MakePlayerWindow();
    core::ThePlayer.shell.lock = Flags(false, false);
    core::HidePlayerCursor(core::ThePlayer.shell);
    EXPECT_EQ(core::ThePlayer.shell.lock.cursorHidden, 1);
    core::InstallInputHook(core::ThePlayer.shell);
    EXPECT_EQ(core::ThePlayer.shell.lock.hookInstalled, 1);
    EXPECT_TRUE(sim::HookInstalled());
    EXPECT_EQ(sim::HookWindow(), core::ThePlayer.shell.window);
    core::ShowPlayerCursor(core::ThePlayer.shell);
    EXPECT_EQ(core::ThePlayer.shell.lock.cursorHidden, 0);
    core::UnlockInput(core::ThePlayer.shell);
    EXPECT_EQ(core::ThePlayer.shell.lock.hookInstalled, 0);
    EXPECT_FALSE(sim::HookInstalled());
    EXPECT_TRUE(sim::HardwareInputEnabled());
}

// The pumps of the operations dispatch the player's waiting messages.
TEST_F(StepTest, OperationsDispatchWaitingMessagesInTheirPump) {
    MakePlayerWindow();
    core::ThePlayer.shell.lock = Flags(false, false);
    sim::SetDefWindowProcResult(0);
    SysPostMessage(core::ThePlayer.shell.window, WM_COMMAND, 9, 0);
    core::LockHardwareInput(core::ThePlayer.shell);
    ASSERT_EQ(sim::DefWindowProcCalls().size(), 1u);
    EXPECT_EQ(sim::DefWindowProcCalls()[0].message, WM_COMMAND);
    EXPECT_EQ(sim::QueuedMessages(), 0u);
}

}  // namespace
}  // namespace kvtest

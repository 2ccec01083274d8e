// The cost of a click on the simulated desktop: ":B" (MouseButton), which
// finds the window a person's click reaches by the system's hit test,
// against the way a click found its window before, the window from point
// alone, both posting the same messages to a dialog's controls.
//
// Each iteration is one press or one release (they alternate) at one of
// four points of a dialog: two radio buttons inside a group box (the group
// box answers "transparent" and the walk goes on), a plain button and an
// edit.  (A release on a frame part waits for the program's own loop, which
// the simulated desktop does not start: frame parts are left out.)  The desktop's
// event log is emptied every 256 clicks, inside the measured time, the same
// share for both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/ratio_reporter.h"
#include "harness/sim_player.h"
#include "platform/winconst.h"
#include "script/script.h"

namespace {

constexpr SysPoint kPoints[] = {{150, 160}, {150, 335}, {300, 250}, {250, 160}};

void SetUpDialog() {
    sim::Reset();
    sim::SetGuards(~0ull, ~0ull);  // the benchmark decides how long it runs
    sim::WindowSpec back;
    back.title = "Back";
    back.rect = {0, 0, 1024, 768};
    sim::AddWindow(back);
    sim::WindowSpec find;
    find.title = "Find";
    find.rect = {100, 100, 500, 400};
    find.client = SysRect{103, 125, 497, 397};
    find.style = WS_BORDER;
    find.hitParts = {{{103, 103, 497, 114}, HTCAPTION}, {{103, 114, 497, 125}, HTMENU}};
    const Hwnd dialog = sim::AddWindow(find);
    auto child = [dialog](const char* cls, std::uint32_t style, SysRect rect) {
        sim::WindowSpec control;
        control.title = control.className = cls;
        control.parent = dialog;
        control.rect = rect;
        control.style = WS_CHILD | style;
        sim::AddWindow(control);
    };
    // Bottom first: each goes on top of those before it.
    child("Button", 0, {120, 320, 200, 350});
    child("Edit", 0, {110, 205, 480, 300});
    child("Button", BS_AUTORADIOBUTTON, {210, 150, 290, 170});
    child("Button", BS_AUTORADIOBUTTON, {120, 150, 200, 170});
    child("Button", BS_GROUPBOX, {110, 130, 300, 200});
    sim::SetFocus(dialog);
    core::ThePlayer.shell.state = STATE_NEXT;
}

LParam Pack(int x, int y) {
    return static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                               static_cast<std::uint16_t>(x));
}

// The click as it was found before the hit test: the window the platform
// names at the point, in its client area or else on its frame as a menu
// bar click, a move and the button's message posted to it.
void WindowFromPointClick(core::Player&) {
    const char state = script::CommandArgChar(core::ThePlayer.reader, 2);
    script::ConsumeLine(core::ThePlayer.reader, 3);
    SysPoint point{};
    SysGetCursorPos(&point);
    const Hwnd window = SysWindowFromPoint(point);
    if (!window) return;
    SysRect windowRect{}, clientRect{};
    SysGetWindowRect(window, &windowRect);
    SysGetClientRect(window, &clientRect);
    script::ClientRectToScreen(window, &clientRect);
    auto inside = [&point](const SysRect& r) {
        return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    };
    const bool client = inside(clientRect);
    if (!client && !inside(windowRect)) return;
    std::uint8_t keys[256];
    SysGetKeyboardState(keys);
    unsigned flags = state == '1' ? MK_LBUTTON : 0;
    if (keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    if (client) {
        SysScreenToClient(window, &point);
        SysPostMessage(window, WM_MOUSEMOVE, flags | 0x0200, Pack(point.x, point.y));
        SysPostMessage(window, state == '1' ? WM_LBUTTONDOWN : WM_LBUTTONUP, flags | 0x0200, Pack(point.x, point.y));
    } else {
        SysPostMessage(window, WM_NCMOUSEMOVE, HTMENU, Pack(point.x, point.y));
        SysPostMessage(window, state == '1' ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, HTMENU, Pack(point.x, point.y));
    }
}

template <void (*Click)(core::Player&)>
void Clicks(benchmark::State& state) {
    SetUpDialog();
    unsigned n = 0;
    for (auto _ : state) {
        if ((n & 255) == 0) sim::ClearLog();
        if ((n & 1) == 0) {
            const SysPoint at = kPoints[(n >> 1) & 3];
            sim::SetCursorPos(at.x, at.y);
        }
        std::memcpy(core::ThePlayer.reader.line.text, (n & 1) ? "BL0" : "BL1", 4);
        core::ThePlayer.reader.line.readPos = 0;
        core::ThePlayer.reader.line.remaining = 3;
        Click(core::ThePlayer);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    sim::Reset();
}

void BM_ClickHitTest(benchmark::State& state) { Clicks<script::MouseButton>(state); }
void BM_ClickWindowFromPoint(benchmark::State& state) { Clicks<WindowFromPointClick>(state); }

// The hit test alone against the window from point alone, at the same points.
void BM_TargetHitTest(benchmark::State& state) {
    SetUpDialog();
    unsigned n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(script::FindClickTarget(core::ThePlayer.desk, kPoints[n++ & 3]));
    sim::Reset();
}

void BM_TargetWindowFromPoint(benchmark::State& state) {
    SetUpDialog();
    unsigned n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SysWindowFromPoint(kPoints[n++ & 3]));
    sim::Reset();
}

BENCHMARK(BM_ClickHitTest);
BENCHMARK(BM_ClickWindowFromPoint);
BENCHMARK(BM_TargetHitTest);
BENCHMARK(BM_TargetWindowFromPoint);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {
                                    {"click: hit test / window from point", "BM_ClickHitTest", "BM_ClickWindowFromPoint"},
                                    {"target alone: hit test / window from point", "BM_TargetHitTest",
                                     "BM_TargetWindowFromPoint"},
                                });
}

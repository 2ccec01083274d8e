// The cost of one step of the engine on the simulated desktop: ScriptStep
// typing a plain character, a character with a prefix (three pumps instead
// of one, the modifier's messages and keyboard state), and one command.
//
// Each benchmark steps through one line of 255 characters made of the same
// item again and again.  When the line is used up it is rewound and the
// desktop's event log is emptied; both are counted in the step, the same
// small share for every benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "harness/sim_player.h"
#include "script/script.h"

namespace {

// A desktop with one application that has the focus, and the engine in the
// middle of a run, as ScriptStep finds it at every tick.
void SetUpRun(const std::string& line) {
    sim::Reset();
    sim::SetGuards(~0ull, ~0ull);  // the benchmark decides how long it runs
    sim::WindowSpec app;
    app.title = "Ledger";
    app.rect = {40, 30, 640, 430};
    sim::SetFocus(sim::AddWindow(app));
    core::ThePlayer.shell.state = STATE_NEXT;
    std::snprintf(core::ThePlayer.reader.line.text, LINE_SIZE, "%s", line.c_str());
    core::ThePlayer.reader.line.readPos = 0;
    core::ThePlayer.reader.line.remaining = static_cast<std::int16_t>(std::strlen(core::ThePlayer.reader.line.text));
}

std::string Repeat(const std::string& item) {
    std::string line;
    while (line.size() + item.size() < LINE_SIZE) line += item;
    return line;
}

void StepThrough(benchmark::State& state, const std::string& item) {
    const std::string line = Repeat(item);
    SetUpRun(line);
    const auto length = static_cast<std::int16_t>(line.size());
    for (auto _ : state) {
        if (core::ThePlayer.reader.line.remaining <= 0) {
            core::ThePlayer.reader.line.readPos = 0;
            core::ThePlayer.reader.line.remaining = length;
            sim::ClearLog();
        }
        script::ScriptStep(core::ThePlayer);
    }
    if (core::ThePlayer.shell.state != STATE_NEXT) state.SkipWithError("the step left STATE_NEXT");
    state.SetItemsProcessed(state.iterations());
    sim::Reset();
}

void BM_StepPlain(benchmark::State& state) { StepThrough(state, "a"); }
void BM_StepPrefix(benchmark::State& state) { StepThrough(state, "#a"); }
void BM_StepEscape(benchmark::State& state) { StepThrough(state, "]!"); }
void BM_StepCommand(benchmark::State& state) { StepThrough(state, ":=1"); }

BENCHMARK(BM_StepPlain);
BENCHMARK(BM_StepPrefix);
BENCHMARK(BM_StepEscape);
BENCHMARK(BM_StepCommand);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {
                                    {"step with prefix / plain step", "BM_StepPrefix", "BM_StepPlain"},
                                    {"escaped key / plain step", "BM_StepEscape", "BM_StepPlain"},
                                    {"command :=1 / plain step", "BM_StepCommand", "BM_StepPlain"},
                                });
}

// The cost of ":G": the go-to rewinds the script and reads it from the top
// up to the label, so its cost grows with the label's place in the file.
// The script has 100,000 lines with a label on every tenth, 10,000 labels
// in all; it is written once into a temporary file.  ":G" to the last label
// reads the whole file, ":G" to the first reads ten lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "harness/sim_player.h"
#include "script/script.h"

#include "tests/temp_script.h"

namespace {

constexpr int kLines = 100'000;
constexpr int kLabelEvery = 10;
constexpr int kLabels = kLines / kLabelEvery;

std::string LabelName(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "L%05d", k);
    return name;
}

const std::string& LongScript() {
    static bool written = false;
    if (!written) {
        tempscript::MakeScriptPath("goto_bench");
        std::FILE* file = std::fopen(tempscript::ScriptPath().c_str(), "w");
        for (int line = 1; line <= kLines; ++line) {
            if (line % kLabelEvery == 0)
                std::fprintf(file, ":L%s\n", LabelName(line / kLabelEvery - 1).c_str());
            else
                std::fprintf(file, "Line %d of the demonstration, typed into the application.\n", line);
        }
        std::fclose(file);
        written = true;
    }
    return tempscript::ScriptPath();
}

void GoTo(benchmark::State& state, int label) {
    sim::Reset();
    core::ThePlayer.reader.file = std::fopen(LongScript().c_str(), "rt");
    if (!core::ThePlayer.reader.file) {
        state.SkipWithError("cannot open the script");
        return;
    }
    core::ThePlayer.reader.open = 1;
    core::ThePlayer.shell.state = STATE_NEXT;
    const std::string command = ":G" + LabelName(label);
    for (auto _ : state) {
        std::snprintf(core::ThePlayer.reader.line.text, LINE_SIZE, "%s", command.c_str());
        core::ThePlayer.reader.line.readPos = 0;
        core::ThePlayer.reader.line.remaining = static_cast<std::int16_t>(command.size());
        script::ScriptStep(core::ThePlayer);
    }
    // The next step would read the line after the label: the label was found.
    if (core::ThePlayer.shell.state != STATE_NEXT || std::strcmp(core::ThePlayer.reader.line.text, (":L" + LabelName(label)).c_str()) != 0)
        state.SkipWithError("the label was not found");
    state.counters["lines_read"] = (label + 1) * kLabelEvery;
    sim::Reset();  // closes the script
}

void BM_GoToFirstLabel(benchmark::State& state) { GoTo(state, 0); }
void BM_GoToLastLabel(benchmark::State& state) { GoTo(state, kLabels - 1); }

BENCHMARK(BM_GoToFirstLabel);
BENCHMARK(BM_GoToLastLabel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{":G last / :G first", "BM_GoToLastLabel", "BM_GoToFirstLabel"}});
}

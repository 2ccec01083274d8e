// The panels' 3-D look on the simulated desktop: the paint of one open panel
// with the look against the same panel with ":R0", and what stays behind
// after many auto-continued panels (GDI objects, fonts, the process's
// resident memory) against after a few.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "harness/sim_player.h"
#include "resources/korvel.h"
#include "core/player.h"

#include "tests/temp_script.h"

namespace {

// Writes `text` into the bench's scratch script and returns its name.
const char* WriteScript(const std::string& text) {
    tempscript::MakeScriptPath("look_bench");
    tempscript::WriteScript(text, "look_bench");
    return tempscript::ScriptPath().c_str();
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Paints the open text panel again and again inside the viewer's turn.
void PaintPanel(benchmark::State& state, const char* settings) {
    sim::Reset();
    const char* script = WriteScript(std::string(settings) + ":#M\nA text panel with a few words, as a tutorial shows it.\n#\n");
    bool measured = false;
    sim::SetViewer([&](Hwnd panel) {
        if (measured) return false;
        measured = true;
        int n = 0;
        for (auto _ : state) {
            sim::PaintDialog(panel);
            if (++n % 64 == 0) sim::ClearLog();  // the same share for both
        }
        return sim::Click(panel, IDC_CONTINUE);
    });
    std::string failure;
    if (sim::RunPlayer(script, &failure) != 0 || !measured) state.SkipWithError("the panel did not run");
}

void BM_PaintPanelLook(benchmark::State& state) { PaintPanel(state, ""); }
void BM_PaintPanelPlain(benchmark::State& state) { PaintPanel(state, ":R0\n"); }

// N panels, each continued by the ContinueTimer; the figures are taken
// after the run, with the player's windows gone.
void AutoContinued(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    std::string script = ":+1\n";
    for (int i = 0; i < panels; ++i) {
        const std::string label = "L" + std::to_string(i);
        script += i % 3 == 0   ? ":#S\nt\n#\n"
                  : i % 3 == 1 ? ":%S\nT\n1x\n%\n"
                               : ":*S\nT\n1" + label + "|a\n*\n:L" + label + "\n";
    }
    int maxLive = 0;
    for (auto _ : state) {
        sim::Reset();
        const char* path = WriteScript(script);
        sim::SetGuards(24ull * 3600 * 1000, 100'000'000);
        sim::SetViewer([&](Hwnd) {
            maxLive = std::max(maxLive, sim::LiveGdiObjects());
            sim::ClearLog();  // the log of a long run is the simulation's, not the player's
            return false;     // the automatic continue ends each panel
        });
        std::string failure;
        if (sim::RunPlayer(path, &failure) != 0) state.SkipWithError(failure.c_str());
    }
    state.counters["gdi_live_after"] = sim::LiveGdiObjects();
    state.counters["gdi_max_open"] = maxLive;
    state.counters["fonts_live_after"] = sim::LiveFontsCreated();
    state.counters["bad_deletes"] = sim::BadGdiDeletes() + sim::BadFontDeletes();
    state.counters["props_left"] = static_cast<double>(sim::PropsLeftAtDestruction().size());
    sim::ClearLog();
    state.counters["rss_kb"] = static_cast<double>(ResidentKb());
}

BENCHMARK(BM_PaintPanelLook);
BENCHMARK(BM_PaintPanelPlain);
BENCHMARK(AutoContinued)->Name("BM_AutoContinuedPanels")->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"paint: look / :R0", "BM_PaintPanelLook", "BM_PaintPanelPlain"},
                                 {"1000 panels / 10 panels (time)", "BM_AutoContinuedPanels/1000/iterations:1",
                                  "BM_AutoContinuedPanels/10/iterations:1"}});
}

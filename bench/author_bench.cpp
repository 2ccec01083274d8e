// The authoring tools on a long script: reading a 100,000-line script with
// the player's reader, checking it, and playing it through the dry run, each
// against reading the file's bytes, measured side by side.  The script is
// written once into a temporary file: text lines with keys and variables,
// settings, a label on every hundredth line with a go-to forward to it, and
// a text panel every thousand lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "author/check.h"
#include "author/dry_run.h"
#include "bench/ratio_reporter.h"

#include "tests/temp_script.h"

namespace {

constexpr int kLines = 100'000;

const std::string& LongScript() {
    static bool written = false;
    if (!written) {
        tempscript::MakeScriptPath("author_bench");
        std::FILE* file = std::fopen(tempscript::ScriptPath().c_str(), "w");
        std::fprintf(file, ":(notepad.exe\n:=20\n:$1var\n");
        for (int line = 4; line <= kLines;) {
            if (line % 1000 == 0) {
                std::fprintf(file, ":#M\nA panel's text, line %d.\n.Nmore\n#\n", line);
                line += 4;
            } else if (line % 100 == 0) {
                std::fprintf(file, ":GL%d\nskipped\n:LL%d\n", line, line);
                line += 3;
            } else if (line % 10 == 0) {
                std::fprintf(file, ":=20\n");
                ++line;
            } else {
                std::fprintf(file, "L%d $1 #a]!\n", line);
                ++line;
            }
        }
        std::fclose(file);
        written = true;
    }
    return tempscript::ScriptPath();
}

void BM_ReadBytes(benchmark::State& state) {
    const std::string& path = LongScript();
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();
        std::FILE* file = std::fopen(path.c_str(), "rb");
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_ReadPieces(benchmark::State& state) {
    author::ScriptText text;
    std::string why;
    for (auto _ : state)
        if (!author::ReadScriptText(LongScript(), &text, &why)) state.SkipWithError(why.c_str());
    state.counters["lines"] = text.lines;
}

void BM_Check(benchmark::State& state) {
    std::size_t diagnostics = 0;
    for (auto _ : state) {
        author::ScriptText text;
        std::string why;
        if (!author::ReadScriptText(LongScript(), &text, &why)) state.SkipWithError(why.c_str());
        diagnostics = author::CheckScript(text).size();
    }
    if (diagnostics != 0) state.SkipWithError("the benchmark's script should check clean");
}

void BM_DryRun(benchmark::State& state) {
    author::DryRunSummary summary;
    for (auto _ : state) {
        author::ScriptText text;
        std::string why, out;
        if (!author::ReadScriptText(LongScript(), &text, &why)) state.SkipWithError(why.c_str());
        author::DryRunOptions options;
        options.maxSteps = 100'000'000;
        if (author::DryRun(LongScript(), text, options, &out, &summary) != 0) state.SkipWithError("the dry run failed");
    }
    state.counters["steps"] = static_cast<double>(summary.steps);
    state.counters["virtual_s"] = summary.estimateMs / 1000.0;
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DryRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"read with the player's reader / read the bytes", "BM_ReadPieces", "BM_ReadBytes"},
                                 {"check / read the bytes", "BM_Check", "BM_ReadBytes"},
                                 {"dry run / read the bytes", "BM_DryRun", "BM_ReadBytes"}});
}

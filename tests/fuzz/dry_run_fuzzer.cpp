// Arbitrary bytes as a script, played through the dry run: the whole player
// and its panels on the simulated desktop, with the viewer's options (menu
// choices, form fills, a Stop, the automatic continue, the step limit)
// derived from the input.  A finding is a sanitizer report, an exception,
// or a run that breaks what the dry run promises: it ends by itself within
// the step limit or says that the limit stopped it; its exit code says how
// it ended; a run that ended by itself gave back its fonts, panels and
// window properties; every step's place lies in the script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "author/dry_run.h"
#include "tests/fuzz/fuzz_entry.h"
#include "tests/temp_script.h"

using tempscript::ScriptPath;

namespace {

[[noreturn]] void Finding(const char* what, const std::string& trace) {
    const std::size_t from = trace.size() > 4000 ? trace.size() - 4000 : 0;
    std::fprintf(stderr, "dry_run_fuzzer: %s\n...%s\n", what, trace.c_str() + from);
    std::abort();
}

// The viewer's options from the input's hash: every input is played one
// way, a changed input often another.
author::DryRunOptions OptionsFor(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    auto take = [&hash](unsigned range) {
        const unsigned value = static_cast<unsigned>(hash % range);
        hash = hash / range ^ (hash << 29);
        return value;
    };
    author::DryRunOptions options;
    static const long kLimits[] = {40, 1000, 20000};
    options.maxSteps = kLimits[take(3)];
    for (unsigned n = take(4); n > 0; --n) options.choices.push_back(static_cast<int>(take(10)));
    static const char* const kTexts[] = {"", "Ada", "typed $1 ]! text", ":GTop", "#a%b@c", ("a very long answer "
                                         "that runs on past the width of the field and on")};
    for (unsigned n = take(3); n > 0; --n) options.fills[1 + static_cast<int>(take(9))] = kTexts[take(6)];
    options.stopAtPanel = static_cast<int>(take(4));
    options.autoContinue = take(2) == 1;
    options.launchMs = 100 * take(4);
    options.typingMs = take(10);
    return options;
}

// Every line of the trace begins with the place of its step: "-", blank
// (a panel's detail), or LINE:COLUMN of the script.
void CheckPlaces(const std::string& trace, int lines) {
    for (std::size_t at = 0; at < trace.size();) {
        const std::size_t end = trace.find('\n', at);
        const std::string line = trace.substr(at, end - at);
        at = end == std::string::npos ? trace.size() : end + 1;
        if (line.empty() || line[0] == '-' || line[0] == ' ') continue;
        int row = 0, column = 0;
        if (std::sscanf(line.c_str(), "%d:%d", &row, &column) != 2 || row < 1 || row > lines || column < 1)
            Finding(("a step out of the script: " + line).c_str(), trace);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tempscript::MakeScriptPath("dry_run_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tempscript::WriteScript(data, size, "dry_run_fuzzer");
    author::ScriptText script;
    std::string why;
    if (!author::ReadScriptText(ScriptPath(), &script, &why)) {
        std::fprintf(stderr, "dry_run_fuzzer: cannot read its own script: %s\n", why.c_str());
        std::abort();
    }
    const author::DryRunOptions options = OptionsFor(data, size);
    std::string trace;
    author::DryRunSummary summary;
    const int code = author::DryRun(ScriptPath(), script, options, &trace, &summary);

    if (code != (summary.stopped ? 3 : summary.error ? 1 : 0)) Finding("the exit code does not say how it ended", trace);
    if (summary.steps > options.maxSteps) Finding("the run went on past the step limit", trace);
    if (summary.stopped && trace.find("stopped") == std::string::npos)
        Finding("the run was stopped without saying so", trace);
    if (trace.size() < 3 || trace.rfind("\n-- ") == std::string::npos || trace.back() != '\n')
        Finding("the trace does not end with its summary", trace);
    if (!summary.stopped && !summary.leftBehind.empty())
        Finding(("the player left behind " + summary.leftBehind.front()).c_str(), trace);
    if (summary.panels > summary.steps) Finding("more panels than steps", trace);
    CheckPlaces(trace, script.lines);
    return 0;
}

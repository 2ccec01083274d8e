// korvel-dry-run [OPTIONS] SCRIPT: plays the script on the simulated
// desktop and prints, step by step, what the player would do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "author/dry_run.h"
#include "author/viewer_options.h"
#include "author/viewer_paths.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: dry-run [OPTIONS] SCRIPT\n"
                 "Plays SCRIPT (a file, a pipe, or \"-\" for standard input; up to %ld MB) on a\n"
                 "simulated desktop and prints each step: LINE:COLUMN and what the player does.\n"
                 "Every program the script launches shows a window with an edit control; panels\n"
                 "are continued at once, forms with the values they show.\n"
                 "  --choose LIST       menu items to take, one per menu panel in turn (\"2,1\");\n"
                 "                      0 or none left: the first offered item\n"
                 "  --fill N=TEXT       type TEXT into field N of every form that offers it\n"
                 "                      (the field that sets $N); repeat for more fields\n"
                 "  --stop-at-panel N   press Stop on the Nth panel\n"
                 "  --auto-continue     panels wait for the script's \":+\" delay, when it sets one\n"
                 "  --paths             print viewer's plans instead, one --choose list a line, each\n"
                 "                      playing the script to its end, that take every menu item\n"
                 "  --max-steps N       stop a run after N steps (default 1000000)\n"
                 "  --launch-ms MS      time a program takes to show its window (default 200)\n"
                 "  --typing-ms MS      least time a typing step takes, the program taking its keys\n"
                 "                      (default 5)\n"
                 "  --screen WxH        the screen size (default 1024x768)\n"
                 "Exit code: 0 the run ends normally, 1 with an error message (--paths: a\n"
                 "plan's run does, the plan and the error said), 2 the script cannot be read,\n"
                 "3 stopped at the step limit or as a run that would never end (--paths: a\n"
                 "menu item that no plan takes).\n",
                 author::kMaxScriptBytes / (1024 * 1024));
}

bool Number(const char* text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && *value >= 0;
}

// --paths: a viewer's plan a line, as a --choose list ("0" where the
// script has no menu); a plan whose run ends in an error, and what no plan
// takes, are said on stderr.
int PrintPaths(const char* script, const author::ScriptText& text, const author::DryRunOptions& options) {
    if (!options.choices.empty()) {
        std::fprintf(stderr, "dry-run: --paths finds the menu choices itself: no --choose with it\n");
        return 2;
    }
    const author::ViewerPaths found = author::FindViewerPaths(script, text, options);
    bool failing = false;
    for (std::size_t k = 0; k < found.plans.size(); ++k) {
        std::string line;
        for (int n : found.plans[k]) line += (line.empty() ? "" : ",") + std::to_string(n);
        if (line.empty()) line = "0";
        std::printf("%s\n", line.c_str());
        if (k < found.errors.size() && !found.errors[k].empty()) {
            std::fprintf(stderr, "dry-run: the plan --choose %s ends in an error: %s\n", line.c_str(),
                         found.errors[k].c_str());
            failing = true;
        }
    }
    if (found.plans.empty()) std::fprintf(stderr, "dry-run: no choice of menu items plays %s to its end\n", script);
    for (const std::string& item : found.untaken)
        std::fprintf(stderr, "dry-run: %s: no plan that ends takes it (it leads only round a loop or to a run that "
                             "does not end)\n", item.c_str());
    if (found.searchCut)
        std::fprintf(stderr, "dry-run: the search was cut after %d runs; some plans may be missing\n", 2000);
    if (failing) return 1;
    return found.plans.empty() || !found.untaken.empty() ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    author::DryRunOptions options;
    const char* script = nullptr;
    bool paths = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        std::string why;
        if (const int taken = author::TakeViewerOption(argc, argv, &i, &options, &why); taken != 0) {
            if (taken < 0) {
                std::fprintf(stderr, "dry-run: %s\n", why.c_str());
                return 2;
            }
        } else if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return 0;
        } else if (arg == "--paths") {
            paths = true;
        } else if (arg == "--auto-continue") {
            options.autoContinue = true;
        } else if (arg == "--max-steps" && hasValue && Number(argv[i + 1], &value) && value > 0) {
            options.maxSteps = value;
            ++i;
        } else if (arg == "--typing-ms" && hasValue && Number(argv[i + 1], &value)) {
            options.typingMs = static_cast<unsigned>(value);
            ++i;
        } else if (arg == "--launch-ms" && hasValue && Number(argv[i + 1], &value)) {
            options.launchMs = static_cast<unsigned>(value);
            ++i;
        } else if (arg == "--screen" && hasValue &&
                   std::sscanf(argv[i + 1], "%dx%d", &options.screenWidth, &options.screenHeight) == 2 &&
                   options.screenWidth > 0 && options.screenHeight > 0 && options.screenWidth < 32768 &&
                   options.screenHeight < 32768) {
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "dry-run: unknown option or missing value: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else if (!script) {
            script = argv[i];
        } else {
            std::fprintf(stderr, "dry-run: one script at a time\n");
            return 2;
        }
    }
    if (!script) {
        Usage(stderr);
        return 2;
    }
    author::ScriptText text;
    std::string why;
    if (!author::ReadScriptText(script, &text, &why)) {
        std::fprintf(stderr, "%s: error: cannot read the script: %s\n", script, why.c_str());
        return 2;
    }
    if (paths) return PrintPaths(script, text, options);
    std::string out;
    options.stream = stdout;  // a long run's trace is not kept whole
    author::DryRunSummary summary;
    const int code = author::DryRun(script, text, options, &out, &summary);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return code;
}

// korvel-dry-run [OPTIONS] SCRIPT: plays the script on the simulated
// desktop and prints, step by step, what the player would do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "author/dry_run.h"
#include "author/plan_matrix.h"
#include "author/viewer_options.h"
#include "author/viewer_paths.h"

namespace {

// The caller picks the stream: --help prints this to stdout and exits with 0, while a bad command
// line prints it to stderr and exits with 2. The single %ld takes the size limit in whole
// megabytes, so the text follows kMaxScriptBytes; a literal per-cent sign added here would have to
// be doubled.
void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: dry-run [OPTIONS] SCRIPT\n"
                 "       dry-run --paths --json [OPTIONS] SCRIPT-OR-FOLDER...\n"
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
                 "  --json              with --paths: the plans of each SCRIPT and of each FOLDER's\n"
                 "                      tutorials (its *.txt files, not those of its subfolders) as\n"
                 "                      one JSON line, a CI job matrix: {\"include\": [{\"name\",\n"
                 "                      \"script\", \"plan\", \"args\" (tools/play's --choose and\n"
                 "                      --fill), \"snapshot\" (SCRIPT-PLAN.snap), \"error\"}, ...]}\n"
                 "  --max-steps N       stop a run after N steps (default 1000000)\n"
                 "  --launch-ms MS      time a program takes to show its window (default 200)\n"
                 "  --typing-ms MS      least time a typing step takes, the program taking its keys\n"
                 "                      (default 5)\n"
                 "  --screen WxH        the screen size (default 1024x768)\n"
                 "Exit code: 0 the run ends normally, 1 with an error message (--paths: a\n"
                 "plan's run does, the plan and the error said), 2 the script cannot be read,\n"
                 "3 stopped at the step limit or as a run that would never end (--paths: a\n"
                 "menu item that no plan takes); --json: the worst of its scripts', 2 before 1\n"
                 "before 3.\n",
                 author::kMaxScriptBytes / (1024 * 1024));
}

// Reads the whole of `text` as a decimal number of zero or more. *value is written even when the
// answer is false, so callers may use it only after true: "12x" leaves 12 there but fails, because
// strtol stopped at the "x".
bool Number(const char* text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    // end == text means no digits were found, as with an empty argument; a character left at end
    // means something follows the number.
    return end != text && *end == '\0' && *value >= 0;
}

// The viewer's plans of one script, each as a --choose list ("0" where the
// script has no menu); a plan whose run ends in an error, and what no plan
// takes, said on stderr after `who` ("dry-run: ", or with the script's name).
// Exit code: 1 a plan's run ends in an error, 3 no plan or an item untaken.
int FindPlans(const char* script, const author::ScriptText& text, const author::DryRunOptions& options,
              const std::string& who, std::vector<std::string>* plans, std::vector<std::string>* errors) {
    // `plans` and `errors` are appended to in step, one entry each per plan, so that the same
    // index means the same plan in both. PrintMatrix relies on it.
    const author::ViewerPaths found = author::FindViewerPaths(script, text, options);
    bool failing = false;
    for (std::size_t k = 0; k < found.plans.size(); ++k) {
        std::string line;
        // Joins the choices with commas, none before the first: 2 and 1 become "2,1", the form
        // --choose takes.
        for (int n : found.plans[k]) line += (line.empty() ? "" : ",") + std::to_string(n);
        if (line.empty()) line = "0";
        plans->push_back(line);
        // The list of errors may be shorter than that of the plans; a plan without an entry gets
        // an empty string, which stands for a run without an error.
        errors->push_back(k < found.errors.size() ? found.errors[k] : std::string());
        if (!errors->back().empty()) {
            std::fprintf(stderr, "%sthe plan --choose %s ends in an error: %s\n", who.c_str(), line.c_str(),
                         errors->back().c_str());
            failing = true;
        }
    }
    // The text names the script itself, so it starts with the plain program name: `who` may hold
    // the script's name already and would say it twice.
    if (found.plans.empty()) std::fprintf(stderr, "dry-run: no choice of menu items plays %s to its end\n", script);
    for (const std::string& item : found.untaken)
        std::fprintf(stderr, "%s%s: no plan that ends takes it (it leads only round a loop or to a run that "
                             "does not end)\n", who.c_str(), item.c_str());
    // A cut search is only told on stderr; it does not change the exit code by itself.
    if (found.searchCut)
        std::fprintf(stderr, "%sthe search was cut after %d runs; some plans may be missing\n", who.c_str(), 2000);
    // Tested before the untaken items: with both a failing plan and an untaken item the code is 1,
    // not 3.
    if (failing) return 1;
    return found.plans.empty() || !found.untaken.empty() ? 3 : 0;
}

// --paths: a viewer's plan a line.
int PrintPaths(const char* script, const author::ScriptText& text, const author::DryRunOptions& options) {
    // Plans that end in an error are printed too. Only plans go to stdout and all messages go to
    // stderr, so the output can be read line by line as --choose lists.
    std::vector<std::string> plans, errors;
    const int code = FindPlans(script, text, options, "dry-run: ", &plans, &errors);
    for (const std::string& plan : plans) std::printf("%s\n", plan.c_str());
    return code;
}

// The worse of two exit codes of --paths --json: a script that cannot be
// read (2), then a plan ending in an error (1), then a menu item untaken (3).
int Worse(int a, int b) {
    // The codes are tried from the gravest down, which is not their numeric order, so std::max
    // would not do: 1 and 3 give 1, 3 and 0 give 3.
    for (int code : {2, 1, 3})
        if (a == code || b == code) return code;
    return 0;
}

// --paths --json: the plans of every script and of every folder's
// tutorials as one document (author/plan_matrix.h) on stdout.
int PrintMatrix(const std::vector<const char*>& args, const author::DryRunOptions& options) {
    std::vector<std::string> scripts;
    int code = 0;
    for (const char* arg : args) {
        std::string why;
        // An argument that fails does not end the run: it is reported, and the remaining arguments
        // still add their scripts to the list.
        if (!author::TutorialScripts(arg, &scripts, &why)) {
            std::fprintf(stderr, "%s: error: %s\n", arg, why.c_str());
            // The 2 stays to the end, since Worse returns 2 whenever either side is 2.
            code = 2;
        }
    }
    std::vector<std::string> fills;
    // Puts each fill back into the N=TEXT form of the command line: field 3 with "Ann" becomes
    // "3=Ann". The list is built once, as the same fills go with every plan.
    for (const auto& [n, value] : options.fills) fills.push_back(std::to_string(n) + "=" + value);
    std::vector<author::MatrixEntry> entries;
    for (const std::string& script : scripts) {
        author::ScriptText text;
        std::string why;
        if (!author::ReadScriptText(script, &text, &why)) {
            std::fprintf(stderr, "%s: error: cannot read the script: %s\n", script.c_str(), why.c_str());
            code = 2;
            continue;
        }
        std::vector<std::string> plans, errors;
        // Several scripts share stderr here, so the prefix names the one a message belongs to.
        code = Worse(code, FindPlans(script.c_str(), text, options, "dry-run: " + script + ": ", &plans, &errors));
        // A failing plan still gets its entry, with its error text; a script for which no plan was
        // found adds none and shows only in the messages and the exit code.
        for (std::size_t k = 0; k < plans.size(); ++k) entries.push_back({script, plans[k], fills, errors[k]});
    }
    std::string out;
    if (!author::MatrixJson(entries, &out)) {
        std::fprintf(stderr, "dry-run: a script's name or a --fill text is no UTF-8: the document cannot give it "
                             "back as written\n");
        code = 2;
    }
    // The document is written whatever the code is by now, so plans found for the readable scripts
    // are not lost because another one could not be read.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return code;
}

}  // namespace

// Options and scripts may come in any order, so the loop only collects them; rules about
// combinations are checked after it, and the work starts last. Each misuse found on the way
// returns 2.
int main(int argc, char** argv) {
    author::DryRunOptions options;
    std::vector<const char*> scripts;
    bool paths = false, json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before each use of argv[i + 1]. An option whose value is missing or malformed
        // matches no branch of its own and falls through to the "unknown option or missing value"
        // message.
        const bool hasValue = i + 1 < argc;
        long value = 0;
        std::string why;
        // Asked first about every argument. It gets the address of i so that it can step over a
        // value it uses; 0 means the argument is not one of its options, below 0 that it failed
        // for the reason in `why`.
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
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--auto-continue") {
            // Sets a flag only, with no value to step over; the options below that take a value
            // advance i once more, or the value would be read as a script's name.
            options.autoContinue = true;
        } else if (arg == "--max-steps" && hasValue && Number(argv[i + 1], &value) && value > 0) {
            // Zero steps are refused, while the two times below may be 0.
            options.maxSteps = value;
            ++i;
        } else if (arg == "--typing-ms" && hasValue && Number(argv[i + 1], &value)) {
            options.typingMs = static_cast<unsigned>(value);
            ++i;
        } else if (arg == "--launch-ms" && hasValue && Number(argv[i + 1], &value)) {
            options.launchMs = static_cast<unsigned>(value);
            // sscanf writes into the options before the range is checked. A refused size still
            // does no harm, as the argument then reaches the branch below, which returns 2 before
            // the options are used. Each side must be 1 to 32767.
            ++i;
        } else if (arg == "--screen" && hasValue &&
                   std::sscanf(argv[i + 1], "%dx%d", &options.screenWidth, &options.screenHeight) == 2 &&
                   options.screenWidth > 0 && options.screenHeight > 0 && options.screenWidth < 32768 &&
                   options.screenHeight < 32768) {
            // The length test lets a lone "-" through to the scripts, where it means standard
            // input.
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "dry-run: unknown option or missing value: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else {
            scripts.push_back(argv[i]);
        }
    }
    // Checked after the loop because --paths may follow --json on the command line.
    if (json && !paths) {
        std::fprintf(stderr, "dry-run: --json writes the plans of --paths: it needs --paths\n");
        return 2;
    }
    if (paths && !options.choices.empty()) {
        std::fprintf(stderr, "dry-run: --paths finds the menu choices itself: no --choose with it\n");
        return 2;
    }
    // Must come before scripts[0] is read below.
    if (scripts.empty()) {
        Usage(stderr);
        return 2;
    }
    // Leaves before the check for a single script, since this mode takes several scripts and
    // folders and reads them itself.
    if (json) return PrintMatrix(scripts, options);
    if (scripts.size() > 1) {
        std::fprintf(stderr, "dry-run: one script at a time (--paths --json takes several)\n");
        return 2;
    }
    const char* script = scripts[0];
    author::ScriptText text;
    std::string why;
    if (!author::ReadScriptText(script, &text, &why)) {
        std::fprintf(stderr, "%s: error: cannot read the script: %s\n", script, why.c_str());
        return 2;
    }
    if (paths) return PrintPaths(script, text, options);
    std::string out;
    // Set only for the plain run, after --paths has gone its own way. With a stream,
    // DryRunner::Line writes the trace out and empties it whenever it reaches 65536 bytes.
    options.stream = stdout;  // a long run's trace is not kept whole
    author::DryRunSummary summary;
    const int code = author::DryRun(script, text, options, &out, &summary);
    // What was streamed already has been removed from the text, so this prints the remainder and
    // nothing twice.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return code;
}

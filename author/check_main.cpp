// korvel-check SCRIPT...: reads scripts without playing them and prints
// what would go wrong, as FILE:LINE:COLUMN: error|warning: text.  A script
// may be any file, a pipe or "-" for standard input.  Exit code 0 without
// errors, 1 with at least one, 2 when a script cannot be read (or is longer
// than the tools read).
#include <cstdio>
#include <cstring>
#include <string>

#include "author/check.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc < 2 ? stderr : stdout,
                     "usage: check SCRIPT...\n"
                     "Reads each script as the player would, without playing it, and prints\n"
                     "FILE:LINE:COLUMN: error|warning: text for what it finds.  A SCRIPT of \"-\"\n"
                     "is standard input; a script may be up to %ld MB.\n"
                     "Exit code: 0 no error, 1 an error, 2 a script cannot be read.\n",
                     author::kMaxScriptBytes / (1024 * 1024));
        return argc < 2 ? 2 : 0;
    }
    bool unreadable = false, error = false;
    int errors = 0, warnings = 0;
    bool standardInputRead = false;
    for (int i = 1; i < argc; ++i) {
        const std::string file = argv[i];
        author::ScriptText script;
        std::string why = "standard input is read once, for the first \"-\"";
        if ((file == "-" && standardInputRead) || !author::ReadScriptText(file, &script, &why)) {
            std::fprintf(stderr, "%s: error: cannot read the script: %s\n", file.c_str(), why.c_str());
            unreadable = true;
            continue;
        }
        standardInputRead |= file == "-";
        for (const author::Diagnostic& d : author::CheckScript(script)) {
            std::printf("%s\n", author::FormatDiagnostic(file, d).c_str());
            if (d.severity == author::Severity::Error) {
                error = true;
                ++errors;
            } else {
                ++warnings;
            }
        }
    }
    std::fflush(stdout);  // the diagnostics before their count
    if (errors || warnings)
        std::fprintf(stderr, "%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings,
                     warnings == 1 ? "" : "s");
    return unreadable ? 2 : error ? 1 : 0;
}

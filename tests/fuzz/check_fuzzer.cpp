// Arbitrary bytes as a script, read and checked by the script checker.  A
// finding is a sanitizer report, an exception, or a diagnostic whose place
// lies outside the script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "author/check.h"
#include "tests/fuzz/fuzz_entry.h"
#include "tests/temp_script.h"

using tempscript::ScriptPath;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tempscript::MakeScriptPath("check_fuzzer");
    tempscript::WriteScript(data, size, "check_fuzzer");
    author::ScriptText script;
    std::string why;
    if (!author::ReadScriptText(ScriptPath(), &script, &why)) {
        std::fprintf(stderr, "check_fuzzer: cannot read its own script: %s\n", why.c_str());
        std::abort();
    }
    for (const author::Diagnostic& d : author::CheckScript(script)) {
        // Every place is a line of the script and a column of that line (or
        // the column behind a line's end, for what is missing there).
        if (d.line < 1 || d.line > script.lines || d.column < 1 || d.text.empty()) {
            std::fprintf(stderr, "check_fuzzer: diagnostic out of the script: %d:%d %s\n", d.line, d.column,
                         d.text.c_str());
            std::abort();
        }
    }
    return 0;
}

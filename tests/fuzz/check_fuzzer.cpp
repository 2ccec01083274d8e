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

namespace {

std::string& ScriptPath() {
    static std::string path;
    return path;
}

void RemoveScript() {
    if (!ScriptPath().empty()) std::remove(ScriptPath().c_str());
}

void MakeScriptPath() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    std::string pattern = std::string(dir) + "/korvel-check-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("check_fuzzer: mkstemp");
        std::abort();
    }
    close(fd);
    ScriptPath() = pattern;
    std::atexit(RemoveScript);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ScriptPath().empty()) MakeScriptPath();
    std::FILE* file = std::fopen(ScriptPath().c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror("check_fuzzer: writing the script");
        std::abort();
    }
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

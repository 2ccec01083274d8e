// A scratch script file for the fuzz targets and the benchmarks: one file
// per process (parallel fuzzing jobs do not share it), removed at exit.  Its path has no blanks (the
// player takes the first word of its command line as the script's name).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace tempscript {

inline std::string& ScriptPath() {
    static std::string path;
    return path;
}

inline void RemoveScript() {
    if (!ScriptPath().empty()) std::remove(ScriptPath().c_str());
}

// Makes the file once; `who` names the fuzzer in messages.
inline void MakeScriptPath(const char* who) {
    if (!ScriptPath().empty()) return;
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir || std::strpbrk(dir, " \t\n")) dir = "/tmp";
    std::string pattern = std::string(dir) + "/korvel-" + who + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::fprintf(stderr, "%s: mkstemp: ", who);
        std::perror("");
        std::abort();
    }
    close(fd);
    ScriptPath() = pattern;
    std::atexit(RemoveScript);
}

// Replaces the file's content; `who` names the program in messages.
inline void WriteScript(const std::uint8_t* data, std::size_t size, const char* who) {
    std::FILE* file = std::fopen(ScriptPath().c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::fprintf(stderr, "%s: writing the script: ", who);
        std::perror("");
        std::abort();
    }
}

inline void WriteScript(const std::string& text, const char* who) {
    WriteScript(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), who);
}

}  // namespace tempscript

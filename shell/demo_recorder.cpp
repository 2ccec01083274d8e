// korvel.exe /record OUT.txt PROGRAM [ARGS...]: starts the program, watches
// the author's keyboard and mouse until Escape is pressed twice within a
// second, and writes a script that plays the same back: into a file beside
// OUT as the events come, which takes OUT's place once the demonstration has
// ended well.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winconst.h"
#include "script/demo_writer.h"
#include "shell/scheduler.h"
#include "core/core.h"

namespace shell {

namespace {

// The words of a command line; a word in double quotes keeps its blanks.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string word;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"') {
                quoted = !quoted;
                continue;
            }
            word += *p;
        }
        words.push_back(word);
    }
    return words;
}

int Fail(const std::string& message) {
    SysWriteStdErr(("korvel /record: " + message + "\n").c_str());
    return 1;
}

std::string Reason(int error) { return error ? std::string(": ") + std::strerror(error) : std::string(); }

// The file the demonstration is written into as it goes, beside OUT: OUT's name
// with ".partial" (or ".partial-2" and on, so that no earlier one is lost).
std::string PartialName(const std::string& out) {
    for (int n = 1; n < 1000; ++n) {
        std::string name = out + ".partial";
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        std::FILE* there = SysOpenFile(name.c_str(), "rb");
        if (!there && !SysIsFolder(name.c_str())) return name;
        if (there) std::fclose(there);
    }
    return out + ".partial";
}

struct DemoFile {
    explicit DemoFile(const script::demo::DemoOptions& options) : writer(options) {}
    script::demo::ScriptWriter writer;
    std::FILE* file = nullptr;
    int error = 0;  // the first write that failed: its errno (-1 when it said none)
};

// Writes the text through to the file, so that a recorder killed keeps it.
bool Put(DemoFile& r, const std::string& text) {
    if (r.error) return false;
    if (text.empty()) return true;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), r.file) != text.size() || std::fflush(r.file) != 0) {
        r.error = errno ? errno : -1;
        return false;
    }
    return true;
}

bool TakeEvent(const SysInputEvent& in, void* context) {
    auto* r = static_cast<DemoFile*>(context);
    script::demo::AuthorEvent e;
    using K = script::demo::AuthorEvent::Kind;
    switch (in.kind) {
        case SysInputEvent::CHARACTER: e.kind = K::Character; break;
        case SysInputEvent::KEY: e.kind = K::Key; break;
        case SysInputEvent::BUTTON_DOWN: e.kind = K::ButtonDown; break;
        case SysInputEvent::BUTTON_UP: e.kind = K::ButtonUp; break;
        case SysInputEvent::FRONT: e.kind = K::Front; break;
    }
    e.timeMs = in.timeMs;
    e.character = in.character;
    e.virtualKey = in.virtualKey;
    e.shift = in.shift;
    e.control = in.control;
    e.alt = in.alt;
    e.button = in.button;
    e.point = in.point;
    e.client = in.client;
    e.window = in.window;
    e.title.assign(in.title, strnlen(in.title, sizeof in.title));
    e.under = in.under;
    return Put(*r, r->writer.Take(e));
}

}  // namespace

bool AsksToRecordDemonstration(const char* commandLine) {
    if (!commandLine) return false;
    const char* word = commandLine + std::strspn(commandLine, " \t");
    return std::strncmp(word, "/record", 7) == 0 && (word[7] == '\0' || word[7] == ' ' || word[7] == '\t');
}

int RecordDemonstration(const char* commandLine) {
    std::vector<std::string> words = Words(commandLine);
    script::demo::DemoOptions options;
    std::size_t at = 1;  // behind "/record"
    if (at + 1 < words.size() && words[at] == "--design") {
        int w = 0, h = 0;
        if (std::sscanf(words[at + 1].c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 32767 || h > 32767)
            return Fail("--design wants WIDTHxHEIGHT, such as 1000x1000, not \"" + words[at + 1] + "\"");
        options.designWidth = w;
        options.designHeight = h;
        at += 2;
    }
    if (words.size() < at + 2) return Fail("usage: korvel.exe /record [--design WxH] OUT.txt PROGRAM [ARGS...]");
    const std::string out = words[at];
    options.commandLine = script::demo::LaunchLine({words.begin() + static_cast<long>(at) + 1, words.end()});

    // OUT stays as it is until the demonstration has ended well.
    const std::string partial = PartialName(out);
    DemoFile r(options);
    r.file = SysOpenFile(partial.c_str(), "wb");
    if (!r.file) return Fail("can't write " + partial + Reason(errno) + "; " + out + " is left as it was");
    const auto failedStart = [&](const std::string& why) {
        std::fclose(r.file);
        SysDeleteFile(partial.c_str());
        return Fail(why + "; " + out + " is left as it was");
    };
    if (!Put(r, r.writer.Begin())) return failedStart("can't write " + partial + Reason(r.error));
    const unsigned started = SysWinExec(options.commandLine.c_str(), SW_SHOWNORMAL);
    if (started <= 32) return failedStart("can't launch " + options.commandLine);
    SysWriteStdErr(("korvel /record: recording into " + partial + ", which becomes " + out +
                    " when Escape is pressed twice\n").c_str());
    if (!SysRecordInput(TakeEvent, &r)) return failedStart("can't watch the keyboard and mouse");
    Put(r, r.writer.Finish());
    const bool closed = std::fclose(r.file) == 0;
    if (!closed && !r.error) r.error = errno ? errno : -1;
    const std::string kept = "; " + out + " is left as it was, what was recorded is in " + partial;
    if (r.error) return Fail("can't write " + partial + Reason(r.error > 0 ? r.error : 0) + kept);
    if (!SysReplaceFile(partial.c_str(), out.c_str())) return Fail("can't put the recording in the place of " + out + kept);
    return 0;
}

}  // namespace shell

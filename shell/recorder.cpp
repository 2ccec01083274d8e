// korvel.exe /record OUT.txt PROGRAM [ARGS...]: starts the program, watches
// the author's keyboard and mouse until Escape is pressed twice within a
// second, and writes a script that plays the same back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winconst.h"
#include "script/recording.h"
#include "shell/scheduler.h"
#include "shell/shell.h"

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

void TakeEvent(const SysInputEvent& in, void* context) {
    auto* events = static_cast<std::vector<recording::RecordedEvent>*>(context);
    recording::RecordedEvent e;
    using K = recording::RecordedEvent::Kind;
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
    e.title.assign(in.title, strnlen(in.title, sizeof in.title));
    events->push_back(e);
}

}  // namespace

bool AsksToRecord(const char* commandLine) {
    if (!commandLine) return false;
    const char* word = commandLine + std::strspn(commandLine, " \t");
    return std::strncmp(word, "/record", 7) == 0 && (word[7] == '\0' || word[7] == ' ' || word[7] == '\t');
}

int RecordDemonstration(const char* commandLine) {
    std::vector<std::string> words = Words(commandLine);
    recording::RecordingOptions options;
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
    options.commandLine = recording::LaunchLine({words.begin() + static_cast<long>(at) + 1, words.end()});

    std::FILE* file = SysOpenFile(out.c_str(), "wb");
    if (!file) return Fail("can't write " + out);
    const unsigned started = SysWinExec(options.commandLine.c_str(), SW_SHOWNORMAL);
    if (started <= 32) {
        std::fclose(file);
        return Fail("can't launch " + options.commandLine);
    }
    std::vector<recording::RecordedEvent> events;
    if (!SysRecordInput(TakeEvent, &events)) {
        std::fclose(file);
        return Fail("can't watch the keyboard and mouse");
    }
    const std::string script = recording::WriteRecording(events, options);
    const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    if (std::fclose(file) != 0 || !written) return Fail("can't write " + out);
    return 0;
}

// The run's trace: one line per event, written and flushed at once, into
// the file that the environment variable KORVEL_TRACE names, which the
// shell's record holds (shell.trace).  A tool that watches the run
// (tools/play) follows it; without the variable nothing is written and
// nothing is opened.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "core/trace_events.h"

namespace core {

void TraceOpen(Shell& shell) {
    const char* name = std::getenv("KORVEL_TRACE");
    if (!shell.trace && name && *name) shell.trace = std::fopen(name, "w");
}

bool TraceOn(const Shell& shell) { return shell.trace != nullptr; }

void TraceEvent(const Shell& shell, const char* format, ...) {
    if (!shell.trace) return;
    char line[ERROR_TEXT_SIZE + 1024];  // an error message, or a control's text and the fields before it
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One event, one line: a message's own line breaks are written as "\n".
    for (const char* c = line; *c; ++c) {
        if (*c == '\n')
            std::fputs("\\n", shell.trace);
        else if (*c != '\r')
            std::fputc(*c, shell.trace);
    }
    std::fputc('\n', shell.trace);
    std::fflush(shell.trace);
}

void TraceOnControl(char* out, std::size_t size, const char* windowClass, long id, const SysRect& rect,
                    const char* text) {
    char name[128];
    std::snprintf(name, sizeof name, "%s", windowClass && *windowClass ? windowClass : "-");
    for (char* c = name; *c; ++c)
        if (*c == ' ') *c = '_';
    std::snprintf(out, size, " on %s %ld %d %d %d %d%s%s", name, id, rect.left, rect.top, rect.right, rect.bottom,
                  text && *text ? " " : "", text ? text : "");
}

void TraceClose(Shell& shell) {
    if (shell.trace) std::fclose(shell.trace);
    shell.trace = nullptr;
}

}  // namespace core

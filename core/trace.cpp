// The run's trace: one line per event, written and flushed at once, into
// the file that the environment variable KORVEL_TRACE names.  A tool that
// watches the run (tools/play) follows it; without the variable nothing is
// written and nothing is opened.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "core/trace_events.h"

namespace core {

namespace {
std::FILE* Trace;
}

void TraceOpen() {
    const char* name = std::getenv("KORVEL_TRACE");
    if (!Trace && name && *name) Trace = std::fopen(name, "w");
}

bool TraceOn() { return Trace != nullptr; }

void TraceEvent(const char* format, ...) {
    if (!Trace) return;
    char line[ERROR_TEXT_SIZE + 1024];  // an error message, or a control's text and the fields before it
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One event, one line: a message's own line breaks are written as "\n".
    for (const char* c = line; *c; ++c) {
        if (*c == '\n')
            std::fputs("\\n", Trace);
        else if (*c != '\r')
            std::fputc(*c, Trace);
    }
    std::fputc('\n', Trace);
    std::fflush(Trace);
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

void TraceClose() {
    if (Trace) std::fclose(Trace);
    Trace = nullptr;
}

}  // namespace core

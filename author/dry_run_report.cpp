// The dry run's trace: its lines, typing and moves told as runs, the leftovers, the summary.
#include "author/dry_run_runner.h"

#include <cstdarg>
#include <cstdio>

#include "author/panel_content.h"

namespace author::dryrun {

std::string Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void WriteOut(std::FILE* stream, std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    text.clear();
}

// The script's text as the trace and the desktop hold it: an 8-bit script's
// read as the simulated desktop reads the player's 8-bit text.
std::string DryRunner::InUtf8(const std::string& scriptText) const {
    return script_.utf8 ? scriptText : sim::Utf8FromCp1252(scriptText);
}

// A run that ended by itself has given back all it took.
void DryRunner::LookForLeftovers() {
    std::vector<std::string>& left = summary_.leftBehind;
    if (sim::LiveFontsCreated() != 0) left.push_back(Format("%d panel font(s)", sim::LiveFontsCreated()));
    if (sim::BadFontDeletes() != 0) left.push_back(Format("%d font(s) deleted twice", sim::BadFontDeletes()));
    if (sim::OpenDialog()) left.push_back("an open panel");
    for (const std::string& property : sim::PropsLeftAtDestruction())
        left.push_back("window property " + property);
    if (!sim::OwnWindows().empty()) left.push_back("the player's window");
    if (!sim::Timers().empty()) left.push_back("a timer");
    for (const std::string& what : left) Line("-", "fault of the player: left behind at the end: " + what);
}

void DryRunner::Line(const std::string& where, const std::string& text) {
    out_ += Format("%-9s ", where.c_str());
    out_ += text;
    out_ += '\n';
    // A long run's trace goes out as it is made.
    if (options_.stream && out_.size() >= 65536) WriteOut(options_.stream, out_);
}

void DryRunner::Flush() {
    if (run_.active) {
        Line(run_.at.Text(), "type " + Quoted(run_.text) + " -> " + WindowName(run_.window) +
                                 (run_.at.via.empty() || run_.at.via == "move" ? "" : " (from " + run_.at.via + ")"));
        run_.active = false;
    }
    if (move_.active) {
        Line(move_.at.Text(), Format("mouse move (%d,%d) -> (%d,%d) in %ld step%s, over ", move_.from.x,
                                     move_.from.y, move_.to.x, move_.to.y, move_.steps, move_.steps == 1 ? "" : "s") +
                                  WindowName(move_.over));
        move_.active = false;
    }
}

void DryRunner::Summary() {
    out_ += Format("-- %ld steps, %ld characters, %ld keys, %ld panels; about %.1f s at the script's pace%s\n",
                   summary_.steps, summary_.characters, summary_.keys, summary_.panels,
                   summary_.estimateMs / 1000.0,
                   summary_.stopped ? " (stopped)" : summary_.error ? " (ends with an error)" : "");
}

}  // namespace author::dryrun

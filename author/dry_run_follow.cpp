// Following the run: where each StepTimer tick starts in the script, and what the step turned out to be.
#include "author/dry_run_runner.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "author/panel_content.h"
#include "platform/winconst.h"
#include "script/command_table.h"

using script::CommandId;
using script::CommandInfo;
using script::FindCommand;
using script::HeldKeyByPrefix;
using script::MouseScreenPoint;
using script::PanelKind;
using script::PanelKindOfState;

namespace author::dryrun {

bool IsKeyMessage(unsigned m) {
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ||
           m == WM_SYSCHAR;
}

void DryRunner::Hook(const SysMsg& msg, bool after) {
    if (msg.message != WM_TIMER || msg.wParam != STEP_TIMER) return;
    // The finishing tick destroys the player's window before it returns.
    if (!after && msg.hwnd != core::ThePlayer.shell.window) return;
    if (after && msg.hwnd != tickWindow_) return;
    if (!after) {
        tickWindow_ = msg.hwnd;
        if (depth_++ > 0) return;  // a tick inside a launch's wait belongs to the launch
        Before();
    } else {
        if (--depth_ > 0) return;
        After();
    }
}

// Where the character at this position of the reader's line stands.
Location DryRunner::LocationOf(int position) const {
    if (origin_.piece >= 0) {
        const Piece& p = script_.pieces[origin_.piece];
        return {p.line, p.column + position, ""};
    }
    if (origin_.variableLength >= 0 && position >= origin_.variableLength && origin_.restAt.line)
        return {origin_.restAt.line, origin_.restAt.column + position - origin_.variableLength, origin_.restAt.via};
    return origin_.replaced;
}

long DryRunner::FilePosition() const { return core::ThePlayer.reader.open && core::ThePlayer.reader.file ? std::ftell(core::ThePlayer.reader.file) : -1; }

// The first piece the reader reads from this file position on, passing
// over empty and comment lines as it does; -1 at the end of the file.
int DryRunner::NextReadPiece(long position) const {
    // The first piece begins behind a byte-order mark.
    const long first = script_.pieces.empty() ? 0 : script_.pieces[0].begin;
    int index = position <= first ? 0 : script_.PieceEndingAt(position) + 1;
    if (position > first && index == 0) return -1;
    for (; index < static_cast<int>(script_.pieces.size()); ++index) {
        const std::string_view t = script_.pieces[index].text;
        if (t.empty() || (t.size() >= 2 && t[0] == '/' && t[1] == '/')) continue;
        return index;
    }
    return -1;
}

void DryRunner::Before() {
    if (summary_.steps >= options_.maxSteps && (core::ThePlayer.shell.state == STATE_NEXT || IsPanelState(core::ThePlayer.shell.state))) {
        Flush();
        summary_.stopped = true;
        std::string text = Format("stopped: the step limit is reached, %ld steps played (--max-steps), and the "
                                  "script has not ended; ",
                                  summary_.steps);
        if (IsPanelState(core::ThePlayer.shell.state)) {
            PanelKind kind = PanelKind::Text;
            PanelKindOfState(core::ThePlayer.shell.state, &kind);
            text += std::string("a ") + KindName(kind) + " panel was to be shown next, ";
        }
        text += last_.line ? "the last step played was at line " + std::to_string(last_.line) + ", column " +
                                 std::to_string(last_.column)
                           : std::string("no step of the script was played");
        if (goTos_)
            text += Format("; %ld go-to%s played, the last at %s", goTos_, goTos_ == 1 ? "" : "s",
                           lastGoTo_.Text().c_str());
        Line(last_.Text(), text);
        throw sim::Failure("the step limit");
    }
    TendDesktop();
    state_ = core::ThePlayer.shell.state;
    // A move's way starts where the script's last move ended (the frame's
    // origin for the first move of a run), wherever the cursor waits.
    wayFrom_ = MouseScreenPoint(core::ThePlayer, core::ThePlayer.desk.cursorPos.x, core::ThePlayer.desk.cursorPos.y);
    // Only this step's events are needed: a long run keeps no more.
    sim::ClearLog();
    mark_ = sim::LogSize();
    position_ = FilePosition();
    before_ = core::ThePlayer.reader.line;
    depthBefore_ = core::ThePlayer.desk.apps.depth;
}

bool DryRunner::IsPanelState(unsigned state) {
    PanelKind kind;
    return PanelKindOfState(state, &kind);
}

void DryRunner::After() {
    const std::vector<sim::Event> events = sim::Since(mark_);
    const unsigned armed = ArmedInterval();
    switch (state_) {
        case STATE_START:
#ifdef _WIN32
            // Positions in the stream as bytes of the file, as the
            // script was read for the trace (nothing is read yet).
            if (core::ThePlayer.reader.file) _setmode(_fileno(core::ThePlayer.reader.file), _O_BINARY);
#endif
            for (const sim::Event& e : events)
                if (e.kind == sim::Kind::CursorMove) lastCursor_ = e.point;
            Line("-", Format("start: the player opens the script; screen %d x %d", options_.screenWidth,
                             options_.screenHeight));
            for (const std::string& title : assumed_)
                Line("-", "assumed on the desktop: a window titled \"" + title + "\"" +
                              (foundTitles_.count(title) ? ", found by \":<\"" : "") +
                              (waitedTitles_.count(title) ? ", in front when \":W\" waits for it" : ""));
            break;
        case STATE_NEXT: {
            ++summary_.steps;
            // The step lasts its interval, counted from its start, or as
            // long as the program takes to handle the keys it typed.
            bool typed = false;
            for (const sim::Event& e : events) typed |= e.kind == sim::Kind::Post && IsKeyMessage(e.message);
            summary_.estimateMs += std::max(armed, typed ? options_.typingMs : 0u);
            ScriptStepDone(events);
            break;
        }
        case STATE_TEXT_PANEL:
        case STATE_MENU_PANEL:
        case STATE_FORM_PANEL:
            ++summary_.steps;
            summary_.estimateMs += armed;
            PanelDone();
            break;
        case STATE_ERROR:
            for (const sim::Event& e : events)
                if (e.kind == sim::Kind::MessageBox) Error(e.text);
            break;
        case STATE_FINISH:
            break;
        default: break;
    }
    if (state_ != STATE_ERROR) ReportClosing(events);
}

unsigned DryRunner::ArmedInterval() const {
    if (auto timer = sim::FindTimer(core::ThePlayer.shell.window, STEP_TIMER)) return timer->interval;
    return core::ThePlayer.settings.stepInterval;
}

void DryRunner::Error(const std::string& message) {
    Flush();
    summary_.error = true;
    std::string text = message;
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " / ");
    Line(last_.Text(), "error: the player shows \"" + text + "\" and the run ends");
}

void DryRunner::ReportClosing(const std::vector<sim::Event>& events) {
    if (state_ != STATE_FINISH) return;
    for (const sim::Event& e : events)
        if (e.kind == sim::Kind::Post && e.message == WM_DESTROY)
            Line("-", "end of the run: closes " + WindowName(e.window) +
                          (summary_.error ? ", still recorded after the error" : ", still recorded when the run stopped"));
}

void DryRunner::ScriptStepDone(const std::vector<sim::Event>& events) {
    Location at;
    std::string text;
    int readPos;
    int piece = -1;
    if (before_.remaining <= 0) {
        piece = NextReadPiece(position_);
        if (piece < 0) {
            Flush();
            Line("-", "end of the script: the run ends; the programs it launched stay open");
            return;
        }
        text = script_.pieces[piece].text;
        readPos = 0;
        at = {script_.pieces[piece].line, script_.pieces[piece].column, ""};
        origin_ = {piece, {}, -1, {}};
    } else {
        text = before_.text;
        readPos = before_.readPos;
        at = LocationOf(readPos);
    }
    last_ = at;
    // A viewer's text is typed as written, whatever it holds.
    if (before_.remaining > 0 && readPos < before_.literalEnd) {
        Keystroke(at, events);
        return;
    }
    // The item, as the reader sees it.
    const int n = static_cast<int>(text.size());
    int p = readPos;
    while (p < n && HeldKeyByPrefix(text[p])) ++p;
    const bool escaped = p < n && text[p] == ']';
    if (escaped) ++p;
    if (p >= n) {
        Flush();
        Line(at.Text(), "nothing: a prefix or \"]\" at the end of a line");
        return;
    }
    if (!escaped && text[p] == ':') {
        Command(at, text, p + 1, events);
        if (std::strcmp(core::ThePlayer.reader.line.text, text.c_str()) != 0 && core::ThePlayer.reader.line.remaining > 0) {
            Location replaced = at;
            const CommandInfo* command = FindCommand(text[p + 1]);
            replaced.via = command && command->id == CommandId::MouseMove ? "move" : "line";
            origin_ = {-1, replaced, -1, {}};
        }
        return;
    }
    if (!escaped && text[p] == '$' && p + 1 < n && text[p + 1] >= '0' && text[p + 1] <= '9') {
        Flush();
        const int slot = text[p + 1] - '0';
        if (core::ThePlayer.shell.state == STATE_ERROR) return;  // it would expand for ever; the error tells it
        Line(at.Text(), Format(core::ThePlayer.reader.fromViewer[slot] ? "$%d: types the viewer's text as written "
                                                        : "$%d: reads on with its text ",
                               slot) +
                            Quoted(InUtf8(core::ThePlayer.reader.variables[slot])));
        Location replaced = at;
        replaced.via = Format("$%d", slot);
        const Location rest = LocationOf(p + 2);
        origin_ = {-1, replaced, static_cast<int>(std::strlen(core::ThePlayer.reader.variables[slot])), rest};
        return;
    }
    Keystroke(at, events);
}

}  // namespace author::dryrun

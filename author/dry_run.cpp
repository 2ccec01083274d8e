// The dry run follows the real player, started by PlayerMain on the
// simulated desktop, through the desktop's dispatch hook: before each tick
// of the StepTimer it notes where the reader stands in the script, after
// the tick it reads what the step did from the desktop's event log and the
// engine's globals.  Only panels are handled here rather than shown: their
// content is read from the script and described, and the tool presses
// Continue (or Stop) for the viewer.
#include "author/dry_run.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <stdlib.h>
#endif

#include "author/panel_content.h"
#include "harness/sim_player.h"
#include "platform/winconst.h"
#include "script/command_table.h"
#include "script/script.h"

namespace author {

namespace {

// A code point in UTF-8.
std::string Utf8Of(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string KeyName(unsigned code) {
    switch (code) {
        case VK_RETURN: return "Enter";
        case VK_TAB: return "Tab";
        case VK_BACK: return "Backspace";
        case VK_ESCAPE: return "Escape";
        case VK_PRIOR: return "Page Up";
        case VK_NEXT: return "Page Down";
        case VK_END: return "End";
        case VK_HOME: return "Home";
        case VK_LEFT: return "Left";
        case VK_UP: return "Up";
        case VK_RIGHT: return "Right";
        case VK_DOWN: return "Down";
        case VK_INSERT: return "Insert";
        case VK_DELETE: return "Delete";
        case VK_SHIFT: return "Shift";
        case VK_CONTROL: return "Control";
        case VK_MENU: return "Alt";
        case VK_LBUTTON: return "left button key";
        case VK_RBUTTON: return "right button key";
        case VK_MBUTTON: return "middle button key";
        case VK_SPACE: return "Space";
        case 0: return "key code 0 (no key)";
        default: break;
    }
    if (code >= VK_F1 && code <= VK_F1 + 9) return Format("F%u", code - VK_F1 + 1);
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    return Format("key 0x%02X", code);
}

const char* ShowName(int command) {
    switch (command) {
        case SW_SHOWMAXIMIZED: return "maximised";
        case SW_SHOWMINIMIZED: return "minimised";
        case SW_SHOW: return "shown as it is";
        case SW_HIDE: return "hidden";
        default: return "normal";
    }
}

const char* PlaceName(int code, bool horizontal) {
    switch (code) {
        case PLACE_CENTER: return "centre";
        case PLACE_FAR: return horizontal ? "right" : "bottom";
        default: return horizontal ? "left" : "top";
    }
}

void WriteOut(std::FILE* stream, std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    text.clear();
}

bool IsKeyMessage(unsigned m) {
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ||
           m == WM_SYSCHAR;
}

struct Location {
    int line = 0, column = 0;
    std::string via;  // "$1", "a move", "the menu": the text the step read came from there
    std::string Text() const {
        if (line == 0) return "-";
        return Format("%d:%d", line, column);
    }
};

// What the line the reader works on came from.
struct Origin {
    int piece = -1;     // a piece of the file, read as it stands
    Location replaced;  // else: the step that replaced the line
    // A variable expansion: its text is read at `replaced`, and what
    // follows it, the rest of the line, at restAt onwards.
    int variableLength = -1;
    Location restAt;
};

class DryRunner {
public:
    DryRunner(const ScriptText& script, const DryRunOptions& options, std::string* out, DryRunSummary* summary)
        : script_(script), options_(options), out_(*out), summary_(*summary) {}

    int Run(const std::string& name) {
        sim::Reset();
        sim::SetGuards(UINT64_MAX, UINT64_MAX);
        sim::SetScreenSize(options_.screenWidth, options_.screenHeight);
        SetUpDesktop();
        sim::SetDispatchHook([this](const SysMsg& msg, bool after) { Hook(msg, after); });
        sim::SetViewer([this](Hwnd dialog) { return Viewer(dialog); });
        std::string failure;
        sim::RunPlayer(name.c_str(), &failure);
        sim::SetDispatchHook(nullptr);
        Flush();
        if (!failure.empty() && !summary_.stopped) {
            Line("-", "the simulated desktop could not go on: " + failure);
            summary_.error = true;
        }
        if (!summary_.stopped && failure.empty()) LookForLeftovers();
        Summary();
        sim::Reset();
        return summary_.stopped ? 3 : summary_.error ? 1 : 0;
    }

private:
    // A run that ended by itself has given back all it took.
    void LookForLeftovers() {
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

    // ---- the desktop the script plays on ------------------------------------
    // Every program the script launches exists and shows a window with an edit
    // control that takes the focus; every window it finds by title is there.
    void SetUpDesktop() {
        std::set<std::string> programs, titles, launchedTitles;
        for (const Piece& piece : script_.pieces) {
            const std::string t(piece.text);
            for (std::size_t at = t.find(':'); at != std::string::npos; at = t.find(':', at + 1)) {
                if (at + 1 >= t.size()) break;
                std::string argument = t.substr(at + 2);
                argument = argument.substr(0, argument.find('|'));
                if (t[at + 1] == '(') {
                    const std::string program = argument.substr(0, argument.find(' '));
                    if (!program.empty() && programs.insert(program).second) launchedTitles.insert(Register(program));
                } else if (t[at + 1] == '<' && !argument.empty()) {
                    titles.insert(argument);
                    foundTitles_.insert(argument);
                } else if (t[at + 1] == 'W' && !argument.empty()) {
                    titles.insert(argument);
                    waitedTitles_.insert(argument);
                }
            }
        }
        for (const std::string& title : titles) {
            bool launched = false;
            for (const std::string& l : launchedTitles) launched |= EqualNoCase(l, title);
            if (launched) continue;
            sim::WindowSpec wanted;
            wanted.title = title;
            wanted.module = "C:\\DESKTOP\\WINDOW.EXE";
            wanted.rect = ProgramRect();
            wanted.client = ClientRect();
            const Hwnd window = sim::AddWindow(wanted);
            AddEdit(window);
            assumed_.push_back(title);
            assumedWindows_[title] = window;
        }
    }

    static bool EqualNoCase(const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

    SysRect ProgramRect() const { return {0, 0, options_.screenWidth, options_.screenHeight - 32}; }
    SysRect ClientRect() const { return {4, 42, options_.screenWidth - 4, options_.screenHeight - 36}; }

    // The program's module is the command's program part, as the system's
    // loader would find it (".EXE" when no extension is given), so the
    // player's own check of the module passes and fails as it would.
    std::string Register(const std::string& program) {
        std::string file = program.substr(program.find_last_of("\\/:") == std::string::npos
                                              ? 0
                                              : program.find_last_of("\\/:") + 1);
        std::string module = program;
        if (file.find('.') == std::string::npos) module += ".EXE";
        if (!(module.size() >= 2 && module[1] == ':')) module = "C:\\DEMO\\" + module;
        sim::Program p;
        p.module = module;
        // The one program whose real title the demonstrations rely on.
        p.title = EqualNoCase(file, "notepad.exe") || EqualNoCase(file, "notepad") ? "Untitled - Notepad" : file;
        p.rect = ProgramRect();
        p.client = ClientRect();
        p.appearAfterMs = 100;
        sim::RegisterProgram(p);
        return p.title;
    }

    void AddEdit(Hwnd window) {
        sim::WindowSpec wanted;
        wanted.parent = window;
        wanted.className = "Edit";
        wanted.title = "";
        wanted.rect = ClientRect();
        wanted.client = ClientRect();
        if (const sim::WindowInfo* w = sim::Window(window)) wanted.module = w->module;
        edits_[window] = sim::AddWindow(wanted);
    }

    // Between two steps: a program that has just shown its window gets its
    // edit control, and a window that becomes active gives it the focus.
    void TendDesktop() {
        // A window the script waits for comes to the front while it waits,
        // as the author expects: one that the desktop holds by that title.
        if (WindowWait.waiting && ScriptLine.readPos >= 0 && ScriptLine.readPos + 1 < LINE_SIZE &&
            ScriptLine.text[ScriptLine.readPos] == ':' && ScriptLine.text[ScriptLine.readPos + 1] == 'W') {
            std::string title = ScriptLine.text + ScriptLine.readPos + 2;
            title = title.substr(0, title.find('|'));
            Hwnd window = 0;
            auto assumed = assumedWindows_.find(title);
            if (assumed != assumedWindows_.end() && sim::Exists(assumed->second)) window = assumed->second;
            for (const sim::Started& s : sim::StartedPrograms())
                if (s.window && sim::Exists(s.window) && sim::Window(s.window)->title == title) window = s.window;
            if (window && sim::Active() != window) sim::SetFocus(window);
            ++waitSteps_;
        }
        for (const sim::Started& s : sim::StartedPrograms())
            if (s.window && sim::Exists(s.window) && !edits_.count(s.window)) AddEdit(s.window);
        for (int k = 0; k < AppStack.depth && k < APP_STACK_SIZE; ++k) WindowName(AppStack.appWindow[k]);
        auto it = edits_.find(sim::Focus());
        if (it != edits_.end() && sim::Exists(it->second)) sim::SetFocus(it->second);
    }

    // A window's name is kept, so that a window the step closed is still named.
    std::string WindowName(Hwnd window) {
        if (!window) return "no window";
        const sim::WindowInfo* info = sim::Window(window);
        if (!info) {
            auto known = names_.find(window);
            return known != names_.end() ? known->second : "a closed window";
        }
        std::string name;
        if (info->own)
            name = "the player's own window";
        else if (info->parent)
            name = WindowName(info->parent) + " (" + info->className + ")";
        else
            name = "\"" + info->title + "\"";
        names_[window] = name;
        return name;
    }

    // ---- following the run ----------------------------------------------------
    void Hook(const SysMsg& msg, bool after) {
        if (msg.message != WM_TIMER || msg.wParam != STEP_TIMER) return;
        // The finishing tick destroys the player's window before it returns.
        if (!after && msg.hwnd != PlayerWindow) return;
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
    Location LocationOf(int position) const {
        if (origin_.piece >= 0) {
            const Piece& p = script_.pieces[origin_.piece];
            return {p.line, p.column + position, ""};
        }
        if (origin_.variableLength >= 0 && position >= origin_.variableLength && origin_.restAt.line)
            return {origin_.restAt.line, origin_.restAt.column + position - origin_.variableLength, origin_.restAt.via};
        return origin_.replaced;
    }

    long FilePosition() const { return ScriptOpen && ScriptFile ? std::ftell(ScriptFile) : -1; }

    // The first piece the reader reads from this file position on, passing
    // over empty and comment lines as it does; -1 at the end of the file.
    int NextReadPiece(long position) const {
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

    void Before() {
        if (summary_.steps >= options_.maxSteps && (PlayerState == STATE_NEXT || IsPanelState(PlayerState))) {
            Flush();
            summary_.stopped = true;
            std::string text = Format("stopped: the step limit is reached, %ld steps played (--max-steps), and the "
                                      "script has not ended; ",
                                      summary_.steps);
            if (IsPanelState(PlayerState)) {
                PanelKind kind = PanelKind::Text;
                PanelKindOfState(PlayerState, &kind);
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
        state_ = PlayerState;
        // A move's way starts where the script's last move ended (the frame's
        // origin for the first move of a run), wherever the cursor waits.
        wayFrom_ = MouseScreenPoint(ScriptCursorPos.x, ScriptCursorPos.y);
        // Only this step's events are needed: a long run keeps no more.
        sim::ClearLog();
        mark_ = sim::LogSize();
        position_ = FilePosition();
        before_ = ScriptLine;
        depthBefore_ = AppStack.depth;
    }

    static bool IsPanelState(unsigned state) {
        PanelKind kind;
        return PanelKindOfState(state, &kind);
    }

    void After() {
        const std::vector<sim::Event> events = sim::Since(mark_);
        const unsigned armed = ArmedInterval();
        switch (state_) {
            case STATE_START:
#ifdef _WIN32
                // Positions in the stream as bytes of the file, as the
                // script was read for the trace (nothing is read yet).
                if (ScriptFile) _setmode(_fileno(ScriptFile), _O_BINARY);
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

    unsigned ArmedInterval() const {
        if (auto timer = sim::FindTimer(PlayerWindow, STEP_TIMER)) return timer->interval;
        return PanelSettings.stepInterval;
    }

    void Error(const std::string& message) {
        Flush();
        summary_.error = true;
        std::string text = message;
        for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " / ");
        Line(last_.Text(), "error: the player shows \"" + text + "\" and the run ends");
    }

    void ReportClosing(const std::vector<sim::Event>& events) {
        if (state_ != STATE_FINISH) return;
        for (const sim::Event& e : events)
            if (e.kind == sim::Kind::Post && e.message == WM_DESTROY)
                Line("-", "end of the run: closes " + WindowName(e.window) +
                              (summary_.error ? ", still recorded after the error" : ", still recorded when the run stopped"));
    }

    // ---- one step of the reader ----------------------------------------------------
    void ScriptStepDone(const std::vector<sim::Event>& events) {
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
            if (std::strcmp(ScriptLine.text, text.c_str()) != 0 && ScriptLine.remaining > 0) {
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
            Line(at.Text(), Format("$%d: reads on with its text ", slot) + Quoted(VariableSlots[slot]));
            Location replaced = at;
            replaced.via = Format("$%d", slot);
            const Location rest = LocationOf(p + 2);
            origin_ = {-1, replaced, static_cast<int>(std::strlen(VariableSlots[slot])), rest};
            return;
        }
        Keystroke(at, events);
    }

    void Keystroke(const Location& at, const std::vector<sim::Event>& events) {
        std::vector<unsigned> modifiers;
        std::vector<const sim::Event*> posts;
        Hwnd window = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const sim::Event& e = events[i];
            if (e.kind == sim::Kind::KeyState && e.down) modifiers.push_back(static_cast<unsigned>(e.value));
            if ((e.kind == sim::Kind::Post || e.kind == sim::Kind::PostOwn) && IsKeyMessage(e.message)) posts.push_back(&e);
        }
        // The item's own messages lie between the modifiers' downs and ups.
        const std::size_t first = modifiers.size();
        if (posts.size() < first + 1) {
            Flush();
            Line(at.Text(), "nothing typed");
            return;
        }
        const sim::Event& main = *posts[first];
        window = main.window;
        const unsigned code = static_cast<unsigned>(main.wParam & 0xFF);
        if (modifiers.empty() && (main.message == WM_CHAR || (main.message == WM_KEYDOWN && code == VK_SPACE))) {
            ++summary_.characters;
            // A character posted as Unicode is told in UTF-8, an 8-bit one as its byte.
            const std::string c = main.message != WM_CHAR ? std::string(" ")
                                  : main.value == 1      ? Utf8Of(static_cast<std::uint32_t>(main.wParam))
                                                         : std::string(1, static_cast<char>(code));
            if (run_.active && run_.window == window && run_.line == at.line && run_.via == at.via) {
                run_.text += c;
                return;
            }
            Flush();
            run_ = {true, at, window, c, at.line, at.via};
            return;
        }
        Flush();
        ++summary_.keys;
        std::string name;
        for (unsigned m : modifiers) name += KeyName(m) + "+";
        name += KeyName(code);
        Line(at.Text(), "key " + name + " -> " + WindowName(window));
    }

    // ---- commands --------------------------------------------------------------------
    void Command(const Location& at, const std::string& text, int cmd, const std::vector<sim::Event>& events) {
        const char c = cmd < static_cast<int>(text.size()) ? text[cmd] : '\0';
        const std::string args = cmd + 1 <= static_cast<int>(text.size()) ? text.substr(cmd + 1) : "";
        const CommandInfo* command = FindCommand(c);
        if (command && command->id == CommandId::MouseMove) {
            Move(at, events);
            return;
        }
        Flush();
        const std::string where = at.Text();
        if (!command) {
            Line(where, c ? "\":\" followed by " + Quoted(std::string(1, c)) +
                                " is no command: the colon is dropped and the character is typed next"
                          : std::string("\":\" at the end of a line: nothing"));
            return;
        }
        switch (command->id) {
            case CommandId::StepInterval: Line(where, Format("pace: %u ms between steps", PanelSettings.stepInterval)); return;
            case CommandId::ContinueDelay:
                Line(where, PanelSettings.continueDelay
                                ? Format("panels continue by themselves after %u s", PanelSettings.continueDelay / 1000)
                                : std::string("panels no longer continue by themselves"));
                return;
            case CommandId::Pause: Line(where, "pause: one step"); return;
            case CommandId::Rhythm:
                Line(where, (Rhythm.spread ? Format("rhythm: typed characters vary by up to %u%% of the pace, "
                                                    "the mean kept", Rhythm.spread)
                                           : std::string("rhythm off: typed characters at the plain pace")) +
                                (Rhythm.easedMoves ? "; mouse moves eased" : ""));
                return;
            case CommandId::Label: Line(where, "label " + Quoted(args)); return;
            case CommandId::GoTo: {
                if (PlayerState == STATE_ERROR) return;  // the message follows
                ++goTos_;
                lastGoTo_ = at;
                const int label = script_.PieceEndingAt(FilePosition());
                Line(where, "go to " + Quoted(args) +
                                (label >= 0 ? Format(": goes on after line %d", script_.pieces[label].line) : ""));
                if (label >= 0) RoundForEver(where, label);
                return;
            }
            case CommandId::SetVariable:
                if (!args.empty() && args[0] >= '0' && args[0] <= '9')
                    Line(where, Format("$%c := ", args[0]) + Quoted(args.substr(1)));
                else
                    Line(where, "\":$\" without a digit: sets nothing");
                return;
            case CommandId::ChangeDirectory: {
                bool entered = false;
                for (const sim::Event& e : events)
                    if (e.kind == sim::Kind::ChangeDir) entered = e.value != 0;
                Line(where, "directory " + Quoted(args) + (entered ? "" : " (on the simulated desktop: not there, ignored)"));
                return;
            }
            case CommandId::Look3d: Line(where, std::string("panels: 3-D look ") + (PanelSettings.look3d ? "on" : "off")); return;
            case CommandId::StopButtonMode: Line(where, Format("panels: Stop button mode %d", PanelSettings.stopButtonMode)); return;
            case CommandId::ContinueButtonMode: Line(where, Format("panels: Continue button mode %d", PanelSettings.continueButtonMode)); return;
            case CommandId::MinFontPoints: Line(where, Format("panels: smallest font %d points", PanelSettings.minFontPoints)); return;
            case CommandId::ControlColour: Line(where, Format("panels: text colour %d", PanelSettings.ctlColorValue)); return;
            case CommandId::ControlBlue: Line(where, Format("panels: background colour %d", PanelSettings.ctlBlueValue)); return;
            case CommandId::ButtonCaptions: {
                auto caption = [](const char* given, const char* own) {
                    return given[0] ? Quoted(given) : std::string(own) + " (the template's own)";
                };
                Line(where, "panels: Continue is " + caption(ButtonCaptions[0], "\"&Continue\"") + ", Stop is " +
                                caption(ButtonCaptions[1], "\"&Stop\""));
                return;
            }
            case CommandId::InputLock:
                Line(where, std::string("input ") + (CommandChar(text, cmd, 1) == '1' ? "given to the user" : "locked") +
                                (LockFlags.inputLockAllowed ? "; locked again after panels" : "; not locked again by panels"));
                return;
            case CommandId::CursorHiding:
                Line(where, std::string("cursor ") + (CommandChar(text, cmd, 1) == '1' ? "shown" : "hidden") +
                                (LockFlags.cursorHideAllowed ? "; hidden again after panels" : "; not hidden again by panels"));
                return;
            case CommandId::KeyState: {
                const HeldKey* held = HeldKeyByLetter(CommandChar(text, cmd, 1));
                const std::string key = held ? KeyName(held->virtualKey) : "no key";
                const char s = CommandChar(text, cmd, 2);
                Line(where, "key state: " + key + (s == '1' ? " down" : s == '0' ? " up" : " (a character message; marked down)") +
                                " -> " + WindowName(SysGetFocus()));
                return;
            }
            case CommandId::DesignSize: Line(where, Format("design screen %d x %d", DesignSize.width, DesignSize.height)); return;
            case CommandId::MouseOptions: {
                std::string frame = MouseOptions & MO_APPLICATION ? "the program launched last"
                                    : MouseOptions & MO_ACTIVE    ? "the active window"
                                                                  : "the screen";
                if (!(MouseOptions & (MO_APPLICATION | MO_ACTIVE))) {
                } else {
                    frame += MouseOptions & MO_CLIENT ? ", client area" : ", window rectangle";
                }
                frame += MouseOptions & MO_UNSCALED ? ", unscaled" : ", scaled";
                Line(where, "mouse frame: " + frame);
                return;
            }
            case CommandId::CursorPin: Line(where, std::string("cursor pin ") + (LockFlags.cursorClipOn ? "on" : "off")); return;
            case CommandId::MouseButton: Button(where, text, cmd, events); return;
            case CommandId::Launch: Launch(where, events); return;
            case CommandId::CloseTop: Close(where, events); return;
            case CommandId::FindWindow: Find(where, args, events); return;
            case CommandId::WaitForWindow: {
                if (WindowWait.waiting || PlayerState == STATE_ERROR) return;  // still waiting, or the message follows
                const std::string title = args.substr(0, args.find('|'));
                Line(where, "wait for window " + Quoted(title) + Format(": in front after %d step%s", waitSteps_ + 1,
                                                                         waitSteps_ == 0 ? "" : "s"));
                waitSteps_ = 0;
                return;
            }
            case CommandId::TextPanel:
            case CommandId::MenuPanel:
            case CommandId::FormPanel:
                panelAt_ = at;
                return;  // told when the panel runs, at the next step
            case CommandId::MouseMove: return;  // told above
        }
    }

    // A go-to that comes to the same label with everything that can steer
    // the run as it was the last time (the variables, the programs
    // recorded, the menus' choices still to come) repeats what followed it
    // then, for ever.
    void RoundForEver(const std::string& where, int label) {
        if (options_.stopAtPanel > summary_.panels) return;  // a Stop is still to come
        std::string state = std::to_string(label) + '|' + std::to_string(AppStack.depth) + '|' +
                            std::to_string(menus_ < static_cast<int>(options_.choices.size()) ? menus_ : -1) + '|' +
                            MenuChoice;
        for (const char* slot : VariableSlots) {
            state += '|';
            state += slot;
        }
        if (seen_.insert(state).second) return;
        summary_.stopped = true;
        Line(where, Format("stopped: this go-to comes back to line %d with every variable as it was the last "
                           "time, so the run goes round for ever",
                           script_.pieces[label].line) +
                        (menus_ ? "; --choose takes other menu items" : ""));
        throw sim::Failure("a loop");
    }

    static char CommandChar(const std::string& text, int cmd, int offset) {
        for (int i = 0; i < offset; ++i)
            if (cmd + i >= static_cast<int>(text.size())) return '\0';
        return cmd + offset < static_cast<int>(text.size()) ? text[cmd + offset] : '\0';
    }

    void Move(const Location& at, const std::vector<sim::Event>& events) {
        SysPoint point{};
        bool moved = false;
        Hwnd over = 0;
        for (const sim::Event& e : events) {
            if (e.kind == sim::Kind::CursorMove) {
                point = e.point;
                moved = true;
            }
            if (e.kind == sim::Kind::Post && e.message == WM_MOUSEMOVE) over = e.window;
        }
        if (!moved) return;
        if (move_.active && move_.line == at.line && move_.column == at.column) {
            ++move_.steps;
            move_.to = point;
            move_.over = over;
        } else {
            Flush();
            move_ = {true, at.line, at.column, at, wayFrom_, point, 1, over};
        }
        lastCursor_ = point;
        if (ScriptLine.remaining <= 0) Flush();  // the move is complete
    }

    void Button(const std::string& where, const std::string& text, int cmd, const std::vector<sim::Event>& events) {
        const char letter = CommandChar(text, cmd, 1);
        const char state = CommandChar(text, cmd, 2);
        const char* button = letter == 'L' ? "left" : letter == 'R' ? "right" : letter == 'M' ? "middle" : nullptr;
        const char* action = state == '1' ? "down" : state == '0' ? "up" : "double-click";
        const SysPoint cursor = sim::CursorPos();
        Hwnd window = 0;
        bool nonClient = false;
        for (const sim::Event& e : events)
            if (e.kind == sim::Kind::Post) {
                window = e.window;
                nonClient = e.message == WM_NCMOUSEMOVE || (e.message >= 0xA0 && e.message <= 0xA9);
            }
        if (!window) {
            Line(where, Format("mouse button at (%d,%d): no window there, nothing is posted", cursor.x, cursor.y));
            return;
        }
        Line(where, Format("mouse %s %s at (%d,%d) on ", button ? button : "(no button: a character message)",
                           button ? action : "", cursor.x, cursor.y) +
                        WindowName(window) + (nonClient ? ", on its frame or menu bar" : ""));
    }

    void Launch(const std::string& where, const std::vector<sim::Event>& events) {
        std::string command;
        int show = SW_SHOWNORMAL;
        for (const sim::Event& e : events)
            if (e.kind == sim::Kind::Launch) {
                command = e.text;
                show = e.value;
            }
        summary_.estimateMs += options_.launchMs;
        std::string text = "launch " + Quoted(command) + " (" + ShowName(show) + ")";
        if (AppStack.depth > depthBefore_) text += " -> window " + WindowName(AppStack.appWindow[AppStack.depth - 1]);
        Line(where, text);
        for (const sim::Event& e : events)
            if (e.kind == sim::Kind::MessageBox) Error(e.text);  // the launch timed out inside its wait
    }

    void Close(const std::string& where, const std::vector<sim::Event>& events) {
        std::string text;
        for (const sim::Event& e : events)
            if (e.kind == sim::Kind::Post && e.message == WM_DESTROY) text = "close " + WindowName(e.window);
        if (text.empty()) text = "close: no program is recorded, nothing is closed";
        for (const sim::Event& e : events)
            if (e.kind == sim::Kind::SetFocus) text += "; the focus goes back to " + WindowName(e.window);
        Line(where, text);
    }

    void Find(const std::string& where, const std::string& args, const std::vector<sim::Event>& events) {
        if (PlayerState == STATE_ERROR) return;  // the message follows at the next step
        std::string title = args.substr(0, args.find('|'));
        std::string text = "find window " + Quoted(title) + ": ";
        bool any = false;
        for (const sim::Event& e : events) {
            if (e.kind == sim::Kind::Post && e.message == WM_DESTROY) {
                text += "closed";
                any = true;
            }
            if (e.kind == sim::Kind::ShowWindow) {
                text += std::string(e.value == SW_HIDE ? "hidden" : e.value == SW_SHOWNORMAL ? "restored" : ShowName(e.value));
                any = true;
            }
            if (e.kind == sim::Kind::SetActive) text += ", activated";
        }
        if (!any) text += "nothing done";
        Line(where, text);
    }

    // ---- panels ----------------------------------------------------------------------
    // The panel code reads the content and runs the dialog; the dry run is
    // the viewer in front of it.  It tells the panel from what the panel
    // shows and presses Continue at once (or Stop, or a menu item first, or
    // types into form fields, as the options say); with --auto-continue it
    // waits for the script's delay.
    bool Viewer(Hwnd dialog) {
        if (dialog == actedOn_) return false;  // waits for the automatic continue
        actedOn_ = dialog;
        shown_ = true;
        PanelKind kind = PanelKind::Text;
        PanelKindOfState(state_, &kind);
        ++summary_.panels;
        Line(panelAt_.Text(), std::string(KindName(kind)) + " panel " + PanelRequest.templateName + " at " +
                                  PlaceName(PanelRequest.horizontal, true) + ", " +
                                  PlaceName(PanelRequest.vertical, false) + ": " + Quoted(PanelText.text));
        const bool menu = kind == PanelKind::Menu;
        int firstOffered = 0;
        DryRunSummary::Menu met{panelAt_.Text(), {}, 0};
        for (int k = 1; k <= MENU_ITEM_COUNT && kind != PanelKind::Text; ++k) {
            const sim::WindowInfo* control = sim::ControlInfo(dialog, (menu ? 900 : 500) + k);
            if (!control || !control->visible) continue;
            if (!firstOffered) firstOffered = k;
            if (menu) met.offered.push_back(k);
            if (menu)
                Line("", Format("  item %d ", k) + Quoted(MenuItems[k].caption) + " -> label " +
                             Quoted(MenuItems[k].target));
            else
                Line("", Format("  field %d ", k) + Quoted(MenuItems[k].caption) + Format(" = $%d ", k) +
                             Quoted(control->text));
        }
        if (options_.stopAtPanel == summary_.panels) {
            if (sim::Click(dialog, 2)) {
                Line("", "  Stop: the run ends");
                return true;
            }
            Line("", "  Stop is hidden or disabled on this panel; it goes on");
        }
        std::string choice;
        if (menu) {
            const std::size_t index = static_cast<std::size_t>(menus_++);
            int chosen = firstOffered;
            if (index < options_.choices.size() && options_.choices[index] > 0) {
                const int wanted = options_.choices[index];
                if (sim::Click(dialog, 900 + wanted))
                    chosen = wanted;
                else
                    Line("", Format("  item %d is not offered; the first offered item stays chosen", wanted));
            }
            met.taken = chosen;
            summary_.menus.push_back(met);
            choice = (chosen ? Format(" with item %d", chosen) : std::string(", no item offered,")) + ": go to " +
                     Quoted(MenuChoice);
        } else if (kind == PanelKind::Form) {
            bool typed = false;
            for (const auto& [field, text] : options_.fills) {
                const sim::WindowInfo* control = sim::ControlInfo(dialog, 500 + field);
                if (control && control->visible && sim::TypeInto(dialog, 500 + field, text)) {
                    Line("", Format("  typed into field %d: ", field) + Quoted(text));
                    typed = true;
                } else {
                    Line("", Format("  field %d is not offered; nothing typed", field));
                }
            }
            choice = typed ? ": the fields as typed" : ": the fields keep the variables' values";
        }
        // Continue at once, or the automatic continue after the script's delay.
        const unsigned delay = PanelSettings.continueDelay;
        const std::string byItself = Format("  continues by itself after %u s", delay / 1000);
        if (options_.autoContinue && delay) {
            Line("", byItself + choice);
            summary_.estimateMs += delay;
            return false;
        }
        if (sim::Click(dialog, 1)) {
            Line("", "  Continue" + choice);
            return true;
        }
        Line("", delay ? Format("  Continue is hidden or disabled; the panel continues by itself after %u s",
                                delay / 1000) + choice
                       : std::string("  Continue is hidden or disabled and nothing continues it"));
        summary_.estimateMs += delay;
        return false;
    }

    void PanelDone() {
        if (!shown_) {
            PanelKind kind = PanelKind::Text;
            PanelKindOfState(state_, &kind);
            if (PlayerState == STATE_FINISH && !ScriptOpen)
                Line(panelAt_.Text(), std::string(KindName(kind)) +
                                          " panel: the script ends before its closing line; the run ends without it");
            else
                Line(panelAt_.Text(), std::string(KindName(kind)) + " panel: its dialog could not be run");
        }
        shown_ = false;
        // A menu goes on with the go-to of its choice, written into the line.
        if (ScriptLine.remaining > 0) {
            Location from = panelAt_;
            from.via = "menu";
            origin_ = {-1, from, -1, {}};
        }
    }

    // ---- printing ----------------------------------------------------------------------
    void Line(const std::string& where, const std::string& text) {
        out_ += Format("%-9s ", where.c_str());
        out_ += text;
        out_ += '\n';
        // A long run's trace goes out as it is made.
        if (options_.stream && out_.size() >= 65536) WriteOut(options_.stream, out_);
    }

    void Flush() {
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

    void Summary() {
        out_ += Format("-- %ld steps, %ld characters, %ld keys, %ld panels; about %.1f s at the script's pace%s\n",
                       summary_.steps, summary_.characters, summary_.keys, summary_.panels,
                       summary_.estimateMs / 1000.0,
                       summary_.stopped ? " (stopped)" : summary_.error ? " (ends with an error)" : "");
    }

    struct TypedRun {
        bool active = false;
        Location at;
        Hwnd window = 0;
        std::string text;
        int line = 0;
        std::string via;
    };
    struct MoveRun {
        bool active = false;
        int line = 0, column = 0;
        Location at;
        SysPoint from{}, to{};
        long steps = 0;
        Hwnd over = 0;
    };

    const ScriptText& script_;
    const DryRunOptions& options_;
    std::string& out_;
    DryRunSummary& summary_;
    std::map<Hwnd, Hwnd> edits_;  // window -> its edit control
    std::map<Hwnd, std::string> names_;
    std::set<std::string> seen_;
    std::vector<std::string> assumed_;
    std::map<std::string, Hwnd> assumedWindows_;
    std::set<std::string> foundTitles_;   // by ":<"
    std::set<std::string> waitedTitles_;  // by ":W"
    int waitSteps_ = 0;                   // the steps a ":W" has waited so far
    int depth_ = 0;
    Hwnd tickWindow_ = 0;
    unsigned state_ = 0;
    std::size_t mark_ = 0;
    long position_ = 0;
    ScriptLineRecord before_{};
    int depthBefore_ = 0;
    Origin origin_;
    Location last_, panelAt_;
    TypedRun run_;
    MoveRun move_;
    SysPoint lastCursor_{0, 0};
    SysPoint wayFrom_{0, 0};
    int menus_ = 0;
    long goTos_ = 0;
    Location lastGoTo_;
    Hwnd actedOn_ = 0;
    bool shown_ = false;
};

// The script's name as the first word of the player's command line: in
// double quotes when it holds a blank, as the player reads it.
bool CommandLineName(const std::string& name, std::string* word) {
    if (name.find('"') != std::string::npos) return false;
    *word = name.find_first_of(" \t\n") == std::string::npos ? name : '"' + name + '"';
    return true;
}

// A script that came from a pipe, a device or standard input: its bytes in
// a file of its own, which the player opens; removed when the run is over.
class PlayableCopy {
public:
    bool Make(const std::string& bytes, std::string* error) {
        namespace fs = std::filesystem;
        std::error_code failed;
        const fs::path folder = fs::temp_directory_path(failed);
        if (failed) {
            *error = failed.message();
            return false;
        }
#ifdef _WIN32
        static int made = 0;
        path_ = (folder / ("korvel-dry-run-" + std::to_string(_getpid()) + "-" + std::to_string(++made) + ".txt")).string();
        std::FILE* file = std::fopen(path_.c_str(), "wb");
#else
        std::string pattern = (folder / "korvel-dry-run-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        path_ = fd >= 0 ? pattern : std::string();
        std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
#endif
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const bool closed = file && std::fclose(file) == 0;
        if (!written || !closed) {
            *error = std::strerror(errno);
            return false;
        }
        return true;
    }
    ~PlayableCopy() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int DryRun(const std::string& path, const ScriptText& script, const DryRunOptions& options, std::string* out,
           DryRunSummary* summary) {
    *summary = {};
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    std::error_code ignored;
    std::string name, word, failure;
    PlayableCopy copy;
    if (script.regularFile) {
        // The player opens its script by the first word of its command line,
        // from the current directory, as tools/play runs it.
        const fs::path file(path);
        if (file.has_parent_path()) fs::current_path(file.parent_path(), ignored);
        name = file.filename().string();
    } else if (copy.Make(script.bytes(), &failure)) {
        name = copy.path();  // played from the current directory
    }
    int code;
    if (!failure.empty()) {
        *out += "-         error: the script could not be kept for the player: " + failure + "\n";
        summary->error = true;
        code = 1;
    } else if (!CommandLineName(name, &word)) {
        *out += "-         error: the player's command line cannot name a file with a double quote in its name\n";
        summary->error = true;
        code = 1;
    } else {
        code = DryRunner(script, options, out, summary).Run(word);
    }
    fs::current_path(previous, ignored);
    if (options.stream) WriteOut(options.stream, *out);
    return code;
}

}  // namespace author

// The dry run's narration: typed text, keys and each command, told as the player carried them out.
#include "author/dry_run_runner.h"

#include "author/panel_content.h"
#include "platform/winconst.h"
#include "script/command_table.h"

namespace author::dryrun {

namespace {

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

}  // namespace

void DryRunner::Keystroke(const Location& at, const std::vector<sim::Event>& events) {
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
        // A character is told in UTF-8, whether posted as Unicode or as a byte of the 8-bit code page.
        std::string c;
        if (main.message != WM_CHAR)
            c = " ";
        else if (main.value == 1)
            sim::AppendUtf8(c, static_cast<std::uint32_t>(main.wParam));
        else
            c = sim::Utf8FromCp1252(std::string(1, static_cast<char>(code)));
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

void DryRunner::Command(const Location& at, const std::string& text, int cmd, const std::vector<sim::Event>& events) {
    const char c = cmd < static_cast<int>(text.size()) ? text[cmd] : '\0';
    const std::string args = InUtf8(cmd + 1 <= static_cast<int>(text.size()) ? text.substr(cmd + 1) : "");
    const CommandInfo* command = FindCommand(c);
    if (command && command->id == CommandId::MouseMove) {
        Move(at, events);
        return;
    }
    Flush();
    const std::string where = at.Text();
    if (!command) {
        Line(where, c ? "\":\" followed by " + Quoted(InUtf8(std::string(1, c))) +
                            " is no command: the colon is dropped and the character is typed next"
                      : std::string("\":\" at the end of a line: nothing"));
        return;
    }
    switch (command->id) {
        case CommandId::StepInterval: Line(where, Format("pace: %u ms between steps", core::ThePlayer.settings.stepInterval)); return;
        case CommandId::ContinueDelay:
            Line(where, core::ThePlayer.settings.continueDelay
                            ? Format("panels continue by themselves after %u s", core::ThePlayer.settings.continueDelay / 1000)
                            : std::string("panels no longer continue by themselves"));
            return;
        case CommandId::Pause: Line(where, "pause: one step"); return;
        case CommandId::Rhythm:
            Line(where, (core::ThePlayer.desk.rhythm.spread ? Format("rhythm: typed characters vary by up to %u%% of the pace, "
                                                "the mean kept", core::ThePlayer.desk.rhythm.spread)
                                       : std::string("rhythm off: typed characters at the plain pace")) +
                            (core::ThePlayer.desk.rhythm.easedMoves ? "; mouse moves eased" : ""));
            return;
        case CommandId::Label: Line(where, "label " + Quoted(args)); return;
        case CommandId::GoTo: {
            if (core::ThePlayer.shell.state == STATE_ERROR) return;  // the message follows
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
        case CommandId::Look3d: Line(where, std::string("panels: 3-D look ") + (core::ThePlayer.settings.look3d ? "on" : "off")); return;
        case CommandId::StopButtonMode: Line(where, Format("panels: Stop button mode %d", core::ThePlayer.settings.stopButtonMode)); return;
        case CommandId::ContinueButtonMode: Line(where, Format("panels: Continue button mode %d", core::ThePlayer.settings.continueButtonMode)); return;
        case CommandId::MinFontPoints: Line(where, Format("panels: smallest font %d points", core::ThePlayer.settings.minFontPoints)); return;
        case CommandId::ControlColour: Line(where, Format("panels: text colour %d", core::ThePlayer.settings.ctlColorValue)); return;
        case CommandId::ControlBlue: Line(where, Format("panels: background colour %d", core::ThePlayer.settings.ctlBlueValue)); return;
        case CommandId::ButtonCaptions: {
            auto caption = [this](const char* given, const char* own) {
                return given[0] ? Quoted(InUtf8(given)) : std::string(own) + " (the template's own)";
            };
            Line(where, "panels: Continue is " + caption(core::ThePlayer.settings.buttonCaptions[0], "\"&Continue\"") + ", Stop is " +
                            caption(core::ThePlayer.settings.buttonCaptions[1], "\"&Stop\""));
            return;
        }
        case CommandId::InputLock:
            Line(where, std::string("input ") + (CommandChar(text, cmd, 1) == '1' ? "given to the user" : "locked") +
                            (core::ThePlayer.shell.lock.inputLockAllowed ? "; locked again after panels" : "; not locked again by panels"));
            return;
        case CommandId::CursorHiding:
            Line(where, std::string("cursor ") + (CommandChar(text, cmd, 1) == '1' ? "shown" : "hidden") +
                            (core::ThePlayer.shell.lock.cursorHideAllowed ? "; hidden again after panels" : "; not hidden again by panels"));
            return;
        case CommandId::KeyState: {
            const HeldKey* held = HeldKeyByLetter(CommandChar(text, cmd, 1));
            const std::string key = held ? KeyName(held->virtualKey) : "no key";
            const char s = CommandChar(text, cmd, 2);
            Line(where, "key state: " + key + (s == '1' ? " down" : s == '0' ? " up" : " (a character message; marked down)") +
                            " -> " + WindowName(SysGetFocus()));
            return;
        }
        case CommandId::DesignSize: Line(where, Format("design screen %d x %d", core::ThePlayer.desk.designSize.width, core::ThePlayer.desk.designSize.height)); return;
        case CommandId::MouseOptions: {
            std::string frame = core::ThePlayer.desk.mouseOptions & MO_APPLICATION ? "the program launched last"
                                : core::ThePlayer.desk.mouseOptions & MO_ACTIVE    ? "the active window"
                                                              : "the screen";
            if (!(core::ThePlayer.desk.mouseOptions & (MO_APPLICATION | MO_ACTIVE))) {
            } else {
                frame += core::ThePlayer.desk.mouseOptions & MO_CLIENT ? ", client area" : ", window rectangle";
            }
            frame += core::ThePlayer.desk.mouseOptions & MO_UNSCALED ? ", unscaled" : ", scaled";
            Line(where, "mouse frame: " + frame);
            return;
        }
        case CommandId::CursorPin: Line(where, std::string("cursor pin ") + (core::ThePlayer.shell.lock.cursorClipOn ? "on" : "off")); return;
        case CommandId::MouseButton: Button(where, text, cmd, events); return;
        case CommandId::Launch: Launch(where, events); return;
        case CommandId::CloseTop: Close(where, events); return;
        case CommandId::FindWindow: Find(where, args, events); return;
        case CommandId::WaitForWindow: {
            if (core::ThePlayer.desk.windowWait.waiting || core::ThePlayer.shell.state == STATE_ERROR) return;  // still waiting, or the message follows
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
        case CommandId::MoveToControl:
        case CommandId::AnchorPanel: {
            if (core::ThePlayer.desk.controlWait.waiting || core::ThePlayer.shell.state == STATE_ERROR) return;  // still waiting, or the message follows
            const bool move = command->id == CommandId::MoveToControl;
            const std::string raw = cmd + 1 <= static_cast<int>(text.size()) ? text.substr(cmd + 1) : "";
            std::string target = move ? raw.substr(0, raw.rfind('|')) : raw;
            while (!target.empty() && target.back() == ' ') target.pop_back();
            while (!target.empty() && target.front() == ' ') target.erase(0, 1);
            if (!move && target.empty()) {
                Line(where, "the next panel goes where its own placement puts it");
                return;
            }
            SysControl control{};
            std::string named = Quoted(InUtf8(target));
            if (FindControlInFront(core::ThePlayer, target.c_str(), &control)) {
                char text[sizeof control.text];
                ViewerText(control, text, sizeof text);
                named = Quoted(InUtf8(text)) + " (" + control.className + Format(" %d)", control.id);
            }
            Line(where, move ? "moves onto " + named : "the next panel stands beside " + named + ", framed");
            if (move) Move(at, events);
            return;
        }
    }
}

// A go-to that comes to the same label with everything that can steer
// the run as it was the last time (the variables, the programs
// recorded, the menus' choices still to come) repeats what followed it
// then, for ever.
void DryRunner::RoundForEver(const std::string& where, int label) {
    if (options_.stopAtPanel > summary_.panels) return;  // a Stop is still to come
    std::string state = std::to_string(label) + '|' + std::to_string(core::ThePlayer.desk.apps.depth) + '|' +
                        std::to_string(menus_ < static_cast<int>(options_.choices.size()) ? menus_ : -1) + '|' +
                        core::ThePlayer.panel.choice;
    for (const char* slot : core::ThePlayer.reader.variables) {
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

char DryRunner::CommandChar(const std::string& text, int cmd, int offset) {
    for (int i = 0; i < offset; ++i)
        if (cmd + i >= static_cast<int>(text.size())) return '\0';
    return cmd + offset < static_cast<int>(text.size()) ? text[cmd + offset] : '\0';
}

void DryRunner::Move(const Location& at, const std::vector<sim::Event>& events) {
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
    if (core::ThePlayer.reader.line.remaining <= 0) Flush();  // the move is complete
}

void DryRunner::Button(const std::string& where, const std::string& text, int cmd, const std::vector<sim::Event>& events) {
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

void DryRunner::Launch(const std::string& where, const std::vector<sim::Event>& events) {
    std::string command;
    int show = SW_SHOWNORMAL;
    for (const sim::Event& e : events)
        if (e.kind == sim::Kind::Launch) {
            command = e.text;
            show = e.value;
        }
    summary_.estimateMs += options_.launchMs;
    std::string text = "launch " + Quoted(command) + " (" + ShowName(show) + ")";
    if (core::ThePlayer.desk.apps.depth > depthBefore_) text += " -> window " + WindowName(core::ThePlayer.desk.apps.appWindow[core::ThePlayer.desk.apps.depth - 1]);
    Line(where, text);
    for (const sim::Event& e : events)
        if (e.kind == sim::Kind::MessageBox) Error(e.text);  // the launch timed out inside its wait
}

void DryRunner::Close(const std::string& where, const std::vector<sim::Event>& events) {
    std::string text;
    for (const sim::Event& e : events)
        if (e.kind == sim::Kind::Post && e.message == WM_DESTROY) text = "close " + WindowName(e.window);
    if (text.empty()) text = "close: no program is recorded, nothing is closed";
    for (const sim::Event& e : events)
        if (e.kind == sim::Kind::SetFocus) text += "; the focus goes back to " + WindowName(e.window);
    Line(where, text);
}

void DryRunner::Find(const std::string& where, const std::string& args, const std::vector<sim::Event>& events) {
    if (core::ThePlayer.shell.state == STATE_ERROR) return;  // the message follows at the next step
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

}  // namespace author::dryrun

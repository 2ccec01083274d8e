// Each command's authoring row: its narration in the dry run and its checks in the checker, in the command table's order.
#include "author/command_rows.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "author/dry_run_runner.h"
#include "author/panel_content.h"
#include "platform/winconst.h"
#include "script/script.h"

using script::CommandId;
using script::HeldKey;
using script::HeldKeyByLetter;
using script::kCommandCount;

namespace author {

namespace {

using dryrun::Format;
using R = dryrun::DryRunner;
using N = NarratedCommand;
using K = CommandCheck;

const char* ShowName(int command) {
    switch (command) {
        case SW_SHOWMAXIMIZED: return "maximised";
        case SW_SHOWMINIMIZED: return "minimised";
        case SW_SHOW: return "shown as it is";
        case SW_HIDE: return "hidden";
        default: return "normal";
    }
}

// ":>" and ":^": the scratch run looked on no desktop, so its wait is undone.
void CheckControl(K& k, bool move) {
    core::ThePlayer.desk.controlWait = {};
    core::ThePlayer.shell.state = STATE_NEXT;
    char target[LINE_SIZE];
    int steps = 1;
    SysPoint inside{};
    bool hasInside = false;
    script::SplitControlTarget(k.line.c_str() + k.cmd + 1, move, target, sizeof target, &steps, &inside, &hasInside);
    if (move && !target[0])
        k.Warn("\":>\" without a control's name waits for a control with no text; write the text the "
               "viewer reads on it (\":>Go To|8\") or \"#ID\"");
}

}  // namespace

// ":>" and ":^" once found (nothing while the wait goes on, or when the
// error's message follows): the control by its text, class and ID.
void CommandRows::NarrateControl(R& r, const N& c, bool move) {
    if (core::ThePlayer.desk.controlWait.waiting || core::ThePlayer.shell.state == STATE_ERROR) return;
    const std::string raw = c.cmd + 1 <= static_cast<int>(c.text.size()) ? c.text.substr(c.cmd + 1) : "";
    char split[LINE_SIZE];
    int steps = 1;
    SysPoint inside{};
    bool hasInside = false;
    script::SplitControlTarget(raw.c_str(), move, split, sizeof split, &steps, &inside, &hasInside);
    const std::string target = split;
    if (!move && target.empty()) {
        r.Line(c.where, "the next panel goes where its own placement puts it");
        return;
    }
    SysControl control{};
    std::string named = Quoted(r.InUtf8(target));
    if (script::FindControlInFront(core::ThePlayer, target.c_str(), &control)) {
        char text[sizeof control.text];
        script::ViewerText(control, text, sizeof text);
        named = Quoted(r.InUtf8(text)) + " (" + control.className + Format(" %d)", control.id);
    }
    if (hasInside) named += Format(" at %d,%d inside it", inside.x, inside.y);
    r.Line(c.where, move ? "moves onto " + named : "the next panel stands beside " + named + ", framed");
    if (move) r.Move(c.at, c.events);
}

const CommandRow CommandRows::Rows[kCommandCount] = {
    // A panel is told when it runs, at the next step; its options and content
    // are checked alike for the three (Checker::OpenPanel, ClosePanel).
    {.id = CommandId::TextPanel, .narrate = [](R& r, const N& c) { r.panelAt_ = c.at; }},
    {.id = CommandId::MenuPanel, .narrate = [](R& r, const N& c) { r.panelAt_ = c.at; }},
    {.id = CommandId::FormPanel, .narrate = [](R& r, const N& c) { r.panelAt_ = c.at; }},

    {.id = CommandId::StepInterval,
     .narrate = [](R& r, const N& c) { r.Line(c.where, Format("pace: %u ms between steps", core::ThePlayer.settings.stepInterval)); }},

    {.id = CommandId::ContinueDelay,
     .narrate =
         [](R& r, const N& c) {
             r.Line(c.where, core::ThePlayer.settings.continueDelay
                                 ? Format("panels continue by themselves after %u s", core::ThePlayer.settings.continueDelay / 1000)
                                 : std::string("panels no longer continue by themselves"));
         }},

    {.id = CommandId::Pause, .narrate = [](R& r, const N& c) { r.Line(c.where, "pause: one step"); }},

    {.id = CommandId::Label,
     .narrate = [](R& r, const N& c) { r.Line(c.where, "label " + Quoted(c.args)); },
     .check =
         [](K& k) {
             if (k.colon != 0)
                 k.Warn("\":L\" defines a label only as a line of its own (\":L\" and the name, nothing else); "
                        "here it ends the line and no go-to finds it");
         }},

    {.id = CommandId::GoTo,
     .checkedUnrun = true,
     .narrate =
         [](R& r, const N& c) {
             if (core::ThePlayer.shell.state == STATE_ERROR) return;  // the message follows
             ++r.goTos_;
             r.lastGoTo_ = c.at;
             const int label = r.script_.PieceEndingAt(r.FilePosition());
             r.Line(c.where, "go to " + Quoted(c.args) +
                                 (label >= 0 ? Format(": goes on after line %d", r.script_.pieces[label].line) : ""));
             if (label >= 0) r.RoundForEver(c.where, label);
         },
     .check = [](K& k) { k.NeedsLabel(k.line.substr(k.cmd + 1)); }},

    {.id = CommandId::SetVariable,
     .narrate =
         [](R& r, const N& c) {
             if (!c.args.empty() && c.args[0] >= '0' && c.args[0] <= '9')
                 r.Line(c.where, Format("$%c := ", c.args[0]) + Quoted(c.args.substr(1)));
             else
                 r.Line(c.where, "\":$\" without a digit: sets nothing");
         },
     .check =
         [](K& k) {
             const int n = static_cast<int>(k.line.size());
             if (k.cmd + 1 < n && k.line[k.cmd + 1] >= '0' && k.line[k.cmd + 1] <= '9')
                 k.SetsVariable(k.line[k.cmd + 1] - '0');
             else
                 k.Warn("\":$\" without a digit sets no variable; the rest of the line is dropped");
         }},

    {.id = CommandId::ChangeDirectory,
     .narrate =
         [](R& r, const N& c) {
             bool entered = false;
             for (const sim::Event& e : c.events)
                 if (e.kind == sim::Kind::ChangeDir) entered = e.value != 0;
             r.Line(c.where,
                    "directory " + Quoted(c.args) + (entered ? "" : " (on the simulated desktop: not there, ignored)"));
         }},

    {.id = CommandId::Look3d,
     .narrate =
         [](R& r, const N& c) {
             r.Line(c.where, std::string("panels: 3-D look ") + (core::ThePlayer.settings.look3d ? "on" : "off"));
         }},

    {.id = CommandId::StopButtonMode,
     .narrate =
         [](R& r, const N& c) { r.Line(c.where, Format("panels: Stop button mode %d", core::ThePlayer.settings.stopButtonMode)); }},

    {.id = CommandId::ContinueButtonMode,
     .narrate =
         [](R& r, const N& c) {
             r.Line(c.where, Format("panels: Continue button mode %d", core::ThePlayer.settings.continueButtonMode));
         }},

    {.id = CommandId::MinFontPoints,
     .narrate =
         [](R& r, const N& c) { r.Line(c.where, Format("panels: smallest font %d points", core::ThePlayer.settings.minFontPoints)); }},

    {.id = CommandId::ControlColour,
     .narrate = [](R& r, const N& c) { r.Line(c.where, Format("panels: text colour %d", core::ThePlayer.settings.ctlColorValue)); }},

    {.id = CommandId::ControlBlue,
     .narrate =
         [](R& r, const N& c) { r.Line(c.where, Format("panels: background colour %d", core::ThePlayer.settings.ctlBlueValue)); }},

    {.id = CommandId::InputLock,
     .narrate =
         [](R& r, const N& c) {
             r.Line(c.where, std::string("input ") +
                                 (R::CommandChar(c.text, c.cmd, 1) == '1' ? "given to the user" : "locked") +
                                 (core::ThePlayer.shell.lock.inputLockAllowed ? "; locked again after panels"
                                                             : "; not locked again by panels"));
         }},

    {.id = CommandId::CursorHiding,
     .narrate =
         [](R& r, const N& c) {
             r.Line(c.where, std::string("cursor ") + (R::CommandChar(c.text, c.cmd, 1) == '1' ? "shown" : "hidden") +
                                 (core::ThePlayer.shell.lock.cursorHideAllowed ? "; hidden again after panels"
                                                              : "; not hidden again by panels"));
         }},

    {.id = CommandId::KeyState,
     .narrate =
         [](R& r, const N& c) {
             const HeldKey* held = HeldKeyByLetter(R::CommandChar(c.text, c.cmd, 1));
             const std::string key = held ? dryrun::KeyName(held->virtualKey) : "no key";
             const char s = R::CommandChar(c.text, c.cmd, 2);
             r.Line(c.where, "key state: " + key +
                                 (s == '1' ? " down" : s == '0' ? " up" : " (a character message; marked down)") +
                                 " -> " + r.WindowName(SysGetFocus()));
         }},

    {.id = CommandId::MouseMove,
     .joinsSteps = true,
     .narrate = [](R& r, const N& c) { r.Move(c.at, c.events); },
     .check =
         [](K& k) {
             const int n = static_cast<int>(k.line.size());
             const std::size_t numbers = std::strspn(k.line.c_str() + k.cmd + 1, "0123456789|");
             if (k.cmd + 1 + static_cast<int>(numbers) < n)
                 k.Warn("the rest of the line after a move is dropped: \"" + k.line.substr(k.cmd + 1 + numbers) +
                        "\" is never played; put it on the next line");
         }},

    {.id = CommandId::MouseButton,
     .narrate =
         [](R& r, const N& c) {
             const char letter = R::CommandChar(c.text, c.cmd, 1);
             const char state = R::CommandChar(c.text, c.cmd, 2);
             const char* button = letter == 'L' ? "left" : letter == 'R' ? "right" : letter == 'M' ? "middle" : nullptr;
             const char* action = state == '1' ? "down" : state == '0' ? "up" : "double-click";
             const SysPoint cursor = sim::CursorPos();
             Hwnd window = 0;
             bool nonClient = false;
             for (const sim::Event& e : c.events)
                 if (e.kind == sim::Kind::Post) {
                     window = e.window;
                     nonClient = e.message == WM_NCMOUSEMOVE || (e.message >= 0xA0 && e.message <= 0xA9);
                 }
             if (!window) {
                 r.Line(c.where, Format("mouse button at (%d,%d): no window there, nothing is posted", cursor.x, cursor.y));
                 return;
             }
             r.Line(c.where, Format("mouse %s %s at (%d,%d) on ", button ? button : "(no button: a character message)",
                                    button ? action : "", cursor.x, cursor.y) +
                                 r.WindowName(window) + (nonClient ? ", on its frame or menu bar" : ""));
         }},

    {.id = CommandId::DesignSize,
     .narrate =
         [](R& r, const N& c) { r.Line(c.where, Format("design screen %d x %d", core::ThePlayer.desk.designSize.width, core::ThePlayer.desk.designSize.height)); }},

    {.id = CommandId::MouseOptions,
     .narrate =
         [](R& r, const N& c) {
             std::string frame = core::ThePlayer.desk.mouseOptions & MO_APPLICATION ? "the program launched last"
                                 : core::ThePlayer.desk.mouseOptions & MO_ACTIVE    ? "the active window"
                                                               : "the screen";
             if (core::ThePlayer.desk.mouseOptions & (MO_APPLICATION | MO_ACTIVE))
                 frame += core::ThePlayer.desk.mouseOptions & MO_CLIENT ? ", client area" : ", window rectangle";
             frame += core::ThePlayer.desk.mouseOptions & MO_UNSCALED ? ", unscaled" : ", scaled";
             r.Line(c.where, "mouse frame: " + frame);
         }},

    {.id = CommandId::CursorPin,
     .narrate =
         [](R& r, const N& c) { r.Line(c.where, std::string("cursor pin ") + (core::ThePlayer.shell.lock.cursorClipOn ? "on" : "off")); }},

    {.id = CommandId::Launch,
     .narrate =
         [](R& r, const N& c) {
             std::string command;
             int show = SW_SHOWNORMAL;
             for (const sim::Event& e : c.events)
                 if (e.kind == sim::Kind::Launch) {
                     command = e.text;
                     show = e.value;
                 }
             r.summary_.estimateMs += r.options_.launchMs;
             std::string text = "launch " + Quoted(command) + " (" + ShowName(show) + ")";
             if (core::ThePlayer.desk.apps.depth > r.depthBefore_)
                 text += " -> window " + r.WindowName(core::ThePlayer.desk.apps.appWindow[core::ThePlayer.desk.apps.depth - 1]);
             r.Line(c.where, text);
             for (const sim::Event& e : c.events)
                 if (e.kind == sim::Kind::MessageBox) r.Error(e.text);  // the launch timed out inside its wait
         },
     .check =
         [](K& k) {
             std::string program = k.line.substr(k.cmd + 1);
             program = program.substr(0, program.find('|'));
             if (!program.empty() && program[0] == '"')
                 program = program.substr(1, program.find('"', 1) == std::string::npos ? std::string::npos
                                                                                       : program.find('"', 1) - 1);
             else
                 program = program.substr(0, program.find(' '));
             const std::size_t name = program.find_last_of("\\/:");
             if (!program.empty() && program.find('.', name == std::string::npos ? 0 : name + 1) == std::string::npos)
                 k.Warn("the program \"" + program + "\" is named without its extension: the system looks for \"" +
                        program + ".exe\", and a window of another program is then refused; write \"" + program +
                        ".exe\"");
         }},

    {.id = CommandId::CloseTop,
     .narrate =
         [](R& r, const N& c) {
             std::string text;
             for (const sim::Event& e : c.events)
                 if (e.kind == sim::Kind::Post && e.message == WM_DESTROY) text = "close " + r.WindowName(e.window);
             if (text.empty()) text = "close: no program is recorded, nothing is closed";
             for (const sim::Event& e : c.events)
                 if (e.kind == sim::Kind::SetFocus) text += "; the focus goes back to " + r.WindowName(e.window);
             r.Line(c.where, text);
         }},

    {.id = CommandId::FindWindow,
     .narrate =
         [](R& r, const N& c) {
             if (core::ThePlayer.shell.state == STATE_ERROR) return;  // the message follows at the next step
             std::string title = c.args.substr(0, c.args.find('|'));
             std::string text = "find window " + Quoted(title) + ": ";
             bool any = false;
             for (const sim::Event& e : c.events) {
                 if (e.kind == sim::Kind::Post && e.message == WM_DESTROY) {
                     text += "closed";
                     any = true;
                 }
                 if (e.kind == sim::Kind::ShowWindow) {
                     text += std::string(e.value == SW_HIDE         ? "hidden"
                                         : e.value == SW_SHOWNORMAL ? "restored"
                                                                    : ShowName(e.value));
                     any = true;
                 }
                 if (e.kind == sim::Kind::SetActive) text += ", activated";
             }
             if (!any) text += "nothing done";
             r.Line(c.where, text);
         }},

    {.id = CommandId::WaitForWindow,
     .narrate =
         [](R& r, const N& c) {
             if (core::ThePlayer.desk.windowWait.waiting || core::ThePlayer.shell.state == STATE_ERROR) return;  // still waiting, or the message follows
             const std::string title = c.args.substr(0, c.args.find('|'));
             r.Line(c.where, "wait for window " + Quoted(title) +
                                 Format(": in front after %d step%s", r.waitSteps_ + 1, r.waitSteps_ == 0 ? "" : "s"));
             r.waitSteps_ = 0;
         },
     .check =
         [](K& k) {
             core::ThePlayer.desk.windowWait = {};  // the scratch run waited for nothing
             const std::string title = k.line.substr(k.cmd + 1, k.line.find('|', k.cmd + 1) - (k.cmd + 1));
             if (title.empty())
                 k.Warn("\":W\" without a title waits for a window with no title; write the title of the window "
                        "it waits for");
         }},

    {.id = CommandId::Rhythm,
     .narrate =
         [](R& r, const N& c) {
             r.Line(c.where, (core::ThePlayer.desk.rhythm.spread ? Format("rhythm: typed characters vary by up to %u%% of the pace, "
                                                     "the mean kept",
                                                     core::ThePlayer.desk.rhythm.spread)
                                            : std::string("rhythm off: typed characters at the plain pace")) +
                                 (core::ThePlayer.desk.rhythm.easedMoves ? "; mouse moves eased" : ""));
         },
     .check =
         [](K& k) {
             const long spread = std::strtol(k.line.c_str() + k.cmd + 1, nullptr, 10);
             if (spread > 100)
                 k.Warn("a rhythm's spread is at most 100 (percent of the pace): " + std::to_string(spread) +
                        " plays as 100");
         }},

    {.id = CommandId::ButtonCaptions,
     .narrate =
         [](R& r, const N& c) {
             auto caption = [&r](const char* given, const char* own) {
                 return given[0] ? Quoted(r.InUtf8(given)) : std::string(own) + " (the template's own)";
             };
             r.Line(c.where, "panels: Continue is " + caption(core::ThePlayer.settings.buttonCaptions[0], "\"&Continue\"") + ", Stop is " +
                                 caption(core::ThePlayer.settings.buttonCaptions[1], "\"&Stop\""));
         },
     .check =
         [](K& k) {
             const std::string args = k.line.substr(k.cmd + 1);
             const std::size_t bar = args.find('|');
             const std::string given[2] = {args.substr(0, bar), bar == std::string::npos ? "" : args.substr(bar + 1)};
             for (int i = 0; i < 2; ++i)
                 if (given[i].size() > BUTTON_CAPTION_SIZE - 1)
                     k.Warn(std::string(i ? "the Stop" : "the Continue") + " caption is longer than a button holds (" +
                            std::to_string(BUTTON_CAPTION_SIZE - 1) + " bytes) and is cut to \"" + core::ThePlayer.settings.buttonCaptions[i] +
                            "\"");
             // The letter after "&" is the key that presses the button.
             auto mnemonic = [](const std::string& caption, const char* own) -> int {
                 const std::string c = caption.empty() ? own : caption;
                 const std::size_t amp = c.find('&');
                 return amp == std::string::npos || amp + 1 >= c.size()
                            ? -1
                            : std::tolower(static_cast<unsigned char>(c[amp + 1]));
             };
             const int keys[2] = {mnemonic(given[0], "&Continue"), mnemonic(given[1], "&Stop")};
             if (keys[0] >= 0 && keys[0] == keys[1])
                 k.Warn(std::string("Continue and Stop have the same mnemonic \"") + static_cast<char>(keys[0]) +
                        "\": its key presses only one of them");
         }},

    // The control is looked up in the window in front once the wait has
    // found it: the dry run's desktop puts a button of that name there.
    {.id = CommandId::MoveToControl,
     .narrate = [](R& r, const N& c) { CommandRows::NarrateControl(r, c, true); },
     .check = [](K& k) { CheckControl(k, true); }},
    {.id = CommandId::AnchorPanel,
     .narrate = [](R& r, const N& c) { CommandRows::NarrateControl(r, c, false); },
     .check = [](K& k) { CheckControl(k, false); }},
};

}  // namespace author

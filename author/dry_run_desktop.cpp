// The dry run's desktop: the programs and windows a script expects, set up and tended between steps.
#include "author/dry_run_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace author::dryrun {

// The program part of a launch's command line, as the system's loader
// reads it: a quoted path up to its closing quote, blanks included, else
// up to the first blank.
std::string DryRunner::ProgramPart(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine[0] == '"') {
        const std::size_t close = commandLine.find('"', 1);
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return commandLine.substr(0, commandLine.find(' '));
}

// Every program the script launches exists and shows a window with an edit
// control that takes the focus; every window it finds by title is there.
// The commands are those the player reads: none in a comment line, none
// behind a "]" (which types the character after it).
void DryRunner::SetUpDesktop() {
    std::set<std::string> programs, titles, launchedTitles;
    for (const Piece& piece : script_.pieces) {
        const std::string t(piece.text);
        if (piece.column == 1 && t.rfind("//", 0) == 0) continue;
        for (std::size_t at = 0; at + 1 < t.size(); ++at) {
            if (t[at] == ']') {
                ++at;
                continue;
            }
            if (t[at] != ':') continue;
            std::string argument = t.substr(at + 2);
            if (t[at + 1] == '(') {
                const std::string program = InUtf8(ProgramPart(argument.substr(0, argument.find('|'))));
                if (!program.empty() && programs.insert(program).second) launchedTitles.insert(Register(program));
                break;  // the rest of the line is the command's
            }
            argument = InUtf8(argument.substr(0, argument.find('|')));
            if (t[at + 1] == '<' && !argument.empty()) {
                titles.insert(argument);
                foundTitles_.insert(argument);
                break;
            } else if (t[at + 1] == 'W' && !argument.empty()) {
                titles.insert(argument);
                waitedTitles_.insert(argument);
                break;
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

bool DryRunner::EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

SysRect DryRunner::ProgramRect() const { return {0, 0, options_.screenWidth, options_.screenHeight - 32}; }

SysRect DryRunner::ClientRect() const { return {4, 42, options_.screenWidth - 4, options_.screenHeight - 36}; }

// The program's module is the command's program part, as the system's
// loader would find it (".EXE" when no extension is given), so the
// player's own check of the module passes and fails as it would.
std::string DryRunner::Register(const std::string& program) {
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

void DryRunner::AddEdit(Hwnd window) {
    sim::WindowSpec wanted;
    wanted.parent = window;
    wanted.className = "Edit";
    wanted.title = "";
    // A child of the program's window, as its controls named by ":>" are:
    // a click on one of those reaches it, not the edit.
    wanted.style = 0x40000000;  // WS_CHILD
    wanted.rect = ClientRect();
    wanted.client = ClientRect();
    if (const sim::WindowInfo* w = sim::Window(window)) wanted.module = w->module;
    edits_[window] = sim::AddWindow(wanted);
}

void DryRunner::AddNamedControl(const std::string& args, bool withSteps) {
    char split[LINE_SIZE];
    int steps = 1;
    SysPoint inside{};
    bool hasInside = false;
    script::SplitControlTarget(args.c_str(), withSteps, split, sizeof split, &steps, &inside, &hasInside);
    const std::string target = split;
    const Hwnd front = script::WindowInFront(core::ThePlayer);
    if (!front || target.empty() || !namedControls_.insert({front, target}).second) return;
    const sim::WindowInfo* info = sim::Window(front);
    if (!info) return;
    // A row of buttons along the top of the client area, numbered from 1.
    const int n = static_cast<int>(namedControls_.size());
    const bool byId = target.size() > 1 && target[0] == '#' &&
                      target.find_first_not_of("0123456789", 1) == std::string::npos;
    sim::WindowSpec wanted;
    wanted.parent = front;
    wanted.className = "Button";
    wanted.title = byId ? "Button" : InUtf8(target);
    wanted.id = byId ? std::atoi(target.c_str() + 1) : n;
    wanted.style = 0x40000000;  // WS_CHILD
    const int left = info->client.left + 10 + ((n - 1) % 8) * 90, top = info->client.top + 10 + ((n - 1) / 8) * 30;
    wanted.rect = {left, top, left + 80, top + 24};
    wanted.module = info->module;
    sim::AddWindow(wanted);
}

// Between two steps: a program that has just shown its window gets its
// edit control, and a window that becomes active gives it the focus.
void DryRunner::TendDesktop() {
    // A window the script waits for comes to the front while it waits,
    // as the author expects: one that the desktop holds by that title.
    if (core::ThePlayer.desk.windowWait.waiting && core::ThePlayer.reader.line.readPos >= 0 && core::ThePlayer.reader.line.readPos + 1 < LINE_SIZE &&
        core::ThePlayer.reader.line.text[core::ThePlayer.reader.line.readPos] == ':' && core::ThePlayer.reader.line.text[core::ThePlayer.reader.line.readPos + 1] == 'W') {
        std::string title = InUtf8(core::ThePlayer.reader.line.text + core::ThePlayer.reader.line.readPos + 2);
        title = title.substr(0, title.find('|'));
        Hwnd window = 0;
        auto assumed = assumedWindows_.find(title);
        if (assumed != assumedWindows_.end() && sim::Exists(assumed->second)) window = assumed->second;
        for (const sim::Started& s : sim::StartedPrograms())
            if (s.window && sim::Exists(s.window) && sim::Window(s.window)->title == title) window = s.window;
        if (window && sim::Active() != window) sim::SetFocus(window);
        ++waitSteps_;
    }
    // A control the script names with ":>" or ":^" is there once it waits
    // for it: a button of that text (or ID) in the window in front.
    const script::Line& line = core::ThePlayer.reader.line;
    if (core::ThePlayer.desk.controlWait.waiting && line.readPos >= 0 && line.readPos + 1 < LINE_SIZE &&
        line.text[line.readPos] == ':' && (line.text[line.readPos + 1] == '>' || line.text[line.readPos + 1] == '^'))
        AddNamedControl(line.text + line.readPos + 2, line.text[line.readPos + 1] == '>');
    for (const sim::Started& s : sim::StartedPrograms())
        if (s.window && sim::Exists(s.window) && !edits_.count(s.window)) AddEdit(s.window);
    for (int k = 0; k < core::ThePlayer.desk.apps.depth && k < APP_STACK_SIZE; ++k) WindowName(core::ThePlayer.desk.apps.appWindow[k]);
    auto it = edits_.find(sim::Focus());
    if (it != edits_.end() && sim::Exists(it->second)) sim::SetFocus(it->second);
}

// A window's name is kept, so that a window the step closed is still named.
std::string DryRunner::WindowName(Hwnd window) {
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

}  // namespace author::dryrun

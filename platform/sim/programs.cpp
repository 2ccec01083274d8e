// Other programs on the simulated desktop: launching one, the program that
// appears for it, finding its windows, and whether a program still answers.
#include <algorithm>
#include <string>

#include "platform/sim/state.h"

using namespace sim::detail;

namespace {

std::string FileNamePart(const std::string& path) {
    // The colon counts as a separator too, so "C:NOTEPAD.EXE" gives "NOTEPAD.EXE"; a path that
    // ends in a separator gives an empty name.
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// A child answers for its top-level window, and asking a hung program costs virtual time.
bool SysWindowResponds(Hwnd window) { return !WaitsForHung(TopLevel(window)); }

Hwnd SysFindWindow(const char* title) {
    Desk& d = D();
    const std::string wanted = FromEngine(title);
    for (Hwnd w : d.zorder) {
        const sim::WindowInfo& info = d.windows[w];
        // The first match in z-order wins. Owned windows are passed over because their parent is
        // their owner, not 0.
        if (info.parent == 0 && (!title || EqualNoCase(info.title, wanted))) return w;
    }
    return 0;
}

Hwnd SysGetParent(Hwnd window) {
    auto it = D().windows.find(window);
    return it == D().windows.end() ? 0 : it->second.parent;
}

int SysGetWindowTitle(Hwnd window, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = '\0';
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return 0;
    return ToEngine(it->second.title, buffer, size);
}

int SysGetWindowModuleFileName(Hwnd window, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = '\0';
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return 0;
    const std::string& module = it->second.module;
    // One byte stays free for the terminator: with size 8, "C:\APPS\OTHER.EXE" is cut to the 7
    // characters "C:\APPS".
    int n = std::min<int>(static_cast<int>(module.size()), size - 1);
    module.copy(buffer, n);
    buffer[n] = '\0';
    return n;
}

// The program part (up to the first blank) names the program by its file
// name; a name without extension means ".EXE", as the system's loader has it.
unsigned SysWinExec(const char* commandLine, int showCommand) {
    Desk& d = D();
    std::string line = FromEngine(commandLine);
    sim::Event e = Make(sim::Kind::Launch);
    e.text = line;
    e.value = showCommand;
    // Logged before the lookup, so a launch that fails is in the log as well.
    Record(e);
    std::string program = line.substr(0, line.find(' '));
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        // The count is close - 1 because the text starts at index 1: in "a b.exe" with its quotes,
        // close is 8 and 7 characters are taken. Without a closing quote the rest of the line is
        // the program.
        program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    std::string file = FileNamePart(program);
    if (file.empty()) return 2;
    if (file.find('.') == std::string::npos) file += ".EXE";
    for (const sim::Program& p : d.programs) {
        if (!EqualNoCase(FileNamePart(p.module), file)) continue;
        if (p.denied) return 5;  // access denied
        // Must come before the appearance is built, which refers to this entry by its index,
        // size() - 1.
        d.started.push_back({line, p.module, showCommand, 0});
        if (p.appearAfterMs >= 0) {
            Appearance a{d.now + static_cast<std::uint64_t>(p.appearAfterMs), d.started.size() - 1};
            // Keeps the list sorted by time; an equal time goes behind those already there, so
            // launches due together stay in launch order.
            auto at = std::upper_bound(d.appearances.begin(), d.appearances.end(), a,
                                       [](const Appearance& x, const Appearance& y) { return x.at < y.at; });
            d.appearances.insert(at, a);
        }
        return 33;
    }
    return 2;  // file not found
}

bool SysWindowOfLastLaunch(Hwnd window) {
    const Desk& d = D();
    // The window is 0 until it has appeared, so without the first test a 0 handle would match a
    // pending launch.
    return window && !d.started.empty() && d.started.back().window == window;
}

bool SysLaunchHandedOn() {
    const Desk& d = D();
    if (d.started.empty() || d.started.back().window) return false;
    for (const sim::Program& p : d.programs)
        if (EqualNoCase(p.module, d.started.back().module)) return p.handsOn;
    return false;
}

// Application control: launch a program and wait for its window, close the
// program launched last, find a window by its title and show or close it.
#include <algorithm>
#include <cstring>

#include "platform/winconst.h"
#include "resources/korvel.h"
#include "script/script.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace script {

namespace {

// Room for everything a line can hold behind the command character, and for
// any module path, so that nothing is cut: a cut name would launch or match
// the wrong program.
constexpr int kArgumentSize = LINE_SIZE;
constexpr int kModuleNameSize = 260;

// ":W": how long it waits for its window unless the script says, and the
// most it may say (a day).
constexpr int kDefaultWindowWaitSeconds = 10;
constexpr long kMaxWindowWaitSeconds = 86400;

struct Argument {
    char text[kArgumentSize];  // the command line or title, cut at the first bar
    char showDigit;            // the first character behind the bars, or 0
};

// The rest of the line after the command character, and the show digit
// behind its first bar ("prog.exe||2" gives "2").
Argument TakeArgument(core::Player& player) {
    Argument argument{};
    std::snprintf(argument.text, sizeof argument.text, "%s", CommandArgs(player.reader));
    if (char* bar = std::strchr(argument.text, '|')) {
        *bar = '\0';
        const char* digit = bar + 1;
        while (*digit == '|') ++digit;
        argument.showDigit = *digit;
    }
    return argument;
}

int LaunchShowCommand(char digit) {
    switch (digit) {
        case '0': return SW_SHOW;
        case '1': return SW_SHOWMAXIMIZED;
        case '2': return SW_SHOWMINIMIZED;
        default: return SW_SHOWNORMAL;
    }
}

Hwnd TopLevel(Hwnd window) {
    while (Hwnd parent = SysGetParent(window)) window = parent;
    return window;
}

bool SameLetterIgnoringCase(char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// "editor.exe" matches the module "C:\APPS\EDITOR.EXE"; "editor" does not.
bool ModuleEndsWith(const char* module, const char* program) {
    const std::size_t moduleLength = std::strlen(module);
    const std::size_t programLength = std::strlen(program);
    if (programLength > moduleLength) return false;
    const char* tail = module + (moduleLength - programLength);
    for (std::size_t i = 0; i < programLength; ++i)
        if (!SameLetterIgnoringCase(tail[i], program[i])) return false;
    return true;
}

// The program part of a command line: up to its first blank, or, when it
// begins with a double quote, what stands between that and the next one
// ("C:\Program Files\...\wordpad.exe" names a path with blanks).
void ProgramPart(const char* commandLine, char* program, std::size_t size) {
    if (commandLine[0] == '"') {
        const char* close = std::strchr(commandLine + 1, '"');
        const std::size_t length = close ? static_cast<std::size_t>(close - commandLine - 1) : std::strlen(commandLine + 1);
        std::snprintf(program, size, "%.*s", static_cast<int>(length), commandLine + 1);
        return;
    }
    std::snprintf(program, size, "%s", commandLine);
    program[std::strcspn(program, " ")] = '\0';
}

// Whether the file name at the end of the path has an extension.
bool HasExtension(const char* program) {
    const char* name = program;
    for (const char* c = program; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    return std::strchr(name, '.') != nullptr;
}

// Why the system did not start a program, from WinExec's answer.
const char* LaunchFailure(unsigned code) {
    switch (code) {
        case 2: return "the program was not found";
        case 3: return "the path was not found";
        case 5: return "the system does not allow it to be started (access denied)";
        case 8: return "there is not enough memory";
        case 11: return "it is not a program the system can start";
        case 0: return "the system is out of resources";
        default: return "the system refused it";
    }
}

// Waits, pumping messages, until a window other than the player's is
// active; after a launcher that has handed on to another program, until
// that program's window is (the window active meanwhile is the desktop's or
// the one before the launch).  The StepTimer runs as the time-out
// meanwhile: its tick arrives inside the pump and shows the prepared error.
// Returns 0 when that happened; the run is then finishing and nothing else
// may be touched.
Hwnd WaitForActiveWindow(core::Player& player) {
    Hwnd found = 0;
    while (found == 0 || found == player.shell.window || (!SysWindowOfLastLaunch(found) && SysLaunchHandedOn())) {
        core::PumpMessages();
        if (player.shell.state != STATE_ERROR) return 0;
        found = SysGetActiveWindow();
    }
    return found;
}

void Launch(core::Player& player, const Argument& argument) {
    const char* commandLine = argument.text;
    if (player.desk.apps.depth >= APP_STACK_SIZE) {
        core::SetError(player, "Can't launch %s: %d launched applications are still open", commandLine, APP_STACK_SIZE);
        return;
    }
    player.desk.apps.previousActive[player.desk.apps.depth] = SysGetActiveWindow();
    const unsigned started = SysWinExec(commandLine, LaunchShowCommand(argument.showDigit));
    if (started <= 32) {
        core::SetError(player, "Can't launch %s: %s", commandLine, LaunchFailure(started));
        return;
    }

    core::SetError(player, "Can't find application %s after launching", commandLine);
    SysKillTimer(player.shell.window, STEP_TIMER);
    core::ArmStepTimer(player, LAUNCH_TIMEOUT_MS, SysClockMicros());  // the wait counts from here
    Hwnd window = WaitForActiveWindow(player);
    if (!window) return;  // timed out

    SysKillTimer(player.shell.window, STEP_TIMER);
    player.shell.state = STATE_NEXT;
    window = TopLevel(window);

    char module[kModuleNameSize] = "";
    SysGetWindowModuleFileName(window, module, sizeof module);
    char program[kArgumentSize];
    ProgramPart(commandLine, program, sizeof program);

    // The launched program's window, or one of a program it started (a
    // launcher's, a console program's host), or a window of the program the
    // command names, as the module check has always taken it.
    if (SysWindowOfLastLaunch(window) || ModuleEndsWith(module, program)) {
        player.desk.apps.appWindow[player.desk.apps.depth] = window;
        ++player.desk.apps.depth;
        core::TraceWindowEvent(player.shell, window);
        // The launch is over once the program has come to handle its
        // messages (its first input idle), a bounded wait.
        SysWindowResponds(window);
    } else {
        // Only a name without extension is asked for one.
        core::SetError(player, "Command line is <%s> but application found is <%s>%s", program, module,
                 HasExtension(program) ? "" : "\n make sure the command name includes extension!");
    }
    core::ArmStepTimer(player, player.settings.stepInterval);
}

}  // namespace

void LaunchProgram(core::Player& player) {
    const Argument argument = TakeArgument(player);
    Launch(player, argument);
    player.reader.line.remaining = 0;
}

void CloseTopProgram(core::Player& player) {
    ConsumeLine(player.reader, 1);
    if (player.desk.apps.depth > 0) {
        Hwnd& top = player.desk.apps.appWindow[player.desk.apps.depth - 1];
        if (SysIsWindow(top)) SysPostMessage(top, WM_DESTROY, 0, 0);
        top = 0;
        --player.desk.apps.depth;
    }
    // The focus goes back to where it was before that program was launched,
    // unless that program has stopped handling its messages.
    const Hwnd previous = player.desk.apps.previousActive[player.desk.apps.depth];
    if (SysIsWindow(previous) && SysWindowResponds(previous)) SysSetFocus(previous);
}

void FindProgramWindow(core::Player& player) {
    const Argument argument = TakeArgument(player);
    player.reader.line.remaining = 0;
    Hwnd window = SysFindWindow(argument.text);
    if (!window) {
        core::SetError(player, "Can't find %s", argument.text);
        return;
    }
    window = TopLevel(window);
    int show = SW_SHOWNORMAL;
    switch (argument.showDigit) {
        case '1': show = SW_SHOWMAXIMIZED; break;
        case '2': show = SW_SHOWMINIMIZED; break;
        case '3': show = SW_HIDE; break;
        case '4':
            SysPostMessage(window, WM_DESTROY, 0, 0);
            core::PumpMessages();
            return;
        default: break;
    }
    if (!SysWindowResponds(window)) {
        char module[kModuleNameSize] = "";
        SysGetWindowModuleFileName(window, module, sizeof module);
        core::SetError(player, "Can't show %s: its program %s is not responding", argument.text, module);
        return;
    }
    core::TraceWindowEvent(player.shell, window);
    SysShowWindow(window, show);
    if (show != SW_HIDE) SysSetActiveWindow(window);
}

namespace {

// The seconds behind the bar of ":Wtitle|s": digits only; none, or anything
// else, gives the default.
int WaitSeconds(const char* text) {
    const char* bar = std::strchr(text, '|');
    if (!bar || bar[1] < '0' || bar[1] > '9') return kDefaultWindowWaitSeconds;
    long seconds = 0;
    for (const char* c = bar + 1; *c >= '0' && *c <= '9'; ++c) {
        seconds = seconds * 10 + (*c - '0');
        if (seconds > kMaxWindowWaitSeconds) return kMaxWindowWaitSeconds;
    }
    return static_cast<int>(seconds);
}

// Whether the window in front is a visible top-level window with exactly
// this title, ready for keys: its program has handled its activation and
// given a window the focus (just after the window came, none has it yet,
// and a key typed then would be lost).
bool TitleInFront(core::Player& player, const char* title) {
    const Hwnd active = SysGetActiveWindow();
    if (!active || active == player.shell.window) return false;
    // The window itself, or the one a child in front belongs to; a dialog's
    // parent is only its owner, another top-level window.
    Hwnd top = active;
    while ((SysGetWindowStyle(top) & WS_CHILD) && SysGetParent(top)) top = SysGetParent(top);
    if (!SysIsWindowVisible(top)) return false;
    char text[LINE_SIZE];
    SysGetWindowTitle(top, text, sizeof text);
    // A title longer than the wait's line holds counts as far as it holds.
    const std::size_t length = std::strlen(text);
    text[player.reader.encoding == ENCODING_UTF8 ? CutBetweenCharacters(text, length, kLongestWaitTitle)
                                         : std::min(length, kLongestWaitTitle)] = '\0';
    if (std::strcmp(text, title) != 0) return false;
    return SysWindowResponds(top) && SysGetFocus() != 0;
}

}  // namespace

void AwaitWindow(core::Player& player) {
    char title[LINE_SIZE];
    std::snprintf(title, sizeof title, "%s", CommandArgs(player.reader));
    const int seconds = WaitSeconds(title);
    title[std::strcspn(title, "|")] = '\0';

    const std::uint64_t now = SysClockMicros();
    if (!player.desk.windowWait.waiting) {
        player.desk.windowWait.waiting = true;
        player.desk.windowWait.deadlineMicros = now + static_cast<std::uint64_t>(seconds) * 1000000u;
    }
    if (TitleInFront(player, title)) {
        player.desk.windowWait = {};
        player.reader.line.remaining = 0;
        return;
    }
    if (now >= player.desk.windowWait.deadlineMicros) {
        player.desk.windowWait = {};
        player.reader.line.remaining = 0;
        char format[LINE_SIZE];
        SysLoadString(IDS_WAIT_TIMEOUT, format, sizeof format);
        core::SetError(player, format, title, seconds);
        return;
    }
    // Not yet: the reader comes back to the colon at the next step, which
    // types nothing; the way out and the error report work as at any step.
    player.reader.line.readPos = static_cast<std::int16_t>(player.reader.line.readPos - 1);
    player.reader.line.remaining = static_cast<std::int16_t>(player.reader.line.remaining + 1);
}

void CloseRecordedApplications(Desk& desk) {
    // The most recently launched first, each after the window that was
    // active before its launch has been activated again.
    for (int k = desk.apps.depth - 1; k >= 0; --k) {
        const Hwnd app = desk.apps.appWindow[k];
        if (!app || !SysIsWindow(app)) continue;
        const Hwnd previous = desk.apps.previousActive[k];
        if (SysIsWindow(previous) && SysWindowResponds(previous)) SysSetActiveWindow(previous);
        SysPostMessage(app, WM_DESTROY, 0, 0);
        core::PumpMessages();
        desk.apps.appWindow[k] = 0;
    }
}

}  // namespace script

// Application control: launch a program and wait for its window, close the
// program launched last, find a window by its title and show or close it.
#include <cstring>

#include "platform/winconst.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

// Room for everything a line can hold behind the command character, and for
// any module path, so that nothing is cut: a cut name would launch or match
// the wrong program.
constexpr int ARGUMENT_SIZE = LINE_SIZE;
constexpr int MODULE_NAME_SIZE = 260;

struct Argument {
    char text[ARGUMENT_SIZE];  // the command line or title, cut at the first bar
    char showDigit;            // the first character behind the bars, or 0
};

// The rest of the line after the command character, and the show digit
// behind its first bar ("prog.exe||2" gives "2").
Argument TakeArgument() {
    Argument argument{};
    std::snprintf(argument.text, sizeof argument.text, "%s", CommandArgs());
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

// Waits, pumping messages, until a window other than the player's is
// active.  The StepTimer runs as the time-out meanwhile: its tick arrives
// inside the pump and shows the prepared error.  Returns 0 when that
// happened; the run is then finishing and nothing else may be touched.
Hwnd WaitForActiveWindow() {
    Hwnd found = 0;
    while (found == 0 || found == PlayerWindow) {
        PumpMessages();
        if (PlayerState != STATE_ERROR) return 0;
        found = SysGetActiveWindow();
    }
    return found;
}

void Launch(const Argument& argument) {
    const char* commandLine = argument.text;
    if (AppStack.depth >= APP_STACK_SIZE) {
        SetError("Can't launch %s: %d launched applications are still open", commandLine, APP_STACK_SIZE);
        return;
    }
    AppStack.previousActive[AppStack.depth] = SysGetActiveWindow();
    if (SysWinExec(commandLine, LaunchShowCommand(argument.showDigit)) <= 32) {
        SetError("Can't launch %s", commandLine);
        return;
    }

    SetError("Can't find application %s after launching", commandLine);
    SysKillTimer(PlayerWindow, STEP_TIMER);
    ArmStepTimer(LAUNCH_TIMEOUT_MS, SysClockMicros());  // the wait counts from here
    Hwnd window = WaitForActiveWindow();
    if (!window) return;  // timed out

    SysKillTimer(PlayerWindow, STEP_TIMER);
    PlayerState = STATE_NEXT;
    window = TopLevel(window);

    char module[MODULE_NAME_SIZE] = "";
    SysGetWindowModuleFileName(window, module, sizeof module);
    char program[ARGUMENT_SIZE];
    std::snprintf(program, sizeof program, "%s", commandLine);
    program[std::strcspn(program, " ")] = '\0';

    if (ModuleEndsWith(module, program)) {
        AppStack.appWindow[AppStack.depth] = window;
        ++AppStack.depth;
        TraceEvent("window %llu", static_cast<unsigned long long>(window));
        // The launch is over once the program has come to handle its
        // messages (its first input idle), a bounded wait.
        SysWindowResponds(window);
    } else {
        SetError("Command line is <%s> but application found is <%s>\n make sure the command name includes extension!",
                 program, module);
    }
    ArmStepTimer(PanelSettings.stepInterval);
}

}  // namespace

void CmdLaunch() {
    const Argument argument = TakeArgument();
    Launch(argument);
    ScriptLine.remaining = 0;
}

void CmdCloseTop() {
    ConsumeLine(1);
    if (AppStack.depth > 0) {
        Hwnd& top = AppStack.appWindow[AppStack.depth - 1];
        if (SysIsWindow(top)) SysPostMessage(top, WM_DESTROY, 0, 0);
        top = 0;
        --AppStack.depth;
    }
    // The focus goes back to where it was before that program was launched,
    // unless that program has stopped handling its messages.
    const Hwnd previous = AppStack.previousActive[AppStack.depth];
    if (SysIsWindow(previous) && SysWindowResponds(previous)) SysSetFocus(previous);
}

void CmdFindWindow() {
    const Argument argument = TakeArgument();
    ScriptLine.remaining = 0;
    Hwnd window = SysFindWindow(argument.text);
    if (!window) {
        SetError("Can't find %s", argument.text);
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
            PumpMessages();
            return;
        default: break;
    }
    if (!SysWindowResponds(window)) {
        char module[MODULE_NAME_SIZE] = "";
        SysGetWindowModuleFileName(window, module, sizeof module);
        SetError("Can't show %s: its program %s is not responding", argument.text, module);
        return;
    }
    TraceEvent("window %llu", static_cast<unsigned long long>(window));
    SysShowWindow(window, show);
    if (show != SW_HIDE) SysSetActiveWindow(window);
}

void CloseRecordedApplications() {
    // The most recently launched first, each after the window that was
    // active before its launch has been activated again.
    for (int k = AppStack.depth - 1; k >= 0; --k) {
        const Hwnd app = AppStack.appWindow[k];
        if (!app || !SysIsWindow(app)) continue;
        const Hwnd previous = AppStack.previousActive[k];
        if (SysIsWindow(previous) && SysWindowResponds(previous)) SysSetActiveWindow(previous);
        SysPostMessage(app, WM_DESTROY, 0, 0);
        PumpMessages();
        AppStack.appWindow[k] = 0;
    }
}

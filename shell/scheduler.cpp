// The step scheduler: the player window's procedure turns each StepTimer
// tick into exactly one step, chosen by shell.state, and then arms the timer
// again.  Nothing calls the scheduler; a step that wants something to happen
// next sets shell.state and returns.
#include <cstdio>
#include <cstring>

#include "platform/winconst.h"
#include "panels/panels.h"
#include "script/script.h"
#include "shell/scheduler.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace shell {

namespace {

bool StepRunning;  // a step tick is on the stack (its waits end by themselves)

// The system's device names ("con", "nul", "com1", "lpt1", ...) name a
// device in every directory and with any extension: "con.txt" is the
// console and would wait for its input, "nul.txt" is empty.  They are not
// scripts.
bool IsDeviceName(const char* path) {
    if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0) return true;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) base = p + 1;
    char name[8];
    std::size_t length = std::strcspn(base, ".:");
    while (length > 0 && base[length - 1] == ' ') --length;  // "con .txt" is the console too
    if (length >= sizeof name) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = base[i];
        name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name[length] = '\0';
    static const char* const Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : Devices)
        if (std::strcmp(name, device) == 0) return true;
    return length == 4 && (std::strncmp(name, "COM", 3) == 0 || std::strncmp(name, "LPT", 3) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

// The keys a script can hold (prefixes, ":K") are let go when the run ends,
// so that the viewer's own typing arrives as typed.
void ReleaseHeldKeys() {
    std::uint8_t state[256];
    SysGetKeyboardState(state);
    bool held = false;
    for (const script::HeldKey& key : script::HeldKeys) {
        held = held || (state[key.virtualKey] & 0x80);
        state[key.virtualKey] &= 0x7F;
    }
    if (held) SysSetKeyboardState(state);
}

void StartRun(core::Player& player) {
    SysShowWindow(player.shell.window, SW_HIDE);

    SysPoint cursor{};
    SysGetCursorPos(&cursor);
    player.shell.savedCursorPos = {static_cast<std::int16_t>(cursor.x), static_cast<std::int16_t>(cursor.y)};
    SysGetClipCursor(&player.shell.savedCursorClip);

    OpenScript(player);

    // Park the cursor on the bottom-right pixel while the script plays,
    // once it is hidden: moved while it still showed, it would show there.
    player.shell.cursorPos = {static_cast<std::int16_t>(SysGetDisplayCaps(HORZRES) - 1),
                       static_cast<std::int16_t>(SysGetDisplayCaps(VERTRES) - 1)};
    SysSetCursorPos(player.shell.cursorPos.x, player.shell.cursorPos.y);
}

void RunPanelStep(core::Player& player) {
    const std::uint32_t delay = player.settings.continueDelay;
    if (delay != 0) SysSetTimer(player.shell.window, CONTINUE_TIMER, delay);
    switch (player.shell.state) {
        case STATE_TEXT_PANEL: panels::RunTextPanel(player); break;
        case STATE_MENU_PANEL: panels::RunMenuPanel(player); break;
        case STATE_FORM_PANEL: panels::RunFormPanel(player); break;
    }
    if (delay != 0) SysKillTimer(player.shell.window, CONTINUE_TIMER);
}

void ShowError(core::Player& player) {
    // The user must be able to answer the message.
    core::ShowPlayerCursor(player.shell);
    core::UnlockInput(player.shell);
    player.shell.exitCode = 1;
    // Also on the terminal, for a run that nobody watches, with the script
    // line the error came from (once a line has been read).
    SysWriteStdErr("korvel: ");
    if (player.reader.playedLine > 0) {
        char where[SCRIPT_NAME_SIZE + 24];
        std::snprintf(where, sizeof where, "%s:%d: ", player.shell.scriptName, player.reader.playedLine);
        SysWriteStdErr(where);
    }
    SysWriteStdErr(player.shell.errorText);
    SysWriteStdErr("\n");
    // The focus at the failure, for a snapshot of that state: the box takes it next.
    if (const Hwnd focus = SysFocusNow()) core::TraceFocusEvent(player.shell, focus);
    core::TraceErrorEvent(player.shell, player.shell.errorText);
    SysMessageBox(player.shell.window, player.shell.errorText, nullptr, MB_OK | MB_ICONHAND);
    player.settings.stepInterval = 1;
    player.shell.state = STATE_FINISH;
}

void FinishRun(core::Player& player) {
    script::CloseScript(player.reader);
    ReleaseHeldKeys();
    core::ShowPlayerCursor(player.shell);
    core::UnlockInput(player.shell);
    script::CloseRecordedApplications(player.desk);
    // Whatever confined the cursor during the run (a panel, ":P0"), the
    // viewer gets the clip back as it was, and then the cursor.
    core::RestoreViewerClip(player.shell);
    SysSetCursorPos(player.shell.savedCursorPos.x, player.shell.savedCursorPos.y);
    // Its WM_DESTROY posts the WM_QUIT that ends the message loop.  A launch
    // wait may still be on the stack below this tick: with shell.window gone
    // it arms no timer any more.
    const Hwnd window = player.shell.window;
    player.shell.window = 0;
    SysDestroyWindow(window);
}

void StepTick(core::Player& player) {
    player.shell.stepStart = SysClockMicros();
    SysKillTimer(player.shell.window, STEP_TIMER);
    // The viewer's way out outranks whatever the step before has set.
    if (player.shell.wayOutTaken && player.shell.state != STATE_FINISH) player.shell.state = STATE_FINISH;
    const bool outer = StepRunning;
    StepRunning = true;
    player.desk.rhythm.typed = false;
    switch (player.shell.state) {
        case STATE_START: StartRun(player); break;
        case STATE_NEXT: script::ScriptStep(player); break;
        case STATE_TEXT_PANEL:
        case STATE_MENU_PANEL:
        case STATE_FORM_PANEL: RunPanelStep(player); break;
        case STATE_ERROR: ShowError(player); break;
        case STATE_FINISH: FinishRun(player); StepRunning = outer; return;
        default: break;
    }
    StepRunning = outer;
    core::ArmStepTimer(player, core::NextStepInterval(player));
}

}  // namespace

void OpenScript(core::Player& player) {
    player.reader.line.readPos = 0;
    player.reader.line.remaining = 0;
    player.reader.playedLine = 0;
    const bool folder = !player.shell.scriptNameTooLong && SysIsFolder(player.shell.scriptName);
    if (!player.shell.scriptNameTooLong && !folder && !IsDeviceName(player.shell.scriptName)) {
        player.reader.file = SysOpenFile(player.shell.scriptName, "rt");
        if (player.reader.file) {
            player.reader.open = 1;
            script::StartScriptReading(player.reader);
            core::TraceStartEvent(player.shell, player.shell.scriptName);
            player.shell.state = STATE_NEXT;
            core::HidePlayerCursor(player.shell);
            core::LockHardwareInput(player.shell);
            return;
        }
    }
    player.reader.open = 0;
    for (Hwnd& app : player.desk.apps.appWindow) app = 0;
    if (player.shell.scriptNameTooLong)
        core::SetError(player, "Script name too long: %s...", player.shell.scriptName);
    else if (folder)
        core::SetError(player, "Can't open script: %s is a folder, not a script file", player.shell.scriptName);
    else
        core::SetError(player, "Can't open script: %s", player.shell.scriptName);
}

void TakeWayOut() {
    core::Player& player = core::ThePlayer;
    if (!player.shell.window || player.shell.wayOutTaken) return;
    player.shell.wayOutTaken = 1;
    player.settings.stepInterval = 1;
    if (player.panel.window) {
        // The panel's cancel is its Stop, which ends the run.
        SysPostMessage(player.panel.window, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    player.shell.state = STATE_FINISH;
    // Inside a step, its waits end on the new state and the step's end arms
    // the 1 ms tick; between steps, the tick may be far off (":=65000").
    if (StepRunning) return;
    SysKillTimer(player.shell.window, STEP_TIMER);
    core::ArmStepTimer(player, 1, SysClockMicros());
}

LResult PlayerWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    core::Player& player = core::ThePlayer;
    switch (message) {
        case WM_DESTROY:
            SysPostQuitMessage(player.shell.exitCode);
            return 0;
        case WM_PAINT:
            SysValidatePaint(window);
            return 0;
        case WM_TIMER:
            if (wParam == CONTINUE_TIMER && player.panel.window) {
                // The automatic continue: press Continue on the open panel.
                SysKillTimer(player.shell.window, CONTINUE_TIMER);
                SysPostMessage(player.panel.window, WM_COMMAND, 1, 0);
                return 0;
            }
            StepTick(player);
            return 0;
        default:
            return SysDefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace shell

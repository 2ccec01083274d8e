// The step scheduler: the player window's procedure turns each StepTimer
// tick into exactly one step, chosen by PlayerState, and then arms the timer
// again.  Nothing calls the scheduler; a step that wants something to happen
// next sets PlayerState and returns.
#include <cstdio>
#include <cstring>

#include "platform/winconst.h"
#include "panels/panels.h"
#include "script/script.h"
#include "shell/scheduler.h"
#include "core/core.h"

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
    for (const HeldKey& key : HeldKeys) {
        held = held || (state[key.virtualKey] & 0x80);
        state[key.virtualKey] &= 0x7F;
    }
    if (held) SysSetKeyboardState(state);
}

void StartRun() {
    SysShowWindow(PlayerWindow, SW_HIDE);

    SysPoint cursor{};
    SysGetCursorPos(&cursor);
    SavedCursorPos = {static_cast<std::int16_t>(cursor.x), static_cast<std::int16_t>(cursor.y)};
    SysGetClipCursor(&SavedCursorClip);

    OpenScript();

    // Park the cursor on the bottom-right pixel while the script plays,
    // once it is hidden: moved while it still showed, it would show there.
    PlayerCursorPos = {static_cast<std::int16_t>(SysGetDisplayCaps(HORZRES) - 1),
                       static_cast<std::int16_t>(SysGetDisplayCaps(VERTRES) - 1)};
    SysSetCursorPos(PlayerCursorPos.x, PlayerCursorPos.y);
}

void RunPanelStep() {
    const std::uint32_t delay = PanelSettings.continueDelay;
    if (delay != 0) SysSetTimer(PlayerWindow, CONTINUE_TIMER, delay);
    switch (PlayerState) {
        case STATE_TEXT_PANEL: RunTextPanel(); break;
        case STATE_MENU_PANEL: RunMenuPanel(); break;
        case STATE_FORM_PANEL: RunFormPanel(); break;
    }
    if (delay != 0) SysKillTimer(PlayerWindow, CONTINUE_TIMER);
}

void ShowError() {
    // The user must be able to answer the message.
    ShowPlayerCursor();
    UnlockInput();
    ExitCode = 1;
    // Also on the terminal, for a run that nobody watches, with the script
    // line the error came from (once a line has been read).
    SysWriteStdErr("korvel: ");
    if (PlayedLine > 0) {
        char where[SCRIPT_NAME_SIZE + 24];
        std::snprintf(where, sizeof where, "%s:%d: ", ScriptName, PlayedLine);
        SysWriteStdErr(where);
    }
    SysWriteStdErr(ErrorText);
    SysWriteStdErr("\n");
    // The focus at the failure, for a snapshot of that state: the box takes it next.
    if (const Hwnd focus = SysFocusNow()) TraceEvent("focus %llu", static_cast<unsigned long long>(focus));
    TraceEvent("error %s", ErrorText);
    SysMessageBox(PlayerWindow, ErrorText, nullptr, MB_OK | MB_ICONHAND);
    PanelSettings.stepInterval = 1;
    PlayerState = STATE_FINISH;
}

void FinishRun() {
    CloseScript();
    ReleaseHeldKeys();
    ShowPlayerCursor();
    UnlockInput();
    CloseRecordedApplications();
    // Whatever confined the cursor during the run (a panel, ":P0"), the
    // viewer gets the clip back as it was, and then the cursor.
    RestoreViewerClip();
    SysSetCursorPos(SavedCursorPos.x, SavedCursorPos.y);
    // Its WM_DESTROY posts the WM_QUIT that ends the message loop.  A launch
    // wait may still be on the stack below this tick: with PlayerWindow gone
    // it arms no timer any more.
    const Hwnd window = PlayerWindow;
    PlayerWindow = 0;
    SysDestroyWindow(window);
}

void StepTick() {
    StepStart = SysClockMicros();
    SysKillTimer(PlayerWindow, STEP_TIMER);
    // The viewer's way out outranks whatever the step before has set.
    if (WayOutTaken && PlayerState != STATE_FINISH) PlayerState = STATE_FINISH;
    const bool outer = StepRunning;
    StepRunning = true;
    Rhythm.typed = false;
    switch (PlayerState) {
        case STATE_START: StartRun(); break;
        case STATE_NEXT: ScriptStep(); break;
        case STATE_TEXT_PANEL:
        case STATE_MENU_PANEL:
        case STATE_FORM_PANEL: RunPanelStep(); break;
        case STATE_ERROR: ShowError(); break;
        case STATE_FINISH: FinishRun(); StepRunning = outer; return;
        default: break;
    }
    StepRunning = outer;
    ArmStepTimer(NextStepInterval());
}

}  // namespace

void OpenScript() {
    ScriptLine.readPos = 0;
    ScriptLine.remaining = 0;
    PlayedLine = 0;
    const bool folder = !ScriptNameTooLong && SysIsFolder(ScriptName);
    if (!ScriptNameTooLong && !folder && !IsDeviceName(ScriptName)) {
        ScriptFile = SysOpenFile(ScriptName, "rt");
        if (ScriptFile) {
            ScriptOpen = 1;
            StartScriptReading();
            TraceEvent("start %s", ScriptName);
            PlayerState = STATE_NEXT;
            HidePlayerCursor();
            LockHardwareInput();
            return;
        }
    }
    ScriptOpen = 0;
    for (Hwnd& app : AppStack.appWindow) app = 0;
    if (ScriptNameTooLong)
        SetError("Script name too long: %s...", ScriptName);
    else if (folder)
        SetError("Can't open script: %s is a folder, not a script file", ScriptName);
    else
        SetError("Can't open script: %s", ScriptName);
}

void TakeWayOut() {
    if (!PlayerWindow || WayOutTaken) return;
    WayOutTaken = 1;
    PanelSettings.stepInterval = 1;
    if (OpenPanel) {
        // The panel's cancel is its Stop, which ends the run.
        SysPostMessage(OpenPanel, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    PlayerState = STATE_FINISH;
    // Inside a step, its waits end on the new state and the step's end arms
    // the 1 ms tick; between steps, the tick may be far off (":=65000").
    if (StepRunning) return;
    SysKillTimer(PlayerWindow, STEP_TIMER);
    ArmStepTimer(1, SysClockMicros());
}

LResult PlayerWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_DESTROY:
            SysPostQuitMessage(ExitCode);
            return 0;
        case WM_PAINT:
            SysValidatePaint(window);
            return 0;
        case WM_TIMER:
            if (wParam == CONTINUE_TIMER && OpenPanel) {
                // The automatic continue: press Continue on the open panel.
                SysKillTimer(PlayerWindow, CONTINUE_TIMER);
                SysPostMessage(OpenPanel, WM_COMMAND, 1, 0);
                return 0;
            }
            StepTick();
            return 0;
        default:
            return SysDefWindowProc(window, message, wParam, lParam);
    }
}

// The step scheduler: the player window's procedure turns each StepTimer
// tick into exactly one step, chosen by PlayerState, and then arms the timer
// again.  Nothing calls the scheduler; a step that wants something to happen
// next sets PlayerState and returns.
#include "platform/winconst.h"
#include "shell/player.h"

namespace {

void StartRun() {
    SysShowWindow(PlayerWindow, SW_HIDE);

    SysPoint cursor{};
    SysGetCursorPos(&cursor);
    SavedCursorPos = {static_cast<std::int16_t>(cursor.x), static_cast<std::int16_t>(cursor.y)};

    // Park the cursor on the bottom-right pixel while the script plays.
    PlayerCursorPos = {static_cast<std::int16_t>(SysGetDisplayCaps(HORZRES) - 1),
                       static_cast<std::int16_t>(SysGetDisplayCaps(VERTRES) - 1)};
    SysSetCursorPos(PlayerCursorPos.x, PlayerCursorPos.y);

    OpenScript();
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
    // Also on the terminal, for a run that nobody watches.
    SysWriteStdErr("korvel: ");
    SysWriteStdErr(ErrorText);
    SysWriteStdErr("\n");
    TraceEvent("error %s", ErrorText);
    SysMessageBox(PlayerWindow, ErrorText, nullptr, MB_OK | MB_ICONHAND);
    PanelSettings.stepInterval = 1;
    PlayerState = STATE_FINISH;
}

void FinishRun() {
    CloseScript();
    ShowPlayerCursor();
    UnlockInput();
    CloseRecordedApplications();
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
    switch (PlayerState) {
        case STATE_START: StartRun(); break;
        case STATE_NEXT: ScriptStep(); break;
        case STATE_TEXT_PANEL:
        case STATE_MENU_PANEL:
        case STATE_FORM_PANEL: RunPanelStep(); break;
        case STATE_ERROR: ShowError(); break;
        case STATE_FINISH: FinishRun(); return;
        default: break;
    }
    ArmStepTimer(PanelSettings.stepInterval);
}

}  // namespace

void OpenScript() {
    ScriptLine.readPos = 0;
    ScriptLine.remaining = 0;
    if (!ScriptNameTooLong) {
        ScriptFile = std::fopen(ScriptName, "rt");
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
    else
        SetError("Can't open script: %s", ScriptName);
}

void ArmStepTimer(unsigned milliseconds, std::uint64_t fromMicros) {
    if (!PlayerWindow) return;  // the run has finished
    // One tick per setting, due the interval after the step began: a step
    // that waited longer than the interval is followed at once, and never
    // by more than one tick.
    if (SysSetPacedTimer(PlayerWindow, STEP_TIMER, milliseconds, fromMicros)) return;
    // Without the StepTimer the hidden player would wait for ever: report
    // it, and deliver the tick that shows the message by hand.
    if (PlayerState != STATE_ERROR && PlayerState != STATE_FINISH) SetError("Can't start the step timer");
    SysPostMessage(PlayerWindow, WM_TIMER, STEP_TIMER, 0);
}

LResult KORVELWNDPROC(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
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

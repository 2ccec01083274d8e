// Start-up: the hidden player window, the choice of the script, the first
// StepTimer, and the message loop that every step runs from.
#include <cstring>

#include "platform/winconst.h"
#include "resources/korvel.h"
#include "shell/scheduler.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace shell {

namespace {

const char kUsage[] =
    "Usage: korvel.exe [SCRIPT]\n"
    "\n"
    "Plays the script file SCRIPT against the programs on the desktop; "
    "without SCRIPT it plays script.txt in the current directory.  "
    "A name with blanks is written in double quotes.\n"
    "\n"
    "korvel.exe /record [--design WxH] OUT.txt PROGRAM [ARGS...] starts PROGRAM and "
    "records your keyboard and mouse into the script OUT.txt until you press Escape twice.\n"
    "\n"
    "korvel.exe /spy [--design WxH] shows the window under the cursor and the cursor's place "
    "as :S, :O and :M lines, and prints them on a click, until you press Escape twice.\n"
    "\n"
    "While the script plays, the mouse cursor is hidden and the keyboard and "
    "mouse are switched off.\n"
    "\n"
    "Exit code: 0 when the script ran to its end or was stopped, "
    "1 after an error message.";

// The first word of the command line, words being separated by blank, tab
// and newline; a word that begins with a double quote runs to the next
// one (or to the end), so that a name may hold blanks.  The word is looked
// for in the whole command line, so a long line cannot cut a script name
// short; a name too long for shell.scriptName is kept cut and reported when the
// script is opened.
void TakeScriptName(core::Player& player, const char* commandLine) {
    if (!commandLine) return;
    const char* separators = " \t\n";
    const char* word = commandLine + std::strspn(commandLine, separators);
    std::size_t length;
    if (*word == '"') {
        ++word;
        length = std::strcspn(word, "\"");
    } else {
        length = std::strcspn(word, separators);
    }
    if (length == 0) return;
    player.shell.scriptNameTooLong = length >= SCRIPT_NAME_SIZE;
    if (player.shell.scriptNameTooLong) length = SCRIPT_NAME_SIZE - 1;
    std::memcpy(player.shell.scriptName, word, length);
    player.shell.scriptName[length] = '\0';
}

// Shown when the player cannot even start playing; the run ends at once.
int FailStart(const char* message) {
    SysWriteStdErr("korvel: ");
    SysWriteStdErr(message);
    SysWriteStdErr("\n");
    SysMessageBox(0, message, nullptr, MB_OK | MB_ICONHAND);
    return 1;
}

}  // namespace

bool RegisterPlayerClass(core::Shell& shell, SysInstance) {
    SysLoadString(IDS_PRODUCT, shell.className, CLASS_NAME_SIZE);
    SysLoadString(IDS_CONTACT, shell.title, TITLE_SIZE);
    return SysRegisterClass(shell.className, CS_HREDRAW | CS_VREDRAW, PlayerWindowProc, IDI_PLAYER);
}

// "/?" or "--help" as the first word asks for the usage.
static bool AsksForHelp(const char* commandLine) {
    if (!commandLine) return false;
    const char* separators = " \t\n";
    const char* word = commandLine + std::strspn(commandLine, separators);
    const std::size_t length = std::strcspn(word, separators);
    return (length == 2 && std::strncmp(word, "/?", 2) == 0) || (length == 6 && std::strncmp(word, "--help", 6) == 0);
}

}  // namespace shell

// The program's entry, which platform/platform.h declares for both
// platforms' entry points, stands outside the shell's namespace.
int PlayerMain(SysInstance instance, const char* commandLine) {
    core::Player& player = core::ThePlayer;
    if (shell::AsksForHelp(commandLine)) {
        SysMessageBox(0, shell::kUsage, "Korvel", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (shell::AsksToRecordDemonstration(commandLine)) return shell::RecordDemonstration(commandLine);
    if (shell::AsksForPicker(commandLine)) return shell::RunPicker(commandLine);
    // Every process registers its own class: there is no previous instance
    // whose class could be shared.
    if (!shell::RegisterPlayerClass(player.shell, instance)) return 1;

    Hwnd window = SysCreateWindow(player.shell.className, player.shell.title, WS_OVERLAPPEDWINDOW_MAXIMIZE, 0, 0,
                                  SysGetSystemMetrics(SM_CXSCREEN), SysGetSystemMetrics(SM_CYSCREEN));
    if (!window) return shell::FailStart("Can't create the player window");

    player.shell.instance = instance;
    core::GiveStartingValues(player);
    SysLoadString(IDS_SCRIPT, player.shell.scriptName, SCRIPT_NAME_SIZE);
    shell::TakeScriptName(player, commandLine);

    SysShowWindow(window, SW_HIDE);
    SysUpdateWindow(window);

    player.shell.window = window;
    SysSetWayOut(shell::TakeWayOut);
    player.shell.lock.cursorHidden = 0;
    player.shell.lock.hookInstalled = 0;
    player.shell.lock.cursorClipOn = 0;
    player.shell.lock.inputLockAllowed = 1;
    player.shell.lock.cursorHideAllowed = 1;
    player.desk.mouseOptions = MO_SCREEN | MO_WINDOW;

    player.shell.screenSize.width = static_cast<std::int16_t>(SysGetDisplayCaps(HORZRES));
    player.shell.screenSize.height = static_cast<std::int16_t>(SysGetDisplayCaps(VERTRES));
    player.desk.designSize = player.shell.screenSize;

    player.desk.cursorPos = {0, 0};
    player.desk.apps.depth = 0;
    player.shell.state = STATE_START;
    player.shell.exitCode = 0;
    core::TraceOpen(player.shell);

    // Fine pacing while the script plays; given back when the loop ends.
    SysFinePacing(true);
    player.shell.stepStart = SysClockMicros();
    if (!SysSetPacedTimer(player.shell.window, STEP_TIMER, player.settings.stepInterval, player.shell.stepStart)) {
        SysFinePacing(false);
        SysDestroyWindow(player.shell.window);
        player.shell.window = 0;
        return shell::FailStart("Can't start the step timer");
    }

    SysMsg msg;
    int got;
    while ((got = SysGetMessage(&msg)) > 0) {
        SysTranslateMessage(&msg);
        SysDispatchMessage(&msg);
    }
    SysFinePacing(false);
    const int exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
    core::TraceEndEvent(player.shell, exitCode);
    core::TraceClose(player.shell);
    return exitCode;
}

// The top of the engine: start-up and the step scheduler (CMake target
// korvel_shell), in namespace shell.  They call the script engine and the panels; nothing in
// the engine calls them, but the platform hands the player window's
// messages to PlayerWindowProc.
#pragma once

#include <string>

#include "core/player.h"

namespace shell {

// shell/startup.cpp (PlayerMain, the program's entry, is declared in
// platform/platform.h, for the entry points of both platforms)
bool RegisterPlayerClass(core::Shell& shell, SysInstance instance);

// shell/demo_recorder.cpp: "korvel.exe /record [--design WxH] OUT.txt PROGRAM
// [ARGS...]" records the author's input into a script; 0 when written.
bool AsksToRecordDemonstration(const char* commandLine);
int RecordDemonstration(const char* commandLine);

// shell/picker.cpp: "korvel.exe /spy [--design WxH]", the coordinate picker;
// PickedMove is its text for one place: the ":S", ":O" and ":M" that move
// the player's cursor onto the sample's point, `between` each two.
bool AsksForPicker(const char* commandLine);
int RunPicker(const char* commandLine);
std::string PickedMove(const SysPointerSample& sample, int designWidth, int designHeight, const char* between);
// The picker's ":>" line for the control under the cursor; "" where there
// is none with a name (TargetName).
std::string PickedControl(const SysPointerSample& sample);
// What a position outside the window's client area means for its ":M"
// line; "" inside it or over no window.
std::string OutsideClientArea(const SysPointerSample& sample);

// shell/scheduler.cpp
LResult PlayerWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam);
void OpenScript(core::Player& player);
// The viewer's way out (Escape twice within a second, while the input is
// locked or a panel is open): ends the run as a panel's Stop does.
void TakeWayOut();

}  // namespace shell

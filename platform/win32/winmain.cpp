// The entry point of korvel.exe.  The previous-instance handle is always 0
// on Win32 and the show command is not used: the player window stays hidden.
#include <windows.h>

#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return PlayerMain(reinterpret_cast<SysInstance>(instance), commandLine);
}

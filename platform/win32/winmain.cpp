// The entry point of korvel.exe.  The previous-instance handle is always 0
// on Win32 and the show command is not used: the player window stays hidden.
// The command line is taken in wide characters and handed on in UTF-8, so
// that a script name outside the system's code page reaches the player
// whole (the ANSI command line would hold "?" for each such character).
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    const std::string utf8 = Utf8FromWide(commandLine);
    return PlayerMain(reinterpret_cast<SysInstance>(instance), utf8.c_str());
}

// Resources and the system: strings, measures, the current directory, the standard streams.
#include "platform/win32/win32_internal.h"

#include <string>

#include "platform/win32/wide.h"

int SysLoadString(int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return LoadStringA(Module(), static_cast<UINT>(id), buffer, size);
}

int SysGetSystemMetrics(int index) { return GetSystemMetrics(index); }

int SysGetDisplayCaps(int index) {
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return value;
}

// The player's change of directory changes the current directory of the
// drive the path names, not the current drive.  Win32 has one current
// directory and keeps the other drives' in the "=X:" environment variables,
// which drive-relative names ("D:notes.txt") use.
bool SysChangeDirectory(const char* path) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    wchar_t current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    const bool otherDrive = length >= 2 && length < MAX_PATH && current[1] == L':' && path[0] != '\0' &&
                            path[1] == ':' && upper(path[0]) != upper(static_cast<char>(current[0]));
    if (!SetCurrentDirectoryW(WideText(path).c_str())) return false;
    if (!otherDrive) return true;
    wchar_t entered[MAX_PATH];
    if (GetCurrentDirectoryW(MAX_PATH, entered) < MAX_PATH) {
        const char name[] = {'=', upper(path[0]), ':', '\0'};
        SetEnvironmentVariableW(WideText(name).c_str(), entered);
    }
    SetCurrentDirectoryW(current);
    return true;
}

namespace {
void WriteStd(DWORD which, const char* text) {
    HANDLE stream = GetStdHandle(which);
    if (!stream || stream == INVALID_HANDLE_VALUE || !text) return;
    DWORD written = 0;
    DWORD mode = 0;
    const std::wstring wide = WideText(text);
    if (GetConsoleMode(stream, &mode)) {
        WriteConsoleW(stream, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // A pipe or a file (a terminal under Wine is one) gets UTF-8.
    const std::string utf8 = Utf8FromWide(wide.c_str());
    WriteFile(stream, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}
}  // namespace

void SysWriteStdErr(const char* text) { WriteStd(STD_ERROR_HANDLE, text); }

void SysWriteStdOut(const char* text) { WriteStd(STD_OUTPUT_HANDLE, text); }

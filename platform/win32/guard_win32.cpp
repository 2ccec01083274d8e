// The player's client of its guard, kvguard.exe, which cleans up after a killed player.
#include "platform/win32/win32_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// kvguard.exe, beside korvel.exe, waits for the player's process to end.  The
// player keeps a GuardRecord of what it holds on the desktop (the input it
// shares, the keys it set down there, its change to the cursor display
// count, the clip) in memory shared with the guard; at its own end it marks
// the record ended.  A player that is killed cannot clean up: the guard
// then releases what the record names.  Started once, at the first thing
// worth guarding; without kvguard.exe the player plays unguarded.

namespace {

GuardRecord g_unguarded;  // written to when there is no guard
bool g_guardStarted;

void MarkGuardEnded() { g_record->ended = 1; }

}  // namespace

GuardRecord* g_record = &g_unguarded;

void StartGuard() {
    if (g_guardStarted) return;
    g_guardStarted = true;
    // Where the cursor was before the run parked it, for a way out that
    // ends the process from the input thread (also without a guard).
    g_unguarded.cursorBeforeKnown = GetCursorPos(&g_unguarded.cursorBefore) ? 1 : 0;
    // Wide, so that a folder with any characters in its name holds it.
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4) return;
    wchar_t* name = std::wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    if (static_cast<std::size_t>(name - path) + sizeof "kvguard.exe" > MAX_PATH * 4) return;
    std::wcscpy(name, L"kvguard.exe");

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, sizeof(GuardRecord),
                                        nullptr);
    if (!mapping) return;
    auto* record = static_cast<GuardRecord*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(GuardRecord)));
    HANDLE self = nullptr;
    if (!record || !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        if (record) UnmapViewOfFile(record);
        CloseHandle(mapping);
        return;
    }
    // What the run found when it began (nothing is guarded before the
    // script's first step): the window in front and the viewer's clip.
    g_unguarded.front = reinterpret_cast<UINT_PTR>(GetForegroundWindow());
    GetClipCursor(&g_unguarded.clipBefore);
    std::memcpy(const_cast<GuardRecord*>(record), const_cast<const GuardRecord*>(&g_unguarded), sizeof *record);

    wchar_t commandLine[MAX_PATH * 4 + 64];
    std::swprintf(commandLine, MAX_PATH * 4 + 64, L"\"%ls\" %llx %llx", path,
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(self)),
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(mapping)));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION guard{};
    const bool started = CreateProcessW(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &guard);
    // The guard holds its own copies now; ours would only be inherited again.
    CloseHandle(self);
    CloseHandle(mapping);
    if (!started) {
        UnmapViewOfFile(record);
        return;
    }
    CloseHandle(guard.hThread);
    CloseHandle(guard.hProcess);
    g_record = record;
    std::atexit(MarkGuardEnded);  // a normal end: the run has released everything itself
}

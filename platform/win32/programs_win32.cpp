// Other programs: launching one, finding its windows, and whether a program still answers.
#include "platform/win32/win32_internal.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Calls that act on another thread's window (showing, activating, focusing
// it) wait for that thread.  Before one, the player makes one round trip
// with a bound: a program that does not answer within it is left alone.
constexpr UINT kHungWaitMs = 2000;

bool Responds(HWND window) {
    if (!window || !IsWindow(window) || GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        return true;
    DWORD_PTR result;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kHungWaitMs, &result) != 0;
}

// WinExec's wait for the new program's first input idle, without
// WaitForInputIdle, which under Wine keeps one handle of the caller's for
// every call: until the program shows a top-level window that answers a
// message (it has come to read its messages, its window shown and active),
// until it ends (a launcher that ends having started another program: until
// that one shows its window), or 5 s at most.  Sent messages, the low-level hooks' calls
// among them, are handled meanwhile, so the input lock and the way out keep
// working.
constexpr DWORD kLaunchIdleMs = 5000;

// The programs a launched program started (and those they started), from
// the system's list of processes, which keeps a parent's id after the
// parent has ended: a launcher's program, once the launcher is gone.
static std::vector<DWORD> ProgramsStartedBy(DWORD launcher) {
    std::vector<DWORD> started;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return started;
    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && entries.size() < 4096; more = Process32NextW(snapshot, &entry))
        entries.push_back(entry);
    CloseHandle(snapshot);
    std::vector<DWORD> parents{launcher};
    // A few generations at most; a circle of reused ids ends there too.
    for (int generation = 0; generation < 4 && !parents.empty(); ++generation) {
        std::vector<DWORD> children;
        for (const PROCESSENTRY32W& e : entries)
            if (e.th32ProcessID != launcher && e.th32ProcessID != GetCurrentProcessId() &&
                std::find(parents.begin(), parents.end(), e.th32ParentProcessID) != parents.end() &&
                std::find(started.begin(), started.end(), e.th32ProcessID) == started.end())
                children.push_back(e.th32ProcessID);
        started.insert(started.end(), children.begin(), children.end());
        parents = children;
    }
    return started;
}

struct OwnedWindow {
    const std::vector<DWORD>* processes;
    HWND found;
};

static BOOL CALLBACK FindShownWindowOf(HWND window, LPARAM lParam) {
    auto* owned = reinterpret_cast<OwnedWindow*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (!IsWindowVisible(window) ||
        std::find(owned->processes->begin(), owned->processes->end(), process) == owned->processes->end())
        return TRUE;
    owned->found = window;
    return FALSE;
}

static HWND ShownWindowOf(const std::vector<DWORD>& processes) {
    OwnedWindow owned{&processes, nullptr};
    if (!processes.empty()) EnumWindows(FindShownWindowOf, reinterpret_cast<LPARAM>(&owned));
    return owned.found;
}

// The process the last launch started, for the check of whose window came,
// and its handle, kept until the next launch (one at most), which tells
// whether it has ended.
DWORD LastLaunchedProcess = 0;
static HANDLE LastLaunchedHandle = nullptr;

static bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// A launcher hands on: once it has ended, the wait follows the programs it
// started, until one shows a window or none is left.
static void AwaitInputIdle(HANDLE process, DWORD processId) {
    const DWORD start = GetTickCount();
    const std::vector<DWORD> launched{processId};
    while (GetTickCount() - start < kLaunchIdleMs) {
        const bool ended = Ended(process);
        const std::vector<DWORD> started = ended ? ProgramsStartedBy(processId) : std::vector<DWORD>{};
        if (ended && started.empty()) return;
        if (const HWND found = ShownWindowOf(ended ? started : launched)) {
            Responds(found);
            return;
        }
        MsgWaitForMultipleObjects(ended ? 0 : 1, &process, FALSE, 10, QS_SENDMESSAGE);
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// WinExec with its results and its wait, in a way that frees what it takes:
// a demonstration that loops for days must not grow.  The thread's handle
// is closed at once, the process's at the next launch.
unsigned SysWinExec(const char* commandLine, int showCommand) {
    // The launch waits for the new program's window to become active.
    AllowSetForegroundWindow(ASFW_ANY);
    std::wstring line = WideText(commandLine);  // CreateProcess may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    const DWORD error = started ? 0 : GetLastError();
    if (!started) {
        // WinExec's answers: 0 out of resources, else an error code of 32 or less.
        if (error == ERROR_BAD_EXE_FORMAT) return ERROR_BAD_FORMAT;
        return error <= 32 ? error : 0;
    }
    CloseHandle(process.hThread);
    if (LastLaunchedHandle) CloseHandle(LastLaunchedHandle);
    LastLaunchedHandle = process.hProcess;
    LastLaunchedProcess = process.dwProcessId;
    AwaitInputIdle(process.hProcess, process.dwProcessId);
    return 33;
}

bool SysLaunchHandedOn() {
    if (!LastLaunchedHandle || !Ended(LastLaunchedHandle)) return false;
    // Asked in a loop while the launch waits: the list of processes is
    // read again every few milliseconds only.
    static DWORD askedAt = 0;
    static bool handedOn = false;
    static DWORD askedFor = 0;
    const DWORD now = GetTickCount();
    if (askedFor != LastLaunchedProcess || now - askedAt >= 20) {
        const std::vector<DWORD> started = ProgramsStartedBy(LastLaunchedProcess);
        handedOn = !started.empty() && !ShownWindowOf(started);
        askedAt = now;
        askedFor = LastLaunchedProcess;
    }
    return handedOn;
}

Hwnd SysFindWindow(const char* title) {
    const std::wstring wide = WideText(title);
    return W(FindWindowW(nullptr, title ? wide.c_str() : nullptr));
}
bool SysWindowResponds(Hwnd window) { return Responds(H(window)); }
Hwnd SysGetParent(Hwnd window) { return W(GetParent(H(window))); }

// The window's process is the one the last launch started or descends from
// it: a launcher's program (write.exe starts wordpad.exe) or the console host
// that a console program's window belongs to (started by that program, under
// Wine and on Windows alike).  Ancestors are followed through the system's
// list of processes, which keeps a parent's id after the parent has ended.
bool SysWindowOfLastLaunch(Hwnd window) {
    DWORD process = 0;
    if (!LastLaunchedProcess || !window || !GetWindowThreadProcessId(H(window), &process) || !process) return false;
    if (process == LastLaunchedProcess) return true;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    struct Link {
        DWORD child, parent;
    };
    Link links[4096];
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && count < 4096; more = Process32NextW(snapshot, &entry))
        links[count++] = {entry.th32ProcessID, entry.th32ParentProcessID};
    CloseHandle(snapshot);
    // A few generations at most; a circle of reused ids ends there too.
    for (int generation = 0; generation < 8; ++generation) {
        DWORD parent = 0;
        for (int i = 0; i < count; ++i)
            if (links[i].child == process) parent = links[i].parent;
        if (!parent || parent == process || parent == GetCurrentProcessId()) return false;
        if (parent == LastLaunchedProcess) return true;
        process = parent;
    }
    return false;
}

int SysGetWindowTitle(Hwnd window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    wchar_t title[512];
    // A hung program's window answers from the title the system keeps.
    if (InternalGetWindowText(H(window), title, 512) <= 0) return 0;
    // Converted whole, then cut between two characters to the size given.
    char whole[4 * 512];
    const int length = WideCharToMultiByte(TextCodePage(), 0, title, -1, whole, sizeof whole, nullptr, nullptr);
    if (length <= 0) return 0;
    int fits = std::min(length - 1, size - 1);
    if (TextCodePage() == CP_UTF8 && fits < length - 1)
        while (fits > 0 && (static_cast<unsigned char>(whole[fits]) & 0xC0) == 0x80) --fits;
    std::memcpy(buffer, whole, static_cast<std::size_t>(fits));
    buffer[fits] = '\0';
    return fits;
}

int SysGetWindowModuleFileName(Hwnd window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    DWORD process = 0;
    if (!window || !GetWindowThreadProcessId(H(window), &process) || !process) return 0;
    // Read wide and given in the script's encoding, so that a path with
    // characters beyond ASCII compares with the script's command line.
    wchar_t name[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    bool found = false;
    if (process == GetCurrentProcessId()) {
        length = GetModuleFileNameW(nullptr, name, MAX_PATH * 4);
        found = length > 0 && length < MAX_PATH * 4;
    } else if (HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)) {
        found = QueryFullProcessImageNameW(handle, 0, name, &length);
        CloseHandle(handle);
    }
    if (!found) return 0;
    name[length] = L'\0';
    return CopyText(EngineText(name), buffer, size);
}

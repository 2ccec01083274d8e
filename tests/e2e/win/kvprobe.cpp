// kvprobe: a plain top-level window that writes down every keyboard and
// mouse message its message loop retrieves, so that the end-to-end tests can
// compare what arrived with what the player should have posted.
//
//   kvprobe.exe [--late MS] [--hang MS [--for MS]] [LOGFILE [TITLE...]]
//                                   defaults: kvprobe.log, "Korvel Probe"
//
// With --late, the probe waits MS milliseconds before it makes its window,
// as a program that is slow to start does.
//
// With --hang, the probe stops handling messages MS milliseconds after its
// window is up, for two minutes or the time given with --for (log comment
// "hang"), as a program that has hung does; then it goes on ("unhang").
//
// Log lines (flushed one by one, the file can be read while the probe runs):
//   # comment lines: ready, focus changes, destroy
//   MSG WPARAM LPARAM TICK QPC_US MSGTIME MODS
// MSG, WPARAM and LPARAM are the low 32 bits in hex; TICK is GetTickCount at
// retrieval, QPC_US the performance counter in microseconds at retrieval,
// MSGTIME the message's own time stamp, and MODS the modifiers that this
// thread's key state holds at retrieval (hex: 1 Shift, 2 Control, 4 Alt),
// which is what TranslateMessage would go by.
//
// The loop never calls TranslateMessage: the log holds exactly what arrived,
// with no WM_CHAR made up from key-downs.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;
LARGE_INTEGER qpcFrequency;
unsigned long messageCount = 0;
wchar_t lastLine[128] = L"";
constexpr UINT_PTR kHangTimer = 7;
DWORD hangMs = 120000;

void writeLog(const char* text, int length)
{
    if (logFile == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(logFile, text, static_cast<DWORD>(length), &written, nullptr);
}

void logComment(const char* text)
{
    char line[600];
    int n = std::snprintf(line, sizeof line, "# %s\n", text);
    if (n > 0)
        writeLog(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
}

unsigned long long qpcMicroseconds()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned long long q = static_cast<unsigned long long>(now.QuadPart);
    unsigned long long f = static_cast<unsigned long long>(qpcFrequency.QuadPart);
    return q / f * 1000000ULL + q % f * 1000000ULL / f;
}

bool isInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

void logMessage(const MSG& msg)
{
    unsigned mods = ((GetKeyState(VK_SHIFT) & 0x8000) ? 1u : 0u) |
                    ((GetKeyState(VK_CONTROL) & 0x8000) ? 2u : 0u) |
                    ((GetKeyState(VK_MENU) & 0x8000) ? 4u : 0u);
    char line[160];
    int n = std::snprintf(line, sizeof line, "%04X %08X %08X %lu %llu %lu %X\n",
                          msg.message & 0xFFFFFFFFu,
                          static_cast<unsigned>(msg.wParam & 0xFFFFFFFFu),
                          static_cast<unsigned>(static_cast<unsigned long long>(msg.lParam) & 0xFFFFFFFFu),
                          static_cast<unsigned long>(GetTickCount()), qpcMicroseconds(),
                          static_cast<unsigned long>(msg.time), mods);
    writeLog(line, n);
    ++messageCount;
    swprintf(lastLine, 128, L"%lu messages, last %04X %08X %08X", messageCount, msg.message,
             static_cast<unsigned>(msg.wParam & 0xFFFFFFFFu),
             static_cast<unsigned>(static_cast<unsigned long long>(msg.lParam) & 0xFFFFFFFFu));
}

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
        // Swallowed here: the default handling of Alt and F10 would start
        // menu mode, whose own loop would then take the messages instead.
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    case WM_SETFOCUS:
        logComment("setfocus");
        return 0;
    case WM_KILLFOCUS: {
        // Stamped: a panel of the player taking the focus is timed by it.
        char text[64];
        std::snprintf(text, sizeof text, "killfocus %llu", qpcMicroseconds());
        logComment(text);
        return 0;
    }
    case WM_ACTIVATE: {
        char text[64];
        std::snprintf(text, sizeof text, "activate %u", static_cast<unsigned>(LOWORD(wParam)));
        logComment(text);
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(window);  // the frame itself takes the keys, no child
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT area;
        GetClientRect(window, &area);
        DrawTextW(dc, lastLine, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kHangTimer) {
            KillTimer(window, kHangTimer);
            logComment("hang");
            Sleep(hangMs);
            logComment("unhang");
        }
        return 0;
    case WM_DESTROY:
        // Also reached by a posted WM_DESTROY (the player closes programs so).
        logComment("destroy");
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr int kLabelId = 77;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    QueryPerformanceFrequency(&qpcFrequency);

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring logName = L"kvprobe.log";
    std::wstring title = L"Korvel Probe";
    int first = 1;
    UINT hangAfter = 0;
    DWORD slowMs = 0;  // --slow MS: a slow target, busy for MS after every input message
    // --label TEXT: a static control of that text in the client area, a
    // control to find by name that lets the mouse through to the probe.
    std::wstring label;
    if (argv && argc > 2 && std::wstring(argv[1]) == L"--label") {
        label = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argv && argc > 2 && std::wstring(argv[1]) == L"--late") {
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        argv += 2;
        argc -= 2;
    }
    if (argv && argc > 2 && std::wstring(argv[1]) == L"--hang") {
        hangAfter = static_cast<UINT>(_wtoi(argv[2]));
        first = 3;
        if (argc > 4 && std::wstring(argv[3]) == L"--for") {
            hangMs = static_cast<DWORD>(_wtoi(argv[4]));
            first = 5;
        }
    } else if (argv && argc > 2 && std::wstring(argv[1]) == L"--slow") {
        slowMs = static_cast<DWORD>(_wtoi(argv[2]));
        first = 3;
    }
    if (argv && argc > first)
        logName = argv[first];
    if (argv && argc > first + 1) {
        title = argv[first + 1];
        for (int i = first + 2; i < argc; ++i)
            title += std::wstring(L" ") + argv[i];
    }

    logFile = CreateFileW(logName.c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (logFile == INVALID_HANDLE_VALUE)
        return 2;
    const char fields[] = "# fields: message wParam lParam tick qpc_us msgtime mods\n";
    writeLog(fields, sizeof fields - 1);

    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = probeProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"KorvelProbe";
    if (!RegisterClassW(&wc))
        return 3;

    HWND window = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  120, 100, 480, 320, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 4;
    if (!label.empty())
        CreateWindowExW(0, L"Static", label.c_str(), WS_CHILD | WS_VISIBLE, 200, 100, 80, 24, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), instance, nullptr);
    // The launcher's show value, so that a script's ":(kvprobe.exe|1" shows.
    ShowWindow(window, show);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);

    char ready[400];
    char titleUtf8[300];
    WideCharToMultiByte(CP_UTF8, 0, title.c_str(), -1, titleUtf8, sizeof titleUtf8, nullptr, nullptr);
    std::snprintf(ready, sizeof ready, "ready hwnd=%llx title=%s",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), titleUtf8);
    logComment(ready);
    if (hangAfter)
        SetTimer(window, kHangTimer, hangAfter, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (isInputMessage(msg.message)) {
            logMessage(msg);
            if (slowMs) Sleep(slowMs);
        }
        DispatchMessageW(&msg);
    }
    logComment("exit");
    CloseHandle(logFile);
    return 0;
}

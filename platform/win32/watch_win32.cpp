// The loop that the recorder and the picker share: kvhook.dll's watch of the
// user's input delivered to a message-only window until the watch is done.
#include "platform/win32/watch_win32.h"

bool RunInputWatch(WNDPROC proc, const wchar_t* className, UINT_PTR timerId, UINT everyMs, const bool* done,
                   void (*start)(HWND window, void* context), void* context) {
    HMODULE library = GetModuleHandleA("kvhook.dll");
    if (!library) library = LoadLibraryA("kvhook.dll");
    auto watch = library ? reinterpret_cast<BOOL(WINAPI*)(HWND)>(reinterpret_cast<void*>(GetProcAddress(library, "WatchInput")))
                         : nullptr;
    auto unwatch = library ? reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(library, "UnwatchInput")))
                           : nullptr;
    if (!watch || !unwatch) return false;
    WNDCLASSW cls{};
    cls.lpfnWndProc = proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = className;
    RegisterClassW(&cls);
    HWND window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    if (!window) return false;
    if (!watch(window)) {
        DestroyWindow(window);
        return false;
    }
    start(window, context);
    SetTimer(window, timerId, everyMs, nullptr);
    MSG msg;
    while (!*done && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    unwatch();
    KillTimer(window, timerId);
    DestroyWindow(window);
    return true;
}

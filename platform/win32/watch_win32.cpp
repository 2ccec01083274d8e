// The loop that the recorder and the picker share: the user's input watched
// (nothing swallowed) and delivered to a message-only window.
#include "platform/win32/watch_win32.h"

#include <cstring>

#include "platform/win32/kvhook/kvhook.h"
#include "platform/win32/win32_internal.h"

namespace {

// The watcher's own procedure while the input comes as raw input: one watch
// runs at a time, on one thread.
WNDPROC g_rawTarget;

// Only the releases of Shift, Control, Alt and Escape are handed on, as the
// hook does: the watchers follow their state and nothing else of a release.
bool IsFollowed(unsigned vk) {
    switch (vk) {
        case VK_ESCAPE:
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
        case VK_MENU: case VK_LMENU: case VK_RMENU: return true;
        default: return false;
    }
}

LPARAM PackPoint(POINT at) {
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(at.y)) << 16) | static_cast<WORD>(at.x));
}

// A keyboard report: the virtual key (0xFF stands for a part of a longer
// scan sequence, which makes no key of its own).
void RawKey(HWND window, const RAWKEYBOARD& key) {
    const unsigned vk = key.VKey;
    if (vk == 0 || vk >= 0xFF) return;
    const bool up = (key.Flags & RI_KEY_BREAK) != 0;
    if (up && !IsFollowed(vk)) return;
    g_rawTarget(window, KVWATCH_KEY, vk, up ? static_cast<LPARAM>(0x80000000u) : 0);
}

// A mouse report: its button changes, each handed on with the cursor where
// it was when the report was queued (raw motion is relative, and the report
// has no screen point; asking for the cursor would also open a connection to
// the display on this thread, which under Wine is then polled at every wait).
void RawMouse(HWND window, const RAWMOUSE& mouse) {
    static constexpr struct {
        USHORT flag;
        UINT message;
    } BUTTONS[] = {
        {RI_MOUSE_LEFT_BUTTON_DOWN, WM_LBUTTONDOWN},   {RI_MOUSE_LEFT_BUTTON_UP, WM_LBUTTONUP},
        {RI_MOUSE_RIGHT_BUTTON_DOWN, WM_RBUTTONDOWN},  {RI_MOUSE_RIGHT_BUTTON_UP, WM_RBUTTONUP},
        {RI_MOUSE_MIDDLE_BUTTON_DOWN, WM_MBUTTONDOWN}, {RI_MOUSE_MIDDLE_BUTTON_UP, WM_MBUTTONUP},
    };
    const USHORT flags = mouse.usButtonFlags;
    if (!(flags & (RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_DOWN |
                   RI_MOUSE_RIGHT_BUTTON_UP | RI_MOUSE_MIDDLE_BUTTON_DOWN | RI_MOUSE_MIDDLE_BUTTON_UP)))
        return;  // a move or the wheel: asks nothing of the server
    const DWORD queuedAt = GetMessagePos();
    const POINT at{static_cast<short>(LOWORD(queuedAt)), static_cast<short>(HIWORD(queuedAt))};
    for (const auto& b : BUTTONS)
        if (flags & b.flag) g_rawTarget(window, KVWATCH_BUTTON, b.message, PackPoint(at));
}

LRESULT CALLBACK RawWatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT && g_rawTarget) {
        RAWINPUT raw;
        UINT size = sizeof raw;
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) !=
            static_cast<UINT>(-1)) {
            if (raw.header.dwType == RIM_TYPEKEYBOARD) RawKey(window, raw.data.keyboard);
            else if (raw.header.dwType == RIM_TYPEMOUSE) RawMouse(window, raw.data.mouse);
        }
        return DefWindowProcW(window, message, wParam, lParam);  // frees the report
    }
    if (g_rawTarget) return g_rawTarget(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

bool WatchRaw(HWND window, bool on) {
    RAWINPUTDEVICE devices[2] = {
        {0x01, 0x06, on ? static_cast<DWORD>(RIDEV_INPUTSINK) : static_cast<DWORD>(RIDEV_REMOVE), on ? window : nullptr},
        {0x01, 0x02, on ? static_cast<DWORD>(RIDEV_INPUTSINK) : static_cast<DWORD>(RIDEV_REMOVE), on ? window : nullptr},
    };
    return RegisterRawInputDevices(devices, 2, sizeof devices[0]) != FALSE;
}

}  // namespace

bool InputWayFromEnvironment(InputWay* way) {
    char value[16];
    const DWORD n = GetEnvironmentVariableA("KORVEL_INPUT_WATCH", value, sizeof value);
    if (n == 0) {
        *way = InputWay::Raw;
        return true;
    }
    if (n < sizeof value && std::strcmp(value, "hook") == 0) {
        *way = InputWay::Hook;
        return true;
    }
    if (n < sizeof value && std::strcmp(value, "raw") == 0) {
        *way = InputWay::Raw;
        return true;
    }
    return false;
}

bool RunInputWatch(InputWay way, WNDPROC proc, const wchar_t* className, UINT_PTR timerId, UINT everyMs,
                   const bool* done, void (*start)(HWND window, void* context), void* context) {
    BOOL(WINAPI * watch)(HWND) = nullptr;
    BOOL(WINAPI * unwatch)() = nullptr;
    if (way == InputWay::Hook) {
        HMODULE library = GetModuleHandleA("kvhook.dll");
        if (!library) library = LoadLibraryA("kvhook.dll");
        if (library) {
            watch = reinterpret_cast<BOOL(WINAPI*)(HWND)>(reinterpret_cast<void*>(GetProcAddress(library, "WatchInput")));
            unwatch = reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(library, "UnwatchInput")));
        }
        if (!watch || !unwatch) return false;
    }
    WNDCLASSW cls{};
    cls.lpfnWndProc = way == InputWay::Raw ? RawWatchProc : proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = className;
    RegisterClassW(&cls);
    if (way == InputWay::Raw) g_rawTarget = proc;
    HWND window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    const bool watching = window && (way == InputWay::Raw ? WatchRaw(window, true) : watch(window) != FALSE);
    if (!watching) {
        if (window) DestroyWindow(window);
        if (way == InputWay::Hook && unwatch) unwatch();
        g_rawTarget = nullptr;
        return false;
    }
    // A program in front that stops would hold the keys back, the two
    // Escapes that end the watch among them: the input thread reads them then.
    KeepKeysReadable(true);
    start(window, context);
    SetTimer(window, timerId, everyMs, nullptr);
    MSG msg;
    while (!*done && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (way == InputWay::Raw) WatchRaw(window, false);
    else unwatch();
    KeepKeysReadable(false);
    KillTimer(window, timerId);
    DestroyWindow(window);
    g_rawTarget = nullptr;
    return true;
}

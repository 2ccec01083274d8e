// What the engine's hit test of a click asks of the desktop: the capture,
// a window's own hit-test answer, the z order and the owning threads.
#include "platform/win32/win32_internal.h"

namespace {

// A program that handles its messages answers a hit test at once; one that
// does not is not waited for longer than this.
constexpr UINT kHitTestWaitMs = 200;

}  // namespace

namespace {

Hwnd CaptureOf(DWORD thread, bool* menuMode) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info)) return 0;
    *menuMode = (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)) != 0;
    if (info.hwndCapture) return W(info.hwndCapture);
    return *menuMode ? W(info.hwndMenuOwner) : 0;
}

}  // namespace

Hwnd SysGetCapture(Hwnd last, bool* menuMode) {
    *menuMode = false;
    if (const Hwnd capture = CaptureOf(0, menuMode)) return capture;  // 0: the foreground thread
    const DWORD thread = last ? GetWindowThreadProcessId(H(last), nullptr) : 0;
    if (!thread || thread == GetWindowThreadProcessId(GetForegroundWindow(), nullptr)) return 0;
    return CaptureOf(thread, menuMode);
}

int SysHitTest(Hwnd window, SysPoint screen) {
    DWORD_PTR code = HTCLIENT;
    const LPARAM at = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    if (!SendMessageTimeoutW(H(window), WM_NCHITTEST, 0, at, SMTO_ABORTIFHUNG, kHitTestWaitMs, &code))
        return HTCLIENT;
    return static_cast<int>(static_cast<LRESULT>(code));
}

Hwnd SysTopChild(Hwnd parent) { return W(GetWindow(parent ? H(parent) : GetDesktopWindow(), GW_CHILD)); }

Hwnd SysNextSibling(Hwnd window) { return W(GetWindow(H(window), GW_HWNDNEXT)); }

Hwnd SysParentWindow(Hwnd window) {
    const HWND parent = GetAncestor(H(window), GA_PARENT);
    return parent == GetDesktopWindow() ? 0 : W(parent);
}

unsigned SysWindowThread(Hwnd window) { return GetWindowThreadProcessId(H(window), nullptr); }

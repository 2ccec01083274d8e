// Windows and their classes, the player's messages and posts, and where windows lie.
#include "platform/win32/win32_internal.h"

#include <string>

// Win32 has no previous instance: every process registers its own class.

namespace {

// ---- window procedures ------------------------------------------------------
// Each registered class gets a trampoline of its own that forwards to the
// engine's procedure, so no lookup is needed per message and no class or
// window extra bytes are used.
constexpr int kClassSlots = 8;
SysWndProc g_classProcs[kClassSlots];

template <int N>
LRESULT CALLBACK Trampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPacedTick && g_pacedReady) {
        if (!TakePacedTick(window, wParam, lParam)) return 0;  // killed or set again since
        message = WM_TIMER;
        lParam = 0;
    }
    return g_classProcs[N](W(window), message, wParam, lParam);
}

constexpr WNDPROC kTrampolines[kClassSlots] = {Trampoline<0>, Trampoline<1>, Trampoline<2>,
                                               Trampoline<3>, Trampoline<4>, Trampoline<5>,
                                               Trampoline<6>, Trampoline<7>};

// ---- messages ------------------------------------------------------------------
void ToSys(const MSG& from, SysMsg* to) {
    to->hwnd = W(from.hwnd);
    to->message = from.message;
    to->wParam = from.wParam;
    to->lParam = from.lParam;
}

MSG FromSys(const SysMsg* from) {
    MSG msg{};
    msg.hwnd = H(from->hwnd);
    msg.message = from->message;
    msg.wParam = from->wParam;
    msg.lParam = from->lParam;
    msg.time = static_cast<DWORD>(GetMessageTime());
    const DWORD pos = GetMessagePos();
    msg.pt.x = static_cast<short>(LOWORD(pos));
    msg.pt.y = static_cast<short>(HIWORD(pos));
    return msg;
}

}  // namespace

bool SysRegisterClass(const char* className, unsigned classStyle, SysWndProc proc, int iconId) {
    int slot = 0;
    while (slot < kClassSlots && g_classProcs[slot] && g_classProcs[slot] != proc) ++slot;
    if (slot == kClassSlots || !proc) return false;
    const bool fresh = !g_classProcs[slot];
    g_classProcs[slot] = proc;

    // A wide class: its windows get their messages wide, as the wide
    // default procedure (SysDefWindowProc) reads them.
    const std::wstring wideClass = WideText(className);
    WNDCLASSW wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = kTrampolines[slot];
    wc.hInstance = Module();
    wc.hIcon = LoadIconW(Module(), MAKEINTRESOURCEW(iconId));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = wideClass.c_str();
    if (RegisterClassW(&wc)) return true;
    if (fresh) g_classProcs[slot] = nullptr;
    return false;
}

Hwnd SysCreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y,
                     int width, int height) {
    const std::wstring wideClass = WideText(className), wideTitle = WideText(title);
    return W(CreateWindowExW(0, wideClass.c_str(), title ? wideTitle.c_str() : nullptr, style, x, y, width,
                             height, nullptr, nullptr, Module(), nullptr));
}

bool SysDestroyWindow(Hwnd window) {
    KillPaced(H(window), 0, true);
    return DestroyWindow(H(window));
}
bool SysShowWindow(Hwnd window, int showCommand) {
    if (!Responds(H(window))) return false;
    return ShowWindow(H(window), showCommand);
}
void SysUpdateWindow(Hwnd window) { UpdateWindow(H(window)); }
bool SysIsWindow(Hwnd window) { return window && IsWindow(H(window)); }

LResult SysDefWindowProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    return DefWindowProcW(H(window), message, wParam, lParam);
}

void SysValidatePaint(Hwnd window) {
    PAINTSTRUCT paint;
    BeginPaint(H(window), &paint);
    EndPaint(H(window), &paint);
}

int SysGetMessage(SysMsg* msg) {
    MSG m;
    const BOOL result = GetMessageW(&m, nullptr, 0, 0);
    if (result >= 0) ToSys(m, msg);  // also WM_QUIT, which carries the exit code
    FollowForeground();
    return result;
}

bool SysPeekMessage(SysMsg* msg) {
    FollowForeground();
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ToSys(m, msg);
        return true;
    }
    YieldToOthers();
    return false;
}

void SysTranslateMessage(const SysMsg* msg) {
    const MSG m = FromSys(msg);
    TranslateMessage(&m);
}

LResult SysDispatchMessage(const SysMsg* msg) {
    const MSG m = FromSys(msg);
    return DispatchMessageW(&m);
}

// A program in a menu (or moving or sizing a window) handles a posted
// WM_DESTROY only once that mode has ended, which it may never do by
// itself.  A close posted to it ends the mode first, as a cancel of the
// system would.  (A modal dialog's loop hands the close on by itself.)
static void EndModeBeforeClose(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ThreadOf(window);
    if (!thread || thread == GetCurrentThreadId() || !GetGUIThreadInfo(thread, &info)) return;
    if (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE))
        PostMessageA(info.hwndMenuOwner ? info.hwndMenuOwner : window, WM_CANCELMODE, 0, 0);
    if ((info.flags & GUI_INMOVESIZE) && info.hwndMoveSize) PostMessageA(info.hwndMoveSize, WM_CANCELMODE, 0, 0);
}

bool SysPostMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    if (message == WM_DESTROY) EndModeBeforeClose(H(window));
    if (message >= WM_KEYDOWN && message <= WM_SYSKEYUP && IsConsoleWindow(H(window))) {
        if (message == WM_CHAR ? wParam < 0x80 && TypeIntoConsole(H(window), static_cast<std::uint32_t>(wParam))
                               : PressInConsole(H(window), message, wParam, lParam))
            return true;
    }
    if (!PostMessageA(H(window), message, wParam, lParam)) return false;
    NotePost(H(window));
    return true;
}

bool SysPostUnicodeChar(Hwnd window, std::uint32_t character, LParam lParam) {
    if (IsConsoleWindow(H(window)) && TypeIntoConsole(H(window), character)) return true;
    bool posted;
    if (character <= 0xFFFF) {
        posted = PostMessageW(H(window), WM_CHAR, character, lParam);
    } else {
        const std::uint32_t v = character - 0x10000;
        posted = PostMessageW(H(window), WM_CHAR, 0xD800 + (v >> 10), lParam) &&
                 PostMessageW(H(window), WM_CHAR, 0xDC00 + (v & 0x3FF), lParam);
    }
    if (posted) NotePost(H(window));
    return posted;
}

void SysPostQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

// ---- geometry --------------------------------------------------------------------------

bool SysGetClientRect(Hwnd window, SysRect* rect) {
    RECT r{};
    const bool ok = GetClientRect(H(window), &r);
    *rect = SysRect{r.left, r.top, r.right, r.bottom};
    return ok;
}

bool SysGetWindowRect(Hwnd window, SysRect* rect) {
    RECT r{};
    const bool ok = GetWindowRect(H(window), &r);
    *rect = SysRect{r.left, r.top, r.right, r.bottom};
    return ok;
}

void SysClientToScreen(Hwnd window, SysPoint* point) {
    POINT p{point->x, point->y};
    ClientToScreen(H(window), &p);
    point->x = p.x;
    point->y = p.y;
}

void SysScreenToClient(Hwnd window, SysPoint* point) {
    POINT p{point->x, point->y};
    ScreenToClient(H(window), &p);
    point->x = p.x;
    point->y = p.y;
}

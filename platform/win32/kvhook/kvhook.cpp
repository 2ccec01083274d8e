// kvhook.dll: the input hook that is installed while a tutorial panel of the
// player is open.  The viewer may use the panel, nothing else: keys reach
// the desktop only while a window of the player's thread is in the
// foreground, and mouse buttons only over the player's windows.  Mouse moves
// always pass, so the cursor can be brought to the panel's buttons.
//
// Both hooks are low-level hooks: the system calls them on the thread that
// installed them (the player's, which pumps messages).  Only MarkTaken and
// CharacterTaken run inside other programs, which load this library for
// them; they share no data with the player but through the system.
#define KVHOOK_BUILDING
#include "kvhook.h"

namespace {

HINSTANCE g_module;
HHOOK g_keyboardHook;
HHOOK g_mouseHook;
DWORD g_ownerThread;  // the thread whose windows may receive input

bool OwnedByPlayer(HWND window) {
    return window && GetWindowThreadProcessId(window, nullptr) == g_ownerThread;
}

LRESULT CALLBACK KeyboardFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && !OwnedByPlayer(GetForegroundWindow())) return 1;
    return CallNextHookEx(g_keyboardHook, code, wParam, lParam);
}

LRESULT CALLBACK MouseFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam != WM_MOUSEMOVE) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        if (!OwnedByPlayer(WindowFromPoint(info->pt))) return 1;
    }
    return CallNextHookEx(g_mouseHook, code, wParam, lParam);
}

HHOOK g_watchKeyboard;
HHOOK g_watchMouse;
HWND g_watcher;
DWORD g_watcherThread;

// Hands an event to the watcher.  Low-level hooks are called on the thread
// that installed them, which is the watcher's: there the event is handed on
// by a direct call, which costs no trip through the message queue (under
// Wine each post and each wake-up is a round trip to the server); from any
// other thread it is posted.
void Tell(UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetCurrentThreadId() == g_watcherThread)
        SendMessageW(g_watcher, message, wParam, lParam);
    else
        PostMessageW(g_watcher, message, wParam, lParam);
}

// A release is posted only for Shift, Control and Alt, whose state the
// watcher follows, and Escape, whose repeats it tells apart; the release of
// any other key tells it nothing, and each post wakes the watcher once more.
bool IsModifier(DWORD vk) {
    switch (vk) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
        case VK_MENU: case VK_LMENU: case VK_RMENU: return true;
        default: return false;
    }
}

LRESULT CALLBACK KeyboardWatch(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
        if (!up || IsModifier(info->vkCode) || info->vkCode == VK_ESCAPE)
            Tell(KVWATCH_KEY, info->vkCode, up ? static_cast<LPARAM>(0x80000000u) : 0);
    }
    return CallNextHookEx(g_watchKeyboard, code, wParam, lParam);
}

LRESULT CALLBACK MouseWatch(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam != WM_MOUSEMOVE && wParam != WM_MOUSEWHEEL) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        Tell(KVWATCH_BUTTON, wParam,
                     static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(info->pt.y)) << 16) |
                                         static_cast<WORD>(info->pt.x)));
    }
    return CallNextHookEx(g_watchMouse, code, wParam, lParam);
}

}  // namespace

KVHOOK_API BOOL WINAPI WatchInput(HWND window) {
    g_watcher = window;
    g_watcherThread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (!g_watchKeyboard) g_watchKeyboard = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardWatch, g_module, 0);
    if (!g_watchMouse) g_watchMouse = SetWindowsHookExA(WH_MOUSE_LL, MouseWatch, g_module, 0);
    return g_watchKeyboard && g_watchMouse;
}

KVHOOK_API BOOL WINAPI UnwatchInput(void) {
    if (g_watchKeyboard) UnhookWindowsHookEx(g_watchKeyboard);
    if (g_watchMouse) UnhookWindowsHookEx(g_watchMouse);
    g_watchKeyboard = nullptr;
    g_watchMouse = nullptr;
    g_watcher = nullptr;
    g_watcherThread = 0;
    return TRUE;
}

KVHOOK_API LRESULT CALLBACK MarkTaken(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_NULL && msg->wParam == KVMARK_WPARAM) {
        const auto mark = static_cast<unsigned long long>(msg->lParam);
        wchar_t name[64];
        wsprintfW(name, L"%s%lu", KVMARK_NAME, static_cast<unsigned long>(mark >> 32));
        if (HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name)) {
            if (auto* taken = static_cast<LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)))) {
                InterlockedExchange(taken, static_cast<LONG>(mark & 0xFFFFFFFFu));
                UnmapViewOfFile(taken);
            }
            CloseHandle(mapping);
        }
        lstrcatW(name, L".set");
        if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

namespace {
// The key press a thread of this program took last, whose characters follow.
thread_local unsigned t_lastKey;
thread_local DWORD t_lastKeyTime;
// The character reported last: under Wine the hook can be called twice for
// one message taken, with the same message.
thread_local MSG t_lastReported;
}  // namespace

KVHOOK_API LRESULT CALLBACK CharacterTaken(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
            t_lastKey = static_cast<unsigned>(msg->wParam) & 0xFFFF;
            t_lastKeyTime = msg->time;
            t_lastReported = MSG{};
        } else if ((msg->message == WM_CHAR || msg->message == WM_DEADCHAR) &&
                   !(msg->hwnd == t_lastReported.hwnd && msg->message == t_lastReported.message &&
                     msg->wParam == t_lastReported.wParam && msg->lParam == t_lastReported.lParam &&
                     msg->time == t_lastReported.time)) {
            t_lastReported = *msg;
            HWND recorder = FindWindowExW(HWND_MESSAGE, nullptr, KVWATCH_CLASS, nullptr);
            DWORD owner = 0;
            if (recorder) GetWindowThreadProcessId(recorder, &owner);
            if (recorder && owner != GetCurrentProcessId()) {
                const auto report = (static_cast<unsigned long long>(msg->wParam) & 0xFFFF) |
                                    (static_cast<unsigned long long>(t_lastKey) << 16) |
                                    (static_cast<unsigned long long>(msg->message == WM_DEADCHAR) << 32);
                PostMessageW(recorder, KVWATCH_CHAR, static_cast<WPARAM>(report), static_cast<LPARAM>(t_lastKeyTime));
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

namespace {
KvMenuList* t_menuOut;

void AddMenuItems(HMENU menu, HWND window, int open) {
    const int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count && t_menuOut->count < kKvMenuItems; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_SEPARATOR)) continue;
        KvMenuItem& item = t_menuOut->items[t_menuOut->count];
        item.text[0] = L'\0';
        GetMenuStringW(menu, static_cast<UINT>(i), item.text, 128, MF_BYPOSITION);
        if (!GetMenuItemRect(window, menu, static_cast<UINT>(i), &item.rect)) continue;
        item.open = open;
        item.id = open ? GetMenuItemID(menu, i) : static_cast<UINT>(i);
        ++t_menuOut->count;
    }
}

// The open menus of this thread, the newest (the topmost) first.
BOOL CALLBACK AddOpenMenu(HWND window, LPARAM) {
    wchar_t name[16];
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 16) || lstrcmpW(name, L"#32768") != 0) return TRUE;
    constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU
    AddMenuItems(reinterpret_cast<HMENU>(SendMessageW(window, kGetMenuHandle, 0, 0)), window, 1);
    return TRUE;
}
}  // namespace

KVHOOK_API LRESULT CALLBACK MenuQuery(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    static const UINT query = RegisterWindowMessageW(KVMENU_MESSAGE);
    if (code == HC_ACTION && sent->message == query) {
        wchar_t name[64];
        wsprintfW(name, L"%s%lu", KVMENU_NAME, static_cast<unsigned long>(sent->wParam));
        if (HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name)) {
            t_menuOut = static_cast<KvMenuList*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(KvMenuList)));
            if (t_menuOut) {
                t_menuOut->count = 0;
                EnumThreadWindows(GetCurrentThreadId(), AddOpenMenu, 0);
                AddMenuItems(GetMenu(sent->hwnd), sent->hwnd, 0);
                InterlockedIncrement(&t_menuOut->serial);
                UnmapViewOfFile(t_menuOut);
                t_menuOut = nullptr;
            }
            CloseHandle(mapping);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

KVHOOK_API BOOL WINAPI HookInput(HWND window) {
    DWORD owner = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (!owner) return FALSE;
    g_ownerThread = owner;
    if (!g_keyboardHook) g_keyboardHook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardFilter, g_module, 0);
    if (!g_mouseHook) g_mouseHook = SetWindowsHookExA(WH_MOUSE_LL, MouseFilter, g_module, 0);
    return g_keyboardHook && g_mouseHook;
}

KVHOOK_API BOOL WINAPI UnhookInput(void) {
    if (g_keyboardHook) UnhookWindowsHookEx(g_keyboardHook);
    if (g_mouseHook) UnhookWindowsHookEx(g_mouseHook);
    g_keyboardHook = nullptr;
    g_mouseHook = nullptr;
    g_ownerThread = 0;
    return TRUE;
}

// The loader's entry, called by the C runtime: declared here, for no header holds it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnhookInput();
        UnwatchInput();
    }
    return TRUE;
}

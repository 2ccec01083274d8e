// Controls by name on the real desktop: a window's child controls, its menu bar's and open menus' items, and the highlight frame.
#include "platform/win32/win32_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/kvhook/kvhook.h"
#include "platform/win32/watch_win32.h"
#include "platform/win32/wide.h"

namespace {

// How long a program may take to give a control's text or its menus.
constexpr UINT kAnswerMs = 250;
constexpr int kMenuHookThreads = 32;

struct MenuHook {
    DWORD thread;
    HHOOK hook;
};
MenuHook g_menuHooks[kMenuHookThreads];
int g_menuHookCount;
KvMenuList* g_menus;

bool StartMenus() {
    static bool tried;
    if (tried) return g_menus != nullptr;
    tried = true;
    wchar_t name[64];
    wsprintfW(name, L"%s%lu", KVMENU_NAME, static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(KvMenuList), name);
    if (mapping) g_menus = static_cast<KvMenuList*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(KvMenuList)));
    return g_menus != nullptr;
}

// The menu reader on `thread`, set at the first question to it and kept.
bool MenuHookOn(DWORD thread) {
    for (int i = 0; i < g_menuHookCount; ++i)
        if (g_menuHooks[i].thread == thread) return g_menuHooks[i].hook != nullptr;
    HMODULE library = GetModuleHandleA("kvhook.dll");
    if (!library) library = LoadLibraryA("kvhook.dll");
    auto proc = library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "MenuQuery"))) : nullptr;
    HHOOK hook = proc && StartMenus() ? SetWindowsHookExW(WH_CALLWNDPROC, proc, library, thread) : nullptr;
    if (g_menuHookCount == kMenuHookThreads) {  // rare: forget the oldest
        if (g_menuHooks[0].hook) UnhookWindowsHookEx(g_menuHooks[0].hook);
        std::memmove(g_menuHooks, g_menuHooks + 1, sizeof g_menuHooks - sizeof g_menuHooks[0]);
        --g_menuHookCount;
    }
    g_menuHooks[g_menuHookCount++] = MenuHook{thread, hook};
    return hook != nullptr;
}

// The window's menus as its thread reads them; false without an answer.
bool ReadMenus(HWND window) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!thread || !MenuHookOn(thread)) return false;
    static const UINT query = RegisterWindowMessageW(KVMENU_MESSAGE);
    const LONG before = g_menus->serial;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, query, GetCurrentProcessId(), 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMs, &result);
    return g_menus->serial != before;
}

void Fill(SysControl* control, Hwnd window, const char* className, int id, const RECT& rect, const wchar_t* text) {
    *control = SysControl{};
    control->window = window;
    std::snprintf(control->className, sizeof control->className, "%s", className);
    control->id = id;
    control->rect = {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                     static_cast<int>(rect.bottom)};
    CopyText(EngineText(text), control->text, sizeof control->text);
}

bool Describe(HWND window, SysControl* control) {
    RECT rect{};
    if (!IsWindow(window) || !GetWindowRect(window, &rect)) return false;
    wchar_t className[64] = L"";
    GetClassNameW(window, className, 64);
    wchar_t text[256] = L"";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             kAnswerMs, &length))
        text[0] = L'\0';
    text[255] = L'\0';
    const std::string name = Utf8FromWide(className);
    Fill(control, W(window), name.c_str(), (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? GetDlgCtrlID(window) : 0,
         rect, text);
    return true;
}

struct ChildList {
    SysControl* controls;
    int max, count;
};

BOOL CALLBACK AddChild(HWND child, LPARAM value) {
    auto* list = reinterpret_cast<ChildList*>(value);
    if (list->count >= list->max) return FALSE;
    if (IsWindowVisible(child) && Describe(child, &list->controls[list->count])) {
        const SysRect& r = list->controls[list->count].rect;
        if (r.right > r.left && r.bottom > r.top) ++list->count;
    }
    return TRUE;
}

}  // namespace

int SysListControls(Hwnd window, SysControl* controls, int max) {
    HWND top = H(window);
    if (!top || !IsWindow(top) || max <= 0) return 0;
    const bool menus = ReadMenus(top);
    int count = 0;
    auto addMenus = [&](int open) {
        for (int i = 0; menus && i < g_menus->count && count < max; ++i) {
            const KvMenuItem& item = g_menus->items[i];
            if (item.open != open) continue;
            wchar_t text[128];
            std::memcpy(text, item.text, sizeof text);
            text[127] = L'\0';
            Fill(&controls[count++], 0, open ? "menuitem" : "menubar", static_cast<int>(item.id), item.rect, text);
        }
    };
    addMenus(1);
    ChildList children{controls + count, max - count, 0};
    EnumChildWindows(top, AddChild, reinterpret_cast<LPARAM>(&children));
    count += children.count;
    addMenus(0);
    return count;
}

bool SysDescribeWindow(Hwnd window, SysControl* control) { return Describe(H(window), control); }

namespace {

// A group box answers the point it frames, but a person's click goes
// through it to the control it holds there.
bool IsGroupBox(HWND window) {
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    return lstrcmpiW(name, L"Button") == 0 && (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

HWND ThroughGroupBox(HWND window, POINT point) {
    if (!IsGroupBox(window)) return window;
    const HWND parent = GetParent(window);
    for (HWND c = parent ? GetWindow(parent, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        if (c == window || !IsWindowVisible(c) || IsGroupBox(c) || !GetWindowRect(c, &r)) continue;
        if (PtInRect(&r, point)) return c;
    }
    return window;
}

bool ControlUnderNow(POINT point, SysControl* control);

// The control under the cursor at the watch's last tick, and where and when.
struct RestingOn {
    bool valid;
    POINT point;
    SysControl control;
    DWORD at;
};
// The last few ticks' notes, the newest at g_restNext - 1: a tick may come
// between the press and its reading, and note what the press left there.
constexpr int kRestNotes = 4;
RestingOn g_rest[kRestNotes]{};
int g_restNext = 0;

// The open menus' items as NoteOpenMenus last saw them, and when.
KvMenuItem g_notedItems[kKvMenuItems];
int g_notedCount = 0;
DWORD g_notedAt = 0;
constexpr DWORD kNotedForMs = 1000;

bool NotedItemAt(POINT point, SysControl* control) {
    if (!g_notedCount || GetTickCount() - g_notedAt > kNotedForMs) return false;
    for (int i = 0; i < g_notedCount; ++i) {
        const KvMenuItem& item = g_notedItems[i];
        if (!PtInRect(&item.rect, point)) continue;
        wchar_t text[128];
        std::memcpy(text, item.text, sizeof text);
        text[127] = L'\0';
        Fill(control, 0, "menuitem", static_cast<int>(item.id), item.rect, text);
        return true;
    }
    return false;
}

}  // namespace

void NoteOpenMenus() {
    POINT cursor{};
    RestingOn& note = g_rest[g_restNext];
    g_restNext = (g_restNext + 1) % kRestNotes;
    note.valid = false;
    if (GetCursorPos(&cursor)) {
        note.point = cursor;
        note.at = GetTickCount();
        note.valid = ControlUnderNow(cursor, &note.control);
    }
    const HWND front = GetForegroundWindow();
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!front || !GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) ||
        !(info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE))) {
        // No menu open: a press after this tick finds no menu's item from before.
        g_notedCount = 0;
        return;
    }
    if (!ReadMenus(front)) return;
    int count = 0;
    for (int i = 0; i < g_menus->count && i < kKvMenuItems; ++i)
        if (g_menus->items[i].open) g_notedItems[count++] = g_menus->items[i];
    if (!count) return;
    g_notedCount = count;
    g_notedAt = GetTickCount();
}

namespace {

// The control under the point as it is now.
bool ControlUnderNow(POINT point, SysControl* control) {
    HWND window = WindowFromPoint(point);
    if (!window) return false;
    window = ThroughGroupBox(window, point);
    HWND root = GetAncestor(window, GA_ROOT);
    wchar_t name[16] = L"";
    GetClassNameW(root, name, 16);
    // An open menu's window belongs to the program in front, whose thread
    // reads its items with the menu bar's.
    const HWND owner = lstrcmpW(name, L"#32768") == 0 ? GetForegroundWindow() : root;
    if (owner && ReadMenus(owner)) {
        for (int i = 0; i < g_menus->count; ++i) {
            const KvMenuItem& item = g_menus->items[i];
            if (!PtInRect(&item.rect, point)) continue;
            wchar_t text[128];
            std::memcpy(text, item.text, sizeof text);
            text[127] = L'\0';
            Fill(control, 0, item.open ? "menuitem" : "menubar", static_cast<int>(item.id), item.rect, text);
            return true;
        }
    }
    if (window == root || !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) return false;
    return Describe(window, control);
}

}  // namespace

bool ControlUnder(POINT point, SysControl* control, DWORD pressedAt) {
    SysControl now{};
    const bool found = ControlUnderNow(point, &now);
    // The cursor rested at the press's point at the last tick before the
    // press: what was under it then is what the press aimed at, though the
    // press has closed it since (a tick between the press and this reading
    // saw what the press left there).
    for (int k = 1; k <= kRestNotes; ++k) {
        const RestingOn& note = g_rest[(g_restNext - k + kRestNotes) % kRestNotes];
        if (!note.valid || static_cast<LONG>(note.at - pressedAt) > 0) continue;  // taken after the press
        if (note.point.x != point.x || note.point.y != point.y || pressedAt - note.at > kNotedForMs) break;
        if (found && now.window == note.control.window && std::strcmp(now.className, note.control.className) == 0) {
            // The same control as now: nothing closed, though the press may
            // be closing it, and a control going away answers no text: what
            // the rest saw of it stands where the reading now has none.
            *control = now.text[0] || !note.control.text[0] ? now : note.control;
            return true;
        }
        *control = note.control;
        return true;
    }
    if (found) {
        *control = now;
        return true;
    }
    return NotedItemAt(point, control);
}

// ---- the highlight ------------------------------------------------------------
namespace {

constexpr wchar_t kHighlightClass[] = L"KorvelHighlight";
HWND g_edges[4];
HBRUSH g_edgeBrush;
COLORREF g_edgeColor = 0xFFFFFFFF;

LRESULT CALLBACK EdgeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (message == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, g_edgeBrush);
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void SysShowHighlight(const SysRect* rect, int width, SysColor color) {
    if (!rect) {
        for (HWND& edge : g_edges) {
            if (edge) DestroyWindow(edge);
            edge = nullptr;
        }
        return;
    }
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = EdgeProc;
        wc.hInstance = Module();
        wc.lpszClassName = kHighlightClass;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        registered = RegisterClassW(&wc) != 0;
    }
    if (color != g_edgeColor || !g_edgeBrush) {
        if (g_edgeBrush) DeleteObject(g_edgeBrush);
        g_edgeBrush = CreateSolidBrush(color & 0x00FFFFFF);
        g_edgeColor = color;
    }
    const int w = width;
    const RECT r{rect->left, rect->top, rect->right, rect->bottom};
    // Top, bottom, left, right: the corners belong to the top and bottom edges.
    const RECT edges[4] = {{r.left - w, r.top - w, r.right + w, r.top},
                           {r.left - w, r.bottom, r.right + w, r.bottom + w},
                           {r.left - w, r.top, r.left, r.bottom},
                           {r.right, r.top, r.right + w, r.bottom}};
    for (int i = 0; i < 4; ++i) {
        const RECT& e = edges[i];
        if (!g_edges[i]) {
            // Layered and transparent: the system's hit test passes through
            // it, so a click lands on what lies below.
            g_edges[i] = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED |
                                             WS_EX_TRANSPARENT,
                                         kHighlightClass, L"", WS_POPUP, e.left, e.top, e.right - e.left,
                                         e.bottom - e.top, nullptr, nullptr, Module(), nullptr);
            if (!g_edges[i]) continue;
            SetLayeredWindowAttributes(g_edges[i], 0, 255, LWA_ALPHA);
        }
        SetWindowPos(g_edges[i], HWND_TOPMOST, e.left, e.top, e.right - e.left, e.bottom - e.top,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
        InvalidateRect(g_edges[i], nullptr, TRUE);
        UpdateWindow(g_edges[i]);
    }
}

// Dialogs of the simulated desktop: the modal loop with its viewer, the
// controls' calls, message boxes (answered at once), and the window calls of
// the 3-D look.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

namespace {

int Scale(int units, int base, int per) { return (units * base + per / 2) / per; }

// Moves a window and its children by (dx, dy).
void Shift(Hwnd window, int dx, int dy) {
    std::vector<Hwnd> tree{window};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (auto& [handle, info] : D().windows)
            if (info.parent == tree[i]) tree.push_back(handle);
    for (Hwnd w : tree) {
        sim::WindowInfo& info = D().windows[w];
        info.rect = {info.rect.left + dx, info.rect.top + dy, info.rect.right + dx, info.rect.bottom + dy};
        info.client = {info.client.left + dx, info.client.top + dy, info.client.right + dx, info.client.bottom + dy};
    }
}

OpenDialogRecord* FindOpen(Hwnd dialog) {
    for (OpenDialogRecord& r : D().dialogs)
        if (r.window == dialog) return &r;
    return nullptr;
}

Hwnd MakeDialog(const sim::DialogTemplate& t, SysFont font) {
    sim::WindowInfo dialog;
    dialog.own = true;
    dialog.className = "#32770";
    dialog.module = D().playerModule;
    dialog.style = t.style;
    dialog.visible = false;  // shown once it has initialised
    dialog.font = font;
    const int left = Scale(t.x, sim::kDialogBaseX, 4), top = Scale(t.y, sim::kDialogBaseY, 8);
    const int width = Scale(t.width, sim::kDialogBaseX, 4), height = Scale(t.height, sim::kDialogBaseY, 8);
    const int f = sim::kDialogFrame;
    dialog.client = {left + f, top + f, left + f + width, top + f + height};
    dialog.rect = {left, top, left + width + 2 * f, top + height + 2 * f};
    const Hwnd window = NewWindow(dialog);
    for (const sim::ControlTemplate& c : t.controls) {
        sim::WindowInfo control;
        control.own = true;
        control.parent = window;
        control.className = c.className;
        control.module = D().playerModule;
        control.style = c.style;
        control.id = c.id;
        control.text = c.text;
        control.visible = (c.style & WS_VISIBLE) != 0;
        control.enabled = (c.style & WS_DISABLED) == 0;
        control.font = font;
        control.proc = ControlProc;
        const int x = dialog.client.left + Scale(c.x, sim::kDialogBaseX, 4);
        const int y = dialog.client.top + Scale(c.y, sim::kDialogBaseY, 8);
        control.rect = {x, y, x + Scale(c.width, sim::kDialogBaseX, 4), y + Scale(c.height, sim::kDialogBaseY, 8)};
        control.client = control.rect;
        NewWindow(control);
    }
    return window;
}

// The first control that can take the focus, in tab order.
Hwnd FirstTabStop(Hwnd dialog, const sim::DialogTemplate& t) {
    for (const sim::ControlTemplate& c : t.controls) {
        const Hwnd control = FindControl(dialog, c.id);
        const sim::WindowInfo* info = Info(control);
        if ((c.style & WS_TABSTOP) && Usable(info)) return control;
    }
    return 0;
}

}  // namespace

std::intptr_t SysDialogBox(const char* templateName, Hwnd owner, SysDlgProc proc) {
    Desk& d = D();
    sim::Event opened = Make(sim::Kind::Dialog, owner);
    opened.text = templateName ? templateName : "";
    const sim::DialogTemplate* t = templateName ? sim::FindDialogTemplate(templateName) : nullptr;
    if (!t || d.failDialogs || !proc) {
        opened.value = -1;
        Record(opened);
        return -1;
    }
    Record(opened);

    SysLogFont helv{};
    helv.height = -11;
    helv.weight = 400;
    helv.pitchAndFamily = 0x22;  // variable pitch, swiss
    std::strcpy(helv.faceName, "Helv");
    const SysFont font = d.nextFont++;
    d.fonts[font] = helv;

    const Hwnd dialog = MakeDialog(*t, font);
    d.windows[dialog].dialogProc = proc;
    d.dialogs.push_back({dialog, false, 0});

    // The dialog comes to the front with the focus on its first tab stop
    // (when the procedure lets the dialog manager place it).
    const Hwnd previousActive = d.active;
    d.active = dialog;
    ++d.dispatched;
    if (proc(dialog, WM_INITDIALOG, 0, 0)) {
        if (const Hwnd first = FirstTabStop(dialog, *t); first && sim::Exists(dialog)) d.focus = first;
    }
    if (!FindOpen(dialog)->ended && sim::Exists(dialog)) {
        d.windows[dialog].visible = true;
        ++d.dispatched;
        proc(dialog, WM_NCPAINT, 1, 0);
        if (!FindOpen(dialog)->ended && sim::Exists(dialog)) sim::PaintDialog(dialog);
    }

    for (;;) {
        if (FindOpen(dialog)->ended) break;
        SysMsg msg;
        if (TakeMessage(&msg)) {
            if (msg.message == WM_QUIT) {
                // The run ends under the dialog: the quit goes on to the main loop.
                SysPostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            SysDispatchMessage(&msg);
            continue;
        }
        if (d.viewer && d.viewer(dialog)) continue;
        if (d.timers.empty())
            throw sim::Failure("hang: a dialog waits for the viewer, and no viewer acts and no timer runs, at " +
                               std::to_string(d.now) + " virtual ms");
        std::uint64_t next = d.timers.front().due;
        for (const Timer& timer : d.timers) next = std::min(next, timer.due);
        LetOthersRun(std::max(next, d.now));
        Guard();
    }

    const std::intptr_t result = FindOpen(dialog)->result;
    d.dialogs.erase(std::find_if(d.dialogs.begin(), d.dialogs.end(),
                                 [dialog](const OpenDialogRecord& r) { return r.window == dialog; }));
    if (sim::Exists(dialog)) DestroyTree(dialog, true);
    d.fonts.erase(font);
    if (d.active == 0 && sim::Exists(previousActive)) d.active = previousActive;
    return result;
}

bool SysEndDialog(Hwnd dialog, std::intptr_t result) {
    sim::Event e = Make(sim::Kind::EndDialog, dialog);
    e.value = static_cast<int>(result);
    Record(e);
    OpenDialogRecord* r = FindOpen(dialog);
    if (!r) return false;
    r->ended = true;
    r->result = result;
    D().windows[dialog].visible = false;
    return true;
}

Hwnd SysGetDlgItem(Hwnd dialog, int id) { return FindControl(dialog, id); }

bool SysSetDlgItemText(Hwnd dialog, int id, const char* text) {
    sim::WindowInfo* info = Info(FindControl(dialog, id));
    if (!info) return false;
    info->text = FromEngine(text);
    return true;
}

int SysGetDlgItemText(Hwnd dialog, int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    const sim::WindowInfo* info = Info(FindControl(dialog, id));
    if (!info) return 0;
    return ToEngine(info->text, buffer, size);
}

bool SysCheckRadioButton(Hwnd dialog, int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id)
        if (sim::WindowInfo* info = Info(FindControl(dialog, id))) info->checked = id == checkId;
    return true;
}

bool SysEnableWindow(Hwnd window, bool enable) {
    sim::Event e = Make(sim::Kind::Enable, window);
    e.value = enable ? 1 : 0;
    Record(e);
    sim::WindowInfo* info = Info(window);
    if (!info) return false;
    const bool wasDisabled = !info->enabled;
    info->enabled = enable;
    if (!enable && D().focus == window) D().focus = 0;
    return wasDisabled;
}

bool SysIsWindowVisible(Hwnd window) {
    // Visible only with every parent visible.
    for (const sim::WindowInfo* info = Info(window); info; info = Info(info->parent))
        if (!info->visible) return false;
    return Info(window) != nullptr;
}

bool SysIsWindowEnabled(Hwnd window) {
    const sim::WindowInfo* info = Info(window);
    return info && info->enabled;
}

bool SysMapDialogRect(Hwnd dialog, SysRect* rect) {
    if (!Info(dialog)) return false;
    *rect = {Scale(rect->left, sim::kDialogBaseX, 4), Scale(rect->top, sim::kDialogBaseY, 8),
             Scale(rect->right, sim::kDialogBaseX, 4), Scale(rect->bottom, sim::kDialogBaseY, 8)};
    return true;
}

bool SysSetIconImage(Hwnd control, int iconId, int size) {
    sim::WindowInfo* info = Info(control);
    if (!info || iconId == 0 || size <= 0) return false;
    // The control keeps its corner and takes the icon's size.
    info->iconSize = size;
    info->rect.right = info->rect.left + size;
    info->rect.bottom = info->rect.top + size;
    info->client = info->rect;
    return true;
}

bool SysMoveWindow(Hwnd window, int x, int y, int width, int height, bool) {
    sim::WindowInfo* info = Info(window);
    if (!info) return false;
    int left = x, top = y;
    if (const sim::WindowInfo* parent = Info(info->parent)) {
        left += parent->client.left;
        top += parent->client.top;
    }
    const bool moved = left != info->rect.left || top != info->rect.top;
    Shift(window, left - info->rect.left, top - info->rect.top);
    info = Info(window);
    const int frameX = info->client.left - info->rect.left, frameY = info->client.top - info->rect.top;
    const int innerRight = (info->rect.right - info->client.right), innerBottom = (info->rect.bottom - info->client.bottom);
    info->rect.right = info->rect.left + width;
    info->rect.bottom = info->rect.top + height;
    info->client = {info->rect.left + frameX, info->rect.top + frameY, info->rect.right - innerRight,
                    info->rect.bottom - innerBottom};
    sim::Event e = Make(sim::Kind::MoveWindow, window);
    e.rect = info->rect;
    Record(e);
    // The window learns of its new place at once, as the platform tells it.
    if (moved && info->dialogProc) {
        ++D().dispatched;
        info->dialogProc(window, WM_MOVE, 0,
                         static_cast<LParam>(((info->client.top & 0xFFFF) << 16) | (info->client.left & 0xFFFF)));
    }
    return true;
}

LResult SysSendMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    sim::WindowInfo* info = Info(window);
    if (!info || !info->own) return 0;
    if (info->dialogProc) return DialogDispatch(window, message, wParam, lParam);
    if (info->proc) {
        ++D().dispatched;
        return info->proc(window, message, wParam, lParam);
    }
    return 0;
}

bool SysHideCaret(Hwnd window) {
    Record(Make(sim::Kind::HideCaret, window));
    return Info(window) != nullptr;
}

bool SysSetPropValue(Hwnd window, const char* name, std::uintptr_t value) {
    sim::WindowInfo* info = Info(window);
    if (!info) return false;
    info->props[name] = value;
    return true;
}

std::uintptr_t SysGetPropValue(Hwnd window, const char* name) {
    const sim::WindowInfo* info = Info(window);
    if (!info) return 0;
    auto it = info->props.find(name);
    return it == info->props.end() ? 0 : it->second;
}

bool SysSetProp(Hwnd window, const char* name, std::uint16_t value) {
    sim::Event e = Make(sim::Kind::SetProp, window);
    e.text = name;
    e.value = value;
    Record(e);
    return SysSetPropValue(window, name, value);
}

std::uint16_t SysGetProp(Hwnd window, const char* name) {
    return static_cast<std::uint16_t>(SysGetPropValue(window, name));
}

void SysRemoveProp(Hwnd window, const char* name) {
    if (sim::WindowInfo* info = Info(window)) info->props.erase(name);
}

SysProc SysSetWindowProc(Hwnd window, SysProc proc) {
    sim::WindowInfo* info = Info(window);
    if (!info || !proc) return 0;
    sim::Event e = Make(sim::Kind::SetWindowProc, window);
    e.wParam = proc;
    Record(e);
    return SysProcOf(std::exchange(info->proc, reinterpret_cast<SysWndProc>(proc)));
}

LResult SysCallWindowProc(SysProc proc, Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    if (!proc) return 0;
    ++D().dispatched;
    return reinterpret_cast<SysWndProc>(proc)(window, message, wParam, lParam);
}

std::uint32_t SysGetWindowStyle(Hwnd window) {
    const sim::WindowInfo* info = Info(window);
    return info ? info->style : 0;
}

void SysSetWindowStyle(Hwnd window, std::uint32_t style) {
    if (sim::WindowInfo* info = Info(window)) info->style = style;
}

int SysGetClassName(Hwnd window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    const sim::WindowInfo* info = Info(window);
    if (!info) return 0;
    const int n = std::min<int>(static_cast<int>(info->className.size()), size - 1);
    info->className.copy(buffer, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

void SysEnumChildWindows(Hwnd parent, SysEnumProc proc, LParam value) {
    // Children in creation order, each followed by its own children.
    std::vector<Hwnd> tree;
    std::function<void(Hwnd)> collect = [&](Hwnd w) {
        for (auto& [handle, info] : D().windows)
            if (info.parent == w) {
                tree.push_back(handle);
                collect(handle);
            }
    };
    collect(parent);
    for (Hwnd child : tree)
        if (sim::Exists(child) && !proc(child, value)) return;
}

std::uint32_t SysGetVersion() { return D().version; }

SysInstance SysGetWindowInstance(Hwnd window) {
    const sim::WindowInfo* info = Info(window);
    return info && info->own ? D().instance : 0;
}

void SysSetDlgMsgResult(Hwnd dialog, LResult result) { D().msgResults[dialog] = result; }

bool SysInvalidateRect(Hwnd window, bool erase) {
    sim::Event e = Make(sim::Kind::Invalidate, window);
    e.value = erase ? 1 : 0;
    Record(e);
    return Info(window) != nullptr;
}

// ---- message boxes -----------------------------------------------------------------------

// The user answers at once with OK.
int SysMessageBox(Hwnd owner, const char* text, const char* caption, unsigned flags) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::MessageBox);
    e.window = owner;
    e.text = FromEngine(text);
    if (caption) e.caption = FromEngine(caption);
    e.value = static_cast<int>(flags);
    e.inputEnabled = d.hardwareInput;
    e.displayCount = d.displayCount;
    Record(e);
    return IDOK;
}

// Dialogs of the simulated desktop: the panels' templates, the modal loop
// with its viewer, the controls' messages, display contexts and fonts.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/sim/state.h"
#include "platform/winconst.h"
#include "resources/korvel.h"

using namespace sim::detail;

namespace {

// The templates, read from the same rows as the resource compiler reads.
#define KV_DIALOG(name, x, y, w, h) {#name, WS_POPUP | WS_VISIBLE | WS_DLGFRAME | DS_SETFONT, x, y, w, h, {
#define KV_CONTROL(text, id, cls, style, x, y, w, h) {text, id, cls, (style) | WS_CHILD | WS_VISIBLE, x, y, w, h, 0},
#define KV_HIDDEN(text, id, cls, style, x, y, w, h) {text, id, cls, (style) | WS_CHILD, x, y, w, h, 0},
#define KV_ICON(id, x, y) {"", id, "Static", SS_ICON | WS_CHILD | WS_VISIBLE, x, y, 16, 16, IDI_PANEL},
#define KV_END }},
const std::vector<sim::DialogTemplate> kTemplates = {
#include "resources/panels.dlg"
};
#undef KV_DIALOG
#undef KV_CONTROL
#undef KV_HIDDEN
#undef KV_ICON
#undef KV_END

constexpr SysFont kSystemFont = 0x10;  // selected in a new display context
constexpr int kSystemFontHeight = 16;

sim::Event Make(sim::Kind kind, Hwnd window = 0) {
    sim::Event e;
    e.kind = kind;
    e.window = window;
    return e;
}

int Scale(int units, int base, int per) { return (units * base + per / 2) / per; }

sim::WindowInfo* Info(Hwnd window) {
    auto it = D().windows.find(window);
    return it == D().windows.end() ? nullptr : &it->second;
}

Hwnd FindControl(Hwnd dialog, int id) {
    for (auto& [handle, info] : D().windows)
        if (info.parent == dialog && info.id == id) return handle;
    return 0;
}

bool IsEdit(const sim::WindowInfo& info) { return sim::detail::EqualNoCase(info.className, "Edit"); }
bool IsButton(const sim::WindowInfo& info) { return sim::detail::EqualNoCase(info.className, "Button"); }
bool IsRadio(const sim::WindowInfo& info) { return IsButton(info) && (info.style & 0x0F) == BS_AUTORADIOBUTTON; }

// The formatting rectangle of an edit, in its client coordinates: inside
// the border, one pixel in from each side.
SysRect FormatRect(const sim::WindowInfo& info) {
    const int border = (info.style & WS_BORDER) ? 1 : 0;
    const int width = info.rect.right - info.rect.left - 2 * border;
    const int height = info.rect.bottom - info.rect.top - 2 * border;
    return {1, 1, std::max(1, width - 1), std::max(1, height - 1)};
}

int PixelSize(const SysLogFont& font) {
    const int h = font.height < 0 ? -font.height : font.height;
    return h == 0 ? 11 : h;  // 0: the mapper's default size
}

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

// Sends WM_COMMAND to the dialog's procedure, as a control notifies its parent.
void Notify(Hwnd dialog, int id, unsigned code, Hwnd control) {
    const sim::WindowInfo* info = Info(dialog);
    if (!info || !info->dialogProc) return;
    ++D().dispatched;
    info->dialogProc(dialog, WM_COMMAND, static_cast<WParam>((code << 16) | static_cast<unsigned>(id)),
                     static_cast<LParam>(control));
}

bool Usable(const sim::WindowInfo* info) { return info && info->visible && info->enabled; }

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

// ---- the platform calls --------------------------------------------------------------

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

// ---- display contexts and fonts ----------------------------------------------------

SysDc SysGetDC(Hwnd window) {
    Desk& d = D();
    const SysDc dc = d.nextDc++;
    d.dcs[dc] = {window, kSystemFont};
    return dc;
}

void SysReleaseDC(Hwnd, SysDc dc) { D().dcs.erase(dc); }

int SysGetDeviceCaps(SysDc dc, int index) {
    if (!D().dcs.count(dc)) return 0;
    switch (index) {
        case HORZRES: return D().screenWidth;
        case VERTRES: return D().screenHeight;
        case LOGPIXELSY: return D().logPixelsY;
        default: return 0;
    }
}

SysFont SysSelectFont(SysDc dc, SysFont font) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end() || (font != kSystemFont && !D().fonts.count(font))) return 0;
    const SysFont previous = it->second.selected;
    it->second.selected = font;
    return previous;
}

int SysGetTextHeight(SysDc dc) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return 0;
    return it->second.selected == kSystemFont ? kSystemFontHeight : sim::TextHeight(it->second.selected);
}

bool SysGetLogFont(SysFont font, SysLogFont* logFont) {
    auto it = D().fonts.find(font);
    if (it == D().fonts.end() || !logFont) return false;
    *logFont = it->second;
    return true;
}

SysFont SysCreateFontIndirect(const SysLogFont* logFont) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::CreateFont);
    e.value = logFont ? logFont->height : 0;
    Record(e);
    if (d.failCreateFont || !logFont) return 0;
    const SysFont font = d.nextFont++;
    d.fonts[font] = *logFont;
    if (d.fonts[font].faceName[0] == '\0') std::strcpy(d.fonts[font].faceName, "Helv");  // the mapper's choice
    d.fontCreatedByPlayer[font] = true;
    return font;
}

bool SysDeleteFont(SysFont font) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::DeleteFont);
    e.value = static_cast<int>(font);
    Record(e);
    if (!d.fonts.count(font)) {
        ++d.badFontDeletes;
        return false;
    }
    d.fonts.erase(font);
    d.fontCreatedByPlayer.erase(font);
    return true;
}

int SysMulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long product = static_cast<long long>(number) * numerator;
    const long long divisor = denominator < 0 ? -static_cast<long long>(denominator) : denominator;
    const long long quotient = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    return static_cast<int>((product < 0) != (denominator < 0) ? -quotient : quotient);
}


// ---- the built-in control procedure and the dialog manager ---------------------------------

namespace {

// The kind of colour request a control makes when it paints.
int ColorKind(const sim::WindowInfo& info) {
    const std::string& c = info.className;
    if (EqualNoCase(c, "Edit") || EqualNoCase(c, "ComboBox")) return 1;
    if (EqualNoCase(c, "ListBox") || EqualNoCase(c, "ComboLBox")) return 2;
    if (EqualNoCase(c, "ScrollBar")) return 5;
    if (IsButton(info)) {
        const unsigned kind = info.style & 0x0F;
        return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON ? 3 : 6;  // radio and check buttons as statics
    }
    return 6;
}

void PaintControl(Hwnd window) {
    const sim::WindowInfo* info = Info(window);
    if (!info) return;
    const int kind = ColorKind(*info);
    const SysDc dc = SysGetDC(window);
    const Hwnd parent = info->parent;
    LResult brush = parent ? SysSendMessage(parent, WM_CTLCOLORMSGBOX + kind, dc, static_cast<LParam>(window)) : 0;
    if (!brush) brush = static_cast<LResult>(SysGetStockObject(WHITE_BRUSH));
    FillClient(dc, static_cast<SysGdiObject>(brush));
    const Dc& state = D().dcs[dc];
    D().textLooks[window] = {true, sim::ResolveColor(state.text), state.bkMode, sim::ResolveColor(state.background),
                             static_cast<SysGdiObject>(brush)};
    SysReleaseDC(window, dc);
    if (Info(window) && (Info(window)->style & WS_BORDER)) DrawBorder(window, 0x000000);
}

bool ReturnsItsResult(unsigned message) {
    return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG;
}

}  // namespace

namespace sim::detail {

// The hit test of the platform's default procedure, in screen coordinates.
LResult HitTest(Hwnd window, LParam lParam) {
    const sim::WindowInfo* info = Info(window);
    if (!info) return HTNOWHERE;
    const SysPoint p{static_cast<std::int16_t>(lParam & 0xFFFF), static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)};
    auto inside = [p](const SysRect& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    if (!inside(info->rect)) return HTNOWHERE;
    if (info->style & WS_VSCROLL) {
        const int border = (info->style & WS_BORDER) ? 1 : 0;
        if (p.x >= info->rect.right - border - 16 && p.x < info->rect.right - border) return HTVSCROLL;
    }
    if (inside(info->client)) return HTCLIENT;
    return (info->style & (WS_BORDER | WS_DLGFRAME)) ? HTBORDER : HTNOWHERE;
}

LResult ControlProc(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    sim::WindowInfo* info = Info(window);
    if (!info) return 0;
    sim::Event e = Make(sim::Kind::ControlProc, window);
    e.message = message;
    e.wParam = wParam;
    e.lParam = lParam;
    Record(e);
    const bool edit = IsEdit(*info);
    switch (message) {
        case WM_SETTEXT:
            info->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            return 1;
        case WM_SETFONT: info->font = static_cast<SysFont>(wParam); return 0;
        case WM_GETFONT: return static_cast<LResult>(info->font);
        case BM_GETCHECK: return info->checked ? BST_CHECKED : 0;
        case EM_SETREADONLY:
            if (!edit) return 0;
            info->style = wParam ? info->style | ES_READONLY : info->style & ~ES_READONLY;
            return 1;
        case EM_GETRECT:
            if (lParam) *reinterpret_cast<SysRect*>(lParam) = FormatRect(*info);
            return 0;
        case EM_GETLINECOUNT: {
            if (!edit || !(info->style & ES_MULTILINE)) return 1;
            const SysRect r = FormatRect(*info);
            return sim::WrappedLines(info->text, r.right - r.left, info->font);
        }
        case WM_PAINT: PaintControl(window); return 0;
        case WM_NCHITTEST: return HitTest(window, lParam);
        case WM_GETDLGCODE: return edit ? 0x0089 : 0;  // an edit wants the arrows, the characters and all keys
        case WM_SETCURSOR: return 0;
        // Editing, as far as the tests look at it: a character is added, a
        // backspace takes one away, a paste adds "<paste>", a cut empties.
        case WM_CHAR:
            if (!edit || (info->style & ES_READONLY)) return 0;
            if (wParam == VK_BACK) {
                // One character, all its bytes.
                while (!info->text.empty() && (static_cast<unsigned char>(info->text.back()) & 0xC0) == 0x80)
                    info->text.pop_back();
                if (!info->text.empty()) info->text.pop_back();
            } else {
                AppendUtf8(info->text, static_cast<std::uint32_t>(wParam));
            }
            return 0;
        case WM_PASTE:
            if (edit) info->text += "<paste>";
            return 0;
        case WM_CUT:
            if (edit) info->text.clear();
            return 0;
        case WM_LBUTTONDOWN:
            if (edit) D().focus = window;
            return 0;
        default:
            // A combo box hands its parts' colour requests on to its parent.
            if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && EqualNoCase(info->className, "ComboBox"))
                return info->parent ? SysSendMessage(info->parent, message, wParam, lParam) : 0;
            return 0;
    }
}

LResult DialogDispatch(Hwnd dialog, unsigned message, WParam wParam, LParam lParam) {
    const sim::WindowInfo* info = Info(dialog);
    if (!info || !info->dialogProc) return 0;
    D().msgResults[dialog] = 0;
    ++D().dispatched;
    const std::intptr_t handled = info->dialogProc(dialog, message, wParam, lParam);
    if (ReturnsItsResult(message)) return handled;
    if (handled) return sim::DialogMsgResult(dialog);
    if (message == WM_NCHITTEST) return HitTest(dialog, lParam);
    return 0;
}

}  // namespace sim::detail

// ---- the controls for tests -------------------------------------------------------------

namespace sim {

const std::vector<DialogTemplate>& DialogTemplates() { return kTemplates; }

const DialogTemplate* FindDialogTemplate(const std::string& name) {
    for (const DialogTemplate& t : kTemplates)
        if (EqualNoCase(t.name, name)) return &t;
    return nullptr;
}


Hwnd AddControl(const ControlSpec& wanted) {
    WindowInfo info;
    info.own = true;
    info.parent = wanted.parent;
    info.className = wanted.className;
    info.module = D().playerModule;
    info.style = wanted.style;
    info.id = wanted.id;
    info.text = wanted.text;
    info.visible = (wanted.style & WS_VISIBLE) != 0;
    info.proc = ControlProc;
    SysRect r = wanted.rect;
    if (const WindowInfo* parent = Info(wanted.parent))
        r = {r.left + parent->client.left, r.top + parent->client.top, r.right + parent->client.left,
             r.bottom + parent->client.top};
    info.rect = r;
    const int f = (!wanted.parent && (wanted.style & WS_DLGFRAME)) ? kDialogFrame : 0;
    info.client = {r.left + f, r.top + f, r.right - f, r.bottom - f};
    return NewWindow(info);
}

void MakeDialogWindow(Hwnd window, SysDlgProc proc) {
    if (WindowInfo* info = Info(window)) info->dialogProc = proc;
}

void PaintWindow(Hwnd window) { SysSendMessage(window, WM_PAINT, 0, 0); }

void PaintDialog(Hwnd dialog) {
    if (!Info(dialog)) return;
    const SysDc dc = SysGetDC(dialog);
    const LResult brush = SysSendMessage(dialog, WM_CTLCOLORMSGBOX + 4, dc, static_cast<LParam>(dialog));
    FillClient(dc, brush ? static_cast<SysGdiObject>(brush) : SysGetStockObject(WHITE_BRUSH));
    SysReleaseDC(dialog, dc);
    std::function<void(Hwnd)> paintChildren = [&](Hwnd parent) {
        std::vector<Hwnd> children;
        for (auto& [handle, info] : D().windows)
            if (info.parent == parent && info.visible) children.push_back(handle);
        for (Hwnd child : children) {
            if (!Info(child)) continue;
            PaintWindow(child);
            paintChildren(child);
        }
    };
    paintChildren(dialog);
}

void SetViewer(Viewer viewer) { D().viewer = std::move(viewer); }
Hwnd OpenDialog() { return D().dialogs.empty() ? 0 : D().dialogs.back().window; }
Hwnd Control(Hwnd dialog, int id) { return FindControl(dialog, id); }
const WindowInfo* ControlInfo(Hwnd dialog, int id) { return Info(FindControl(dialog, id)); }
void FailDialogs(bool fail) { D().failDialogs = fail; }

bool Click(Hwnd dialog, int id) {
    const Hwnd control = FindControl(dialog, id);
    WindowInfo* info = Info(control);
    if (!SysIsWindowVisible(control) || !Usable(info) || !IsButton(*info)) return false;
    if (IsRadio(*info)) {
        // An automatic radio button checks itself and clears the others of
        // its group (all the radio buttons of a panel form one group).
        for (auto& [handle, other] : D().windows)
            if (other.parent == dialog && IsRadio(other)) other.checked = handle == control;
    }
    D().focus = control;
    Notify(dialog, id, BN_CLICKED, control);
    return true;
}

bool TypeInto(Hwnd dialog, int id, const std::string& text) {
    const Hwnd control = FindControl(dialog, id);
    WindowInfo* info = Info(control);
    if (!SysIsWindowVisible(control) || !Usable(info) || !IsEdit(*info)) return false;
    D().focus = control;
    info->text = text;
    return true;
}

bool PressKey(Hwnd dialog, unsigned virtualKey) {
    if (!Info(dialog)) return false;
    if (virtualKey == VK_ESCAPE) {
        Notify(dialog, IDCANCEL, BN_CLICKED, FindControl(dialog, IDCANCEL));
        return true;
    }
    if (virtualKey != VK_RETURN) return false;
    // The default push button, if it can be pressed; IDOK otherwise.
    for (auto& [handle, info] : D().windows) {
        if (info.parent == dialog && IsButton(info) && (info.style & 0x0F) == BS_DEFPUSHBUTTON && info.enabled) {
            Notify(dialog, info.id, BN_CLICKED, handle);
            return true;
        }
    }
    Notify(dialog, IDOK, BN_CLICKED, FindControl(dialog, IDOK));
    return true;
}

std::optional<SysLogFont> Font(SysFont font) {
    auto it = D().fonts.find(font);
    if (it == D().fonts.end()) return std::nullopt;
    return it->second;
}

int LiveFontsCreated() { return static_cast<int>(D().fontCreatedByPlayer.size()); }
int BadFontDeletes() { return D().badFontDeletes; }
void FailCreateFont(bool fail) { D().failCreateFont = fail; }
void SetLogPixelsY(int dpi) { D().logPixelsY = dpi; }

int AverageCharWidth(SysFont font) {
    auto it = D().fonts.find(font);
    const int size = it == D().fonts.end() ? 11 : PixelSize(it->second);
    return std::max(1, (size * 6 + 5) / 11);  // 6 pixels at the template's 11
}

int TextHeight(SysFont font) {
    auto it = D().fonts.find(font);
    if (it == D().fonts.end()) return 0;
    const SysLogFont& f = it->second;
    // A negative height asks for the character height, a positive one for
    // the cell height; the cell adds two pixels of leading.
    return f.height < 0 ? PixelSize(f) + 2 : PixelSize(f);
}

int WrappedLines(const std::string& text, int width, SysFont font) {
    const int perLine = std::max(1, width / AverageCharWidth(font));
    int lines = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Greedy wrap: as many words as fit; a word longer than a line is cut.
        int inLine = 0;
        int paragraphLines = 1;
        std::size_t i = 0;
        while (i < paragraph.size()) {
            if (paragraph[i] == ' ') {
                if (inLine < perLine) ++inLine;  // a blank at the end of a line is absorbed
                ++i;
                continue;
            }
            std::size_t wordEnd = paragraph.find(' ', i);
            if (wordEnd == std::string::npos) wordEnd = paragraph.size();
            int word = static_cast<int>(wordEnd - i);
            if (inLine > 0 && inLine + word > perLine) {
                ++paragraphLines;
                inLine = 0;
            }
            while (word > perLine) {
                ++paragraphLines;
                word -= perLine;
            }
            inLine += word;
            i = wordEnd;
        }
        lines += paragraphLines;
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

}  // namespace sim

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

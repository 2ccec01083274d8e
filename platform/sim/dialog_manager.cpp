// The simulated desktop's dialog manager and built-in controls: the panels'
// templates, the controls' procedure (text, fonts, checks, editing, painting,
// the hit test), the dialog's handling of its messages, and the fonts'
// measures with the multi-line edit's word wrap.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

bool IsEdit(const sim::WindowInfo& info) { return sim::detail::EqualNoCase(info.className, "Edit"); }

bool IsButton(const sim::WindowInfo& info) { return sim::detail::EqualNoCase(info.className, "Button"); }

bool IsRadio(const sim::WindowInfo& info) { return IsButton(info) && (info.style & 0x0F) == BS_AUTORADIOBUTTON; }

bool Usable(const sim::WindowInfo* info) { return info && info->visible && info->enabled; }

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

namespace sim {

const std::vector<DialogTemplate>& DialogTemplates() { return kTemplates; }

const DialogTemplate* FindDialogTemplate(const std::string& name) {
    for (const DialogTemplate& t : kTemplates)
        if (EqualNoCase(t.name, name)) return &t;
    return nullptr;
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

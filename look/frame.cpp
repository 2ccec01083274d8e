// The procedure of the panels' controls: raised and sunken frames painted
// over the control after it has painted itself, framed statics enlarged
// once, and read-only texts that ignore editing and drag the panel.
#include <cstdio>
#include <cstring>

#include "look/look.h"
#include "look/look_internal.h"
#include "platform/winconst.h"

namespace look {

namespace {

bool IsClass(Hwnd window, const char* name) {
    char className[20] = "";
    SysGetClassName(window, className, sizeof className);
    return std::strcmp(className, name) == 0;
}

// A framed Static gets a border and grows by one pixel on each side, once:
// the border style, set before the move, stops it the next time.  Statics
// of the rectangle and frame kinds, and one at x or y 0 of its parent, stay.
void EnlargeFramedStatic(Hwnd control) {
    const std::uint32_t style = SysGetWindowStyle(control);
    const unsigned kind = style & 0x0F;
    if ((style & WS_BORDER) || (kind >= SS_BLACKRECT && kind <= SS_WHITEFRAME)) return;
    SysRect r{};
    SysGetWindowRect(control, &r);
    SysPoint corner{r.left, r.top};
    SysScreenToClient(SysGetParent(control), &corner);
    if (corner.x == 0 || corner.y == 0) return;
    SysSetWindowStyle(control, style | WS_BORDER);
    SysMoveWindow(control, corner.x - 1, corner.y - 1, r.right - r.left + 2, r.bottom - r.top + 2, false);
}

LParam ScreenPointOf(Hwnd control, LParam lParam) {
    SysPoint p{static_cast<std::int16_t>(lParam & 0xFFFF), static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)};
    SysClientToScreen(control, &p);
    return static_cast<LParam>((static_cast<std::uint32_t>(p.y & 0xFFFF) << 16) | (p.x & 0xFFFF));
}

// An Edit with "ReadOnly": no editing, no clipboard, and a press or release
// of the left button is the panel's caption being pressed or released.
LResult ReadOnlyMessage(Hwnd control, unsigned message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_SETCURSOR: return 1;
        case WM_NCHITTEST:
            if (SysDefWindowProc(control, message, wParam, lParam) == HTCLIENT) return HTCLIENT;
            return PassOn(control, message, wParam, lParam);  // the scroll bar answers for itself
        case WM_GETDLGCODE: return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR: return 1;
        case WM_MOUSEMOVE:
            // The mouse over the text is over the panel's caption, as a press is.
            SysPostMessage(SysGetParent(control), WM_NCMOUSEMOVE, HTCAPTION, ScreenPointOf(control, lParam));
            return PassOn(control, message, wParam, lParam);
        case WM_LBUTTONDOWN:
            SysPostMessage(SysGetParent(control), WM_NCLBUTTONDOWN, HTCAPTION, ScreenPointOf(control, lParam));
            return 1;
        case WM_LBUTTONUP:
            SysPostMessage(SysGetParent(control), WM_NCLBUTTONUP, HTCAPTION, ScreenPointOf(control, lParam));
            return 1;
        case WM_LBUTTONDBLCLK:
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE: return 1;
        default: return PassOn(control, message, wParam, lParam);
    }
}

// The two colours of ring i of `depth`: left and top, then right and bottom.
// 0 for a colour means the pen stays as it is.
struct Ring {
    SysGdiObject first, second;
};

}  // namespace

int EffectiveFrameStyle(Hwnd control) {
    int style = SysGetProp(control, "CtlStyle");
    if (style == 0 && IsClass(control, "Static") && (SysGetWindowStyle(control) & WS_GROUP)) style = FRAME_SUNKEN_BEZEL;
    if (style == 0 && (IsClass(control, "Edit") || IsClass(control, "ComboLBox"))) {
        const Hwnd parent = SysGetParent(control);
        if (parent && IsClass(parent, "ComboBox")) style = SysGetProp(parent, "CtlStyle");
    }
    return style;
}

int FrameDepth(Hwnd control, int style) {
    const int depth = static_cast<std::int16_t>(SysGetProp(control, "CtlDepth"));
    if (depth != 0) return depth;
    switch (style) {
        case FRAME_RAISED:
        case FRAME_SUNKEN: return 1;
        case FRAME_RAISED_BEZEL:
        case FRAME_SUNKEN_BEZEL: return 2;
        default: return 0;
    }
}

void DrawControlFrame(Hwnd control, int style, int depth) {
    const SysGdiObject white = SysCreatePen(PS_SOLID, 1, kLookWhite);
    const SysGdiObject dark = SysCreatePen(PS_SOLID, 1, kLookDarkGrey);
    const SysGdiObject light = SysCreatePen(PS_SOLID, 1, kLookLightGrey);
    const SysDc dc = SysGetWindowDC(control);
    SysRect r{};
    SysGetWindowRect(control, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const SysGdiObject kept = SysSelectObject(dc, dark);
    for (int i = 0; i < depth; ++i) {
        Ring ring{0, 0};
        const bool outermost = i == 0, innermost = i == depth - 1;
        switch (style) {
            case FRAME_RAISED: ring = {white, dark}; break;
            case FRAME_SUNKEN: ring = {dark, white}; break;
            case FRAME_RAISED_BEZEL:
                ring = outermost ? Ring{white, dark} : innermost ? Ring{dark, white} : Ring{light, light};
                break;
            case FRAME_SUNKEN_BEZEL:
                ring = outermost ? Ring{dark, white} : innermost ? Ring{white, dark} : Ring{light, light};
                break;
            default: break;  // flat: the dark-grey pen throughout
        }
        if (ring.first) SysSelectObject(dc, ring.first);
        if (i < w / 2) {
            SysMoveTo(dc, i, h - i - 1);
            SysLineTo(dc, i, i);
        }
        if (i < h / 2) {
            SysMoveTo(dc, i, i);
            SysLineTo(dc, w - i, i);
        }
        if (ring.second) SysSelectObject(dc, ring.second);
        if (i < w / 2) {
            SysMoveTo(dc, w - i - 1, i);
            SysLineTo(dc, w - i - 1, h - i);
        }
        if (i < h / 2) {
            SysMoveTo(dc, w - i - 1, h - i - 1);
            SysLineTo(dc, i - 1, h - i - 1);
        }
    }
    SysSelectObject(dc, kept);
    SysReleaseDC(control, dc);
    SysDeleteObject(white);
    SysDeleteObject(dark);
    SysDeleteObject(light);
}

void RepaintDependentControl(Hwnd control, const char* name) {
    const int id = SysGetProp(control, name);
    if (id == 0) return;
    if (const Hwnd over = SysGetDlgItem(SysGetParent(control), id)) SysInvalidateRect(over, true);
}

LResult FramedControlProc(Hwnd control, unsigned message, WParam wParam, LParam lParam) {
    const bool isStatic = IsClass(control, "Static");
    if (isStatic && SysGetProp(control, "CtlStyle")) EnlargeFramedStatic(control);
    const int style = EffectiveFrameStyle(control);
    const int depth = FrameDepth(control, style);

    if (message == WM_NCDESTROY) return Unsubclass(control, message, wParam, lParam);
    const LResult result = SysGetProp(control, "ReadOnly") && IsClass(control, "Edit")
                               ? ReadOnlyMessage(control, message, wParam, lParam)
                               : PassOn(control, message, wParam, lParam);
    // The control's border is drawn with its frame (WM_NCPAINT) and its
    // inside later (WM_PAINT): the ring goes over the border at once, so that
    // the screen never shows the plain border between the two.
    if (message == WM_NCPAINT && style != 0) DrawControlFrame(control, style, depth);
    if (message == WM_PAINT && style != 0) {
        DrawControlFrame(control, style, depth);
        char name[16];
        for (int k = 0; k < 20; ++k) {
            std::snprintf(name, sizeof name, "CtlDep%d", k);
            RepaintDependentControl(control, name);
        }
    }
    return result;
}

}  // namespace look

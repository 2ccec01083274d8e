// The look's panel-level handler: the panel's brushes, the controls' colour
// requests, the panel dragged by its background and border, and the
// installation and stripping of the look on every control.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "look/look.h"
#include "look/look_internal.h"
#include "platform/winconst.h"

namespace look {

std::int16_t WindowsVersion = 0;
SysInstance LookInstance = 0;

// clang-format off
const std::uint8_t PanelPattern[kPanelPatternInfoSize + 8 * 4] = {
    // header: size 40, width 8, height 8 (bottom row first), 1 plane,
    // 1 bit per pixel, no compression, the rest 0
    40, 0, 0, 0,  8, 0, 0, 0,  8, 0, 0, 0,  1, 0,  1, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    // colour table, blue-green-red-reserved: 0 white, 1 light grey
    255, 255, 255, 0,  192, 192, 192, 0,
    // the rows, bottom first, each padded to 32 bits; a set bit is light grey
    0xAB, 0, 0, 0,  0x77, 0, 0, 0,  0xBA, 0, 0, 0,  0xDD, 0, 0, 0,
    0xAE, 0, 0, 0,  0x77, 0, 0, 0,  0xEA, 0, 0, 0,  0xDD, 0, 0, 0,
};
// clang-format on

namespace {

constexpr LParam kStrip = 1;

// The names of a look property; the "CtlDep" names are made with "CtlDep%d".
constexpr const char* kLookProps[] = {"CtlColor", "CtlStyle", "CtlDepth", "CtlTrans", "CtlBlue", "ReadOnly"};

SysGdiObject Brush(Hwnd panel, const char* name) { return static_cast<SysGdiObject>(SysGetPropValue(panel, name)); }

void SetUp(Hwnd panel) {
    const std::uint32_t version = SysGetVersion();
    WindowsVersion = static_cast<std::int16_t>(100 * (version & 0xFF) + ((version >> 8) & 0xFF));

    const SysDc dc = SysGetDC(panel);
    const SysGdiObject pattern = SysCreateDIBitmap(dc, PanelPattern, PanelPattern + kPanelPatternInfoSize);
    SysReleaseDC(panel, dc);
    SysSetPropValue(panel, "PBr", SysCreatePatternBrush(pattern));
    SysSetPropValue(panel, "SBr", SysCreateSolidBrush(kLookCyan));
    SysSetPropValue(panel, "GBr", SysCreateSolidBrush(kLookLightGrey));
    SysDeleteObject(pattern);  // the pattern brush keeps its own copy

    LookInstance = SysGetWindowInstance(panel);
    // Callbacks need no procedure instances here: the "PrEnum" pair holds
    // the procedure itself.
    SysEnumChildWindows(panel, LookEnumControlProc, 0);
    SetHalves(panel, "PrEnumHI", "PrEnumLO", reinterpret_cast<std::uintptr_t>(&LookEnumControlProc));
}

// The captionless panel moves when its background or border is dragged.
std::intptr_t HitTest(Hwnd panel, WParam wParam, LParam lParam) {
    const LResult hit = SysDefWindowProc(panel, WM_NCHITTEST, wParam, lParam);
    if (hit != HTCLIENT && hit != HTBORDER) return 0;
    SysSetDlgMsgResult(panel, HTCAPTION);
    return 1;
}

void StripControls(Hwnd panel) {
    const auto proc = reinterpret_cast<SysEnumProc>(Halves(panel, "PrEnumHI", "PrEnumLO"));
    if (proc) SysEnumChildWindows(panel, proc, kStrip);
}

void CleanUp(Hwnd panel) {
    for (const char* name : {"PBr", "SBr", "GBr"}) {
        SysDeleteObject(Brush(panel, name));
        SysRemoveProp(panel, name);
    }
    SysRemoveProp(panel, "PrEnumHI");
    SysRemoveProp(panel, "PrEnumLO");
}

}  // namespace

std::intptr_t LookColorRequest(Hwnd panel, SysDc dc, Hwnd control, int kind) {
    const unsigned text = SysGetProp(control, "CtlColor");
    if (kind < 0 || kind > CTLCOLOR_STATIC) return 0;
    if (kind == CTLCOLOR_DLG) return static_cast<std::intptr_t>(Brush(panel, "PBr"));
    if (kind == CTLCOLOR_LISTBOX && WindowsVersion >= 310 && (SysGetWindowStyle(control) & 0x0F) == 2)
        SysSetProp(control, "CtlTrans", 1);  // kept until the panel's clean-up
    SysSetTextColor(dc, PaletteIndex(text));
    if (SysGetProp(control, "CtlTrans")) {
        SysSetBkMode(dc, TRANSPARENT);
        SysSetBkColor(dc, kLookLightGrey);
        return static_cast<std::intptr_t>(Brush(panel, "PBr"));
    }
    if (const unsigned blue = SysGetProp(control, "CtlBlue")) {
        SysSetBkMode(dc, OPAQUE);
        SysSetBkColor(dc, PaletteIndex(blue));
        // The panel holds one brush of the last colour asked for.
        SysDeleteObject(Brush(panel, "SBr"));
        const SysGdiObject brush = SysCreateSolidBrush(PaletteIndex(blue));
        SysSetPropValue(panel, "SBr", brush);
        return static_cast<std::intptr_t>(brush);
    }
    SysSetBkMode(dc, OPAQUE);
    SysSetBkColor(dc, kLookLightGrey);
    return static_cast<std::intptr_t>(Brush(panel, "GBr"));
}

std::intptr_t LookDialogMessage(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    // The platform's colour messages carry the kind in the message itself.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        return LookColorRequest(panel, static_cast<SysDc>(wParam), static_cast<Hwnd>(lParam),
                                static_cast<int>(message - WM_CTLCOLORMSGBOX));
    switch (message) {
        case WM_INITDIALOG: SetUp(panel); return 0;
        case WM_NCHITTEST: return HitTest(panel, wParam, lParam);
        case WM_DESTROY: StripControls(panel); return 0;
        case WM_NCDESTROY: CleanUp(panel); return 0;
        default: return 0;
    }
}

int LookEnumControlProc(Hwnd control, LParam value) {
    if (value == kStrip) {
        for (const char* name : kLookProps) SysRemoveProp(control, name);
        char name[16];
        for (int k = 0; k < 20; ++k) {
            std::snprintf(name, sizeof name, "CtlDep%d", k);
            SysRemoveProp(control, name);
        }
        return 1;
    }
    char className[100] = "";
    SysGetClassName(control, className, sizeof className);
    const bool combo = std::strcmp(className, "ComboBox") == 0 || std::strcmp(className, "ComboLBox") == 0;
    SubclassControl(control, combo ? ComboControlProc : FramedControlProc);
    return 1;
}

void SubclassControl(Hwnd control, SysWndProc proc) {
    // The installed procedure is its own instance: "PrIn" holds it.
    const SysProc instance = SysProcOf(proc);
    const SysProc previous = SysSetWindowProc(control, instance);
    SetHalves(control, "PrHI", "PrLO", previous);
    SetHalves(control, "PrInHI", "PrInLO", instance);
}

void SetHalves(Hwnd window, const char* high, const char* low, std::uintptr_t value) {
    SysSetPropValue(window, high, (static_cast<std::uint64_t>(value) >> 32) & 0xFFFFFFFFu);
    SysSetPropValue(window, low, value & 0xFFFFFFFFu);
}

std::uintptr_t Halves(Hwnd window, const char* high, const char* low) {
    return static_cast<std::uintptr_t>((static_cast<std::uint64_t>(SysGetPropValue(window, high)) << 32) |
                                       (SysGetPropValue(window, low) & 0xFFFFFFFFu));
}

LResult PassOn(Hwnd control, unsigned message, WParam wParam, LParam lParam) {
    const SysProc previous = Halves(control, "PrHI", "PrLO");
    if (!previous) return SysDefWindowProc(control, message, wParam, lParam);
    return SysCallWindowProc(previous, control, message, wParam, lParam);
}

LResult Unsubclass(Hwnd control, unsigned message, WParam wParam, LParam lParam) {
    const SysProc previous = Halves(control, "PrHI", "PrLO");
    const LResult result = PassOn(control, message, wParam, lParam);
    if (previous) SysSetWindowProc(control, previous);
    SysRemoveProp(control, "PrHI");
    SysRemoveProp(control, "PrLO");
    // The instance is the procedure itself: there is nothing to free.
    SysRemoveProp(control, "PrInHI");
    SysRemoveProp(control, "PrInLO");
    return result;
}

}  // namespace look

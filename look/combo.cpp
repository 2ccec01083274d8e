// The procedure of combo boxes and their lists: the colour requests of the
// combo box's own edit field and list are answered with its "CtlColor" over
// light grey, and a drop-down list is framed like the other controls.
#include "look/look.h"
#include "look/look_internal.h"
#include "platform/winconst.h"

namespace look {

LResult ComboControlProc(Hwnd control, unsigned message, WParam wParam, LParam lParam) {
    const std::uint32_t style = SysGetWindowStyle(control);
    if (message == WM_NCDESTROY) return Unsubclass(control, message, wParam, lParam);
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        const SysDc dc = static_cast<SysDc>(wParam);
        SysSetBkMode(dc, TRANSPARENT);
        SysSetTextColor(dc, PaletteIndex(SysGetProp(control, "CtlColor")));
        SysSetBkColor(dc, kLookLightGrey);
        if (WindowsVersion >= 310) return static_cast<LResult>(SysGetStockObject(LTGRAY_BRUSH));
        return PassOn(control, message, wParam, lParam);
    }
    if (message == WM_PAINT && (style & 0x0F) == CBS_DROPDOWNLIST) return FramedControlProc(control, message, wParam, lParam);
    return PassOn(control, message, wParam, lParam);
}

}  // namespace look

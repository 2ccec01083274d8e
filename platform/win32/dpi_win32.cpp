// What the panels need to keep their shape at any dots per inch: dialog
// units in pixels of a panel, and the panel icon shown at a given size.
#include <windows.h>

#include <map>

#include "platform/platform.h"

bool SysMapDialogRect(Hwnd dialog, SysRect* rect) {
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    if (!MapDialogRect(reinterpret_cast<HWND>(dialog), &r)) return false;
    *rect = {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)};
    return true;
}

bool SysSetIconImage(Hwnd control, int iconId, int size) {
    // Each size is loaded once and kept for the run: a static control does
    // not release an icon it is given, and a panel opens many times.
    static std::map<std::pair<int, int>, HICON> loaded;
    HICON& icon = loaded[{iconId, size}];
    if (!icon)
        icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON, size,
                                             size, LR_DEFAULTCOLOR));
    if (!icon) return false;
    const HWND window = reinterpret_cast<HWND>(control);
    SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    // The control takes the icon's size on its own; set it all the same, in
    // case it keeps the size it had.
    return SetWindowPos(window, nullptr, 0, 0, size, size, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

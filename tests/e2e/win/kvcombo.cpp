// kvcombo: a test-only dialog with a simple, a drop-down and a drop-down-list
// combo box, shown with the player's 3-D look, so that the end-to-end tests
// can read ComboControlProc's colours and frame off the screen.  Each combo box
// gets "CtlStyle" 2 (sunken) and "CtlColor" 13 (red in the default
// palette).  It prints, once the dialog is painted, one line per combo box:
//   ID L T R B EDIT_L EDIT_T EDIT_R EDIT_B LIST_L LIST_T LIST_R LIST_B
// (screen coordinates; the edit field's rectangle is 0 0 0 0 when there is
// none), then "ready", and ends when the dialog is closed (its Close button
// or Escape).
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "platform/platform.h"

// The look's panel-level handler (look/look.h, whose constants windows.h
// would clash with).
namespace look {
std::intptr_t LookDialogMessage(Hwnd panel, unsigned message, WParam wParam, LParam lParam);
}

namespace {

constexpr UINT kReport = WM_APP + 1;

void Report(HWND dialog) {
    for (int id = 601; id <= 603; ++id) {
        HWND combo = GetDlgItem(dialog, id);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        GetComboBoxInfo(combo, &info);
        RECT c{}, e{}, l{};
        GetWindowRect(combo, &c);
        if (info.hwndItem && info.hwndItem != combo) GetWindowRect(info.hwndItem, &e);
        if (info.hwndList) GetWindowRect(info.hwndList, &l);
        std::printf("%d %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", id, c.left, c.top, c.right, c.bottom, e.left,
                    e.top, e.right, e.bottom, l.left, l.top, l.right, l.bottom);
    }
    std::printf("ready\n");
    std::fflush(stdout);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const std::intptr_t handled = look::LookDialogMessage(reinterpret_cast<Hwnd>(dialog), message, wParam, lParam))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            for (int id = 601; id <= 603; ++id) {
                HWND combo = GetDlgItem(dialog, id);
                SetPropA(combo, "CtlStyle", reinterpret_cast<HANDLE>(2));
                SetPropA(combo, "CtlColor", reinterpret_cast<HANDLE>(13));
                for (const char* item : {"MMMMMMMM", "WWWWWWWW", "HHHHHHHH"})
                    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
                SendMessageA(combo, CB_SETCURSEL, 0, 0);
            }
            SetTimer(dialog, 1, 60000, nullptr);  // never outlives its test
            PostMessageA(dialog, kReport, 0, 0);
            return TRUE;
        case kReport:
            UpdateWindow(dialog);
            Report(dialog);
            return TRUE;
        case WM_TIMER: EndDialog(dialog, 2); return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

int main() {
    return static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), "KVCOMBO", nullptr, DialogProc, 0));
}

// The form panel: up to nine one-line fields tied to the script's variables
// $1 to $9.  Each field starts with its variable's value; Continue stores
// every offered field back, Stop stores nothing.
#include <cstring>

#include "panels/panel_shared.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "core/core.h"

namespace {

void InitFormPanel(Hwnd panel) {
    BeginPanelOpening(panel);
    ApplyButtonModes(panel);
    SetPanelTitle(panel);
    if (core::ThePlayer.settings.look3d) {
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) SetControlProp(panel, IDC_LABEL_BASE + n, "CtlTrans", 1);
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlBlue", core::ThePlayer.settings.ctlBlueValue);
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlColor", core::ThePlayer.settings.ctlColorValue);
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlStyle", 2);  // sunken
        }
    }
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        if (EntryOffered("DLGEDIT_", n)) {
            SysSetDlgItemText(panel, IDC_LABEL_BASE + n, core::ThePlayer.panel.items[n].caption);
            SysSetDlgItemText(panel, IDC_FIELD_BASE + n, core::ThePlayer.reader.variables[n]);
        } else {
            HideControl(panel, IDC_LABEL_BASE + n);
            HideControl(panel, IDC_FIELD_BASE + n);
        }
    }

    OpenMenuOrForm(panel, FormPanelProc);
}

void EndFormPanel(Hwnd panel, std::uint16_t nextState) {
    core::ThePlayer.reader.line.remaining = 0;
    core::ThePlayer.reader.line.readPos = 0;
    core::ThePlayer.shell.state = nextState;
    ClosePanel(panel);
}

}  // namespace

std::intptr_t FormPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    if (std::intptr_t result; PanelSharedMessage(panel, message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_NCPAINT:
            // The cursor is parked on Continue and shows once the panel is
            // on the screen, not while the desktop still shows what was
            // before it.
            PanelOnScreen(panel);
            return 0;
        case WM_INITDIALOG:
            InitFormPanel(panel);
            return 1;
        case WM_COMMAND:
            switch (CommandId(wParam)) {
                case IDC_CONTINUE:
                    if (TakePanelCommand(IDC_CONTINUE)) {
                        // Whatever the fields hold now is stored, an empty text too.
                        for (int n = 1; n <= MENU_ITEM_COUNT; ++n)
                            if (EntryOffered("DLGEDIT_", n)) {
                                SysGetDlgItemText(panel, IDC_FIELD_BASE + n, core::ThePlayer.reader.variables[n], VARIABLE_SIZE);
                                // The viewer's text: typed as written wherever it is used.
                                core::ThePlayer.reader.fromViewer[n] = true;
                            }
                        EndFormPanel(panel, STATE_NEXT);
                    }
                    return 1;
                case IDC_STOP:
                    if (TakePanelCommand(IDC_STOP)) EndFormPanel(panel, STATE_FINISH);
                    return 1;
                default: return 0;
            }
        default: return 0;
    }
}

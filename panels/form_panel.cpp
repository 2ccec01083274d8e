// The form panel: up to nine one-line fields tied to the script's variables
// $1 to $9.  Each field starts with its variable's value; Continue stores
// every offered field back, Stop stores nothing.
#include <cstring>

#include "panels/panel_shared.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "core/core.h"

namespace panels {

namespace {

void InitFormPanel(core::Player& player, Hwnd panel) {
    BeginPanelOpening(player, panel);
    ApplyButtonModes(player.settings, panel);
    SetPanelTitle(player, panel);
    if (player.settings.look3d) {
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) SetControlProp(panel, IDC_LABEL_BASE + n, "CtlTrans", 1);
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlBlue", player.settings.ctlBlueValue);
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlColor", player.settings.ctlColorValue);
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlStyle", 2);  // sunken
        }
    }
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        if (EntryOffered(player, "DLGEDIT_", n)) {
            SysSetDlgItemText(panel, IDC_LABEL_BASE + n, player.panel.items[n].caption);
            SysSetDlgItemText(panel, IDC_FIELD_BASE + n, player.reader.variables[n]);
        } else {
            HideControl(panel, IDC_LABEL_BASE + n);
            HideControl(panel, IDC_FIELD_BASE + n);
        }
    }

    OpenMenuOrForm(player, panel, FormPanelProc);
}

void EndFormPanel(core::Player& player, Hwnd panel, std::uint16_t nextState) {
    player.reader.line.remaining = 0;
    player.reader.line.readPos = 0;
    player.shell.state = nextState;
    ClosePanel(player, panel);
}

}  // namespace

std::intptr_t FormPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    core::Player& player = core::ThePlayer;
    if (std::intptr_t result; PanelSharedMessage(player, panel, message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_NCPAINT:
            // The cursor is parked on Continue and shows once the panel is
            // on the screen, not while the desktop still shows what was
            // before it.
            PanelOnScreen(player, panel);
            return 0;
        case WM_INITDIALOG:
            InitFormPanel(player, panel);
            return 1;
        case WM_COMMAND:
            switch (CommandId(wParam)) {
                case IDC_CONTINUE:
                    if (TakePanelCommand(player, IDC_CONTINUE)) {
                        // Whatever the fields hold now is stored, an empty text too.
                        for (int n = 1; n <= MENU_ITEM_COUNT; ++n)
                            if (EntryOffered(player, "DLGEDIT_", n)) {
                                SysGetDlgItemText(panel, IDC_FIELD_BASE + n, player.reader.variables[n], VARIABLE_SIZE);
                                // The viewer's text: typed as written wherever it is used.
                                player.reader.fromViewer[n] = true;
                            }
                        EndFormPanel(player, panel, STATE_NEXT);
                    }
                    return 1;
                case IDC_STOP:
                    if (TakePanelCommand(player, IDC_STOP)) EndFormPanel(player, panel, STATE_FINISH);
                    return 1;
                default: return 0;
            }
        default: return 0;
    }
}

}  // namespace panels

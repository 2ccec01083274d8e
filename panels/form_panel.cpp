// The form panel: up to nine one-line fields tied to the script's variables
// $1 to $9.  Each field starts with its variable's value; Continue stores
// every offered field back, Stop stores nothing.
#include <cstring>

#include "panels/panel_shared.h"
#include "platform/winconst.h"
#include "resources/korvel.h"

namespace {

// Field n is offered when it has a label and the template holds it: the
// template's name compares not less than "DLGEDIT_" and the digit n.
bool FormFieldOffered(int n) {
    char threshold[] = "DLGEDIT_0";
    threshold[8] = static_cast<char>('0' + n);
    return MenuItems[n].caption[0] != '\0' && std::strcmp(PanelRequest.templateName, threshold) >= 0;
}

void InitFormPanel(Hwnd panel) {
    BeginPanelOpening(panel);
    ApplyButtonModes(panel);
    if (PanelText.text[0] != '\0') {
        if (PanelSettings.look3d) {
            SetControlProp(panel, IDC_FRAME, "CtlStyle", 4);  // sunken bezel
            SetControlProp(panel, IDC_FRAME, "CtlDepth", 4);
        }
        SysSetDlgItemText(panel, IDC_TEXT, PanelText.text);
    } else {
        HideControl(panel, IDC_TEXT);
        HideControl(panel, IDC_FRAME);
    }
    if (PanelSettings.look3d) {
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) SetControlProp(panel, IDC_LABEL_BASE + n, "CtlTrans", 1);
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlBlue", PanelSettings.ctlBlueValue);
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlColor", PanelSettings.ctlColorValue);
            SetControlProp(panel, IDC_FIELD_BASE + n, "CtlStyle", 2);  // sunken
        }
    }
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        if (FormFieldOffered(n)) {
            SysSetDlgItemText(panel, IDC_LABEL_BASE + n, MenuItems[n].caption);
            SysSetDlgItemText(panel, IDC_FIELD_BASE + n, VariableSlots[n]);
        } else {
            HideControl(panel, IDC_LABEL_BASE + n);
            HideControl(panel, IDC_FIELD_BASE + n);
        }
    }

    ShowPlayerCursor();
    UnlockInput();
    InstallInputHook();
    PlacePanel(panel);
    ConfineCursorToPanel(panel);
    ParkCursorOnContinue(panel);
    EndPanelOpening(panel, DLGEDITPROC);
}

void EndFormPanel(Hwnd panel, std::uint16_t nextState) {
    ScriptLine.remaining = 0;
    ScriptLine.readPos = 0;
    PlayerState = nextState;
    ClosePanel(panel);
}

}  // namespace

std::intptr_t DLGEDITPROC(Hwnd panel, unsigned message, WParam wParam, LParam) {
    switch (message) {
        case WM_MOVE:
        case WM_NCMOUSEMOVE:
            ConfineCursorToPanel(panel);
            return 1;
        case WM_INITDIALOG:
            InitFormPanel(panel);
            return 1;
        case WM_COMMAND:
            switch (CommandId(wParam)) {
                case IDC_CONTINUE:
                    if (TakePanelCommand(IDC_CONTINUE)) {
                        // Whatever the fields hold now is stored, an empty text too.
                        for (int n = 1; n <= MENU_ITEM_COUNT; ++n)
                            if (FormFieldOffered(n))
                                SysGetDlgItemText(panel, IDC_FIELD_BASE + n, VariableSlots[n], VARIABLE_SIZE);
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

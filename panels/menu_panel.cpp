// The menu panel: up to nine radio buttons whose targets are labels of the
// script.  Continue turns the choice into the go-to command ":G" that the
// next step executes.
#include <cstdio>
#include <cstring>

#include "panels/panel_shared.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "core/core.h"

namespace {

void SetChoice(int n) {
    std::memcpy(MenuChoice, MenuItems[n].target, sizeof MenuChoice);
    MenuChoice[TARGET_SIZE - 1] = '\0';
}

void InitMenuPanel(Hwnd panel) {
    BeginPanelOpening(panel);
    ApplyButtonModes(panel);
    SetPanelTitle(panel);
    if (PanelSettings.look3d) {
        SetControlProp(panel, IDC_MENU_AREA, "CtlStyle", 3);  // raised bezel
        SetControlProp(panel, IDC_MENU_AREA, "CtlDepth", 4);
        SetControlProp(panel, IDC_MENU_AREA, "CtlBlue", PanelSettings.ctlBlueValue);
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
            SetControlProp(panel, IDC_MENU_ITEM_BASE + n, "CtlBlue", PanelSettings.ctlBlueValue);
            SetControlProp(panel, IDC_MENU_ITEM_BASE + n, "CtlColor", PanelSettings.ctlColorValue);
        }
    }
    bool offeredOne = false;
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        const int id = IDC_MENU_ITEM_BASE + n;
        if (!EntryOffered("DLGMENU_", n)) {
            HideControl(panel, id);
            continue;
        }
        SysSetDlgItemText(panel, id, MenuItems[n].caption);
        if (!offeredOne) {
            SysCheckRadioButton(panel, id, id, id);
            SetChoice(n);
            offeredOne = true;
        }
    }

    OpenMenuOrForm(panel, MenuPanelProc);
}

}  // namespace

std::intptr_t MenuPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    if (std::intptr_t result; PanelSharedMessage(panel, message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_NCPAINT:
            // The cursor is parked on Continue and shows once the panel is
            // on the screen, not while the desktop still shows what was
            // before it.
            PanelOnScreen(panel);
            return 0;
        case WM_INITDIALOG:
            InitMenuPanel(panel);
            return 1;
        case WM_COMMAND: {
            const int id = CommandId(wParam);
            if (id == IDC_CONTINUE) {
                if (TakePanelCommand(id)) {
                    PlayerState = STATE_NEXT;
                    // The next step goes to the chosen label.
                    std::snprintf(ScriptLine.text, LINE_SIZE, ":G%s", MenuChoice);
                    ScriptLine.readPos = 0;
                    ScriptLine.remaining = static_cast<std::int16_t>(std::strlen(ScriptLine.text));
                    ClosePanel(panel);
                }
                return 1;
            }
            if (id == IDC_STOP) {
                if (TakePanelCommand(id)) {
                    ScriptLine.remaining = 0;
                    ScriptLine.readPos = 0;
                    PlayerState = STATE_FINISH;
                    ClosePanel(panel);
                }
                return 1;
            }
            if (id > IDC_MENU_ITEM_BASE && id <= IDC_MENU_ITEM_BASE + MENU_ITEM_COUNT)
                SetChoice(id - IDC_MENU_ITEM_BASE);
            return 0;
        }
        default: return 0;
    }
}

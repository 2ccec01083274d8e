// The menu panel: up to nine radio buttons whose targets are labels of the
// script.  Continue turns the choice into the go-to command ":G" that the
// next step executes.
#include <cstdio>
#include <cstring>

#include "panels/panel_shared.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "core/core.h"

namespace panels {

namespace {

void SetChoice(core::Player& player, int n) {
    std::memcpy(player.panel.choice, player.panel.items[n].target, sizeof player.panel.choice);
    player.panel.choice[TARGET_SIZE - 1] = '\0';
}

void InitMenuPanel(core::Player& player, Hwnd panel) {
    BeginPanelOpening(player, panel);
    ApplyButtonModes(player.settings, panel);
    SetPanelTitle(player, panel);
    if (player.settings.look3d) {
        SetControlProp(panel, IDC_MENU_AREA, "CtlStyle", 3);  // raised bezel
        SetControlProp(panel, IDC_MENU_AREA, "CtlDepth", 4);
        SetControlProp(panel, IDC_MENU_AREA, "CtlBlue", player.settings.ctlBlueValue);
        for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
            SetControlProp(panel, IDC_MENU_ITEM_BASE + n, "CtlBlue", player.settings.ctlBlueValue);
            SetControlProp(panel, IDC_MENU_ITEM_BASE + n, "CtlColor", player.settings.ctlColorValue);
        }
    }
    bool offeredOne = false;
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        const int id = IDC_MENU_ITEM_BASE + n;
        if (!EntryOffered(player, "DLGMENU_", n)) {
            HideControl(panel, id);
            continue;
        }
        SysSetDlgItemText(panel, id, player.panel.items[n].caption);
        if (!offeredOne) {
            SysCheckRadioButton(panel, id, id, id);
            SetChoice(player, n);
            offeredOne = true;
        }
    }

    OpenMenuOrForm(player, panel, MenuPanelProc);
}

}  // namespace

std::intptr_t MenuPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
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
            InitMenuPanel(player, panel);
            return 1;
        case WM_COMMAND: {
            const int id = CommandId(wParam);
            if (id == IDC_CONTINUE) {
                if (TakePanelCommand(player, id)) {
                    player.shell.state = STATE_NEXT;
                    // The next step goes to the chosen label.
                    std::snprintf(player.reader.line.text, LINE_SIZE, ":G%s", player.panel.choice);
                    player.reader.line.readPos = 0;
                    player.reader.line.remaining = static_cast<std::int16_t>(std::strlen(player.reader.line.text));
                    ClosePanel(player, panel);
                }
                return 1;
            }
            if (id == IDC_STOP) {
                if (TakePanelCommand(player, id)) {
                    player.reader.line.remaining = 0;
                    player.reader.line.readPos = 0;
                    player.shell.state = STATE_FINISH;
                    ClosePanel(player, panel);
                }
                return 1;
            }
            if (id > IDC_MENU_ITEM_BASE && id <= IDC_MENU_ITEM_BASE + MENU_ITEM_COUNT)
                SetChoice(player, id - IDC_MENU_ITEM_BASE);
            return 0;
        }
        default: return 0;
    }
}

}  // namespace panels

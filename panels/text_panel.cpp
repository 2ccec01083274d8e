// The text panel: panel.text in one of five sizes, its font shrunk one pixel
// at a time until the text fits, or shown in a scrolling box when it does
// not fit even at the smallest size the script allows.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "panels/panel_shared.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "core/core.h"

namespace panels {

namespace {

// The face of the panel's text.  The templates ask for "Helv", which some
// systems map to a face whose "w" reaches to the end of its cell, so that
// the blank after it nearly vanishes ("nowand then").  This face has
// Helvetica's proportions and keeps every blank its width; where it is
// missing, the font mapper chooses from the template font's family, as
// before.
constexpr char kTextFace[] = "Nimbus Sans";

// The text boxes get the face at the template's size (panel.faceFont, made
// as the panel opens, released as it closes); the fitting shrinks from it.
void UseTextFace(core::Player& player, Hwnd panel) {
    const Hwnd text = SysGetDlgItem(panel, IDC_TEXT);
    SysLogFont face{};
    if (!text || !SysGetLogFont(static_cast<SysFont>(SysSendMessage(text, WM_GETFONT, 0, 0)), &face)) return;
    std::snprintf(face.faceName, sizeof face.faceName, "%s", kTextFace);
    player.panel.faceFont = SysCreateFontIndirect(&face);
    if (!player.panel.faceFont) return;
    for (int id : {IDC_TEXT, IDC_SCROLL_TEXT})
        if (const Hwnd box = SysGetDlgItem(panel, id)) SysSendMessage(box, WM_SETFONT, player.panel.faceFont, 0);
}

// tmHeight of `font`, measured in a display context of `control`.
int CharacterHeight(Hwnd control, SysFont font) {
    const SysDc dc = SysGetDC(control);
    const SysFont previous = SysSelectFont(dc, font);
    const int height = SysGetTextHeight(dc);
    SysSelectFont(dc, previous);
    SysReleaseDC(control, dc);
    return height;
}

void InitTextPanel(core::Player& player, Hwnd panel) {
    BeginPanelOpening(player, panel);
    player.panel.font = 0;
    player.panel.faceFont = 0;
    ApplyButtonModes(player.settings, panel);
    if (player.settings.look3d) {
        SetControlProp(panel, IDC_FRAME, "CtlStyle", 3);  // raised bezel
        SetControlProp(panel, IDC_FRAME, "CtlDepth", 4);
        SetControlProp(panel, IDC_FRAME, "CtlBlue", player.settings.ctlBlueValue);
        for (int id : {IDC_TEXT, IDC_SCROLL_TEXT}) {
            SetControlProp(panel, id, "CtlBlue", player.settings.ctlBlueValue);
            SetControlProp(panel, id, "CtlColor", player.settings.ctlColorValue);
            SetControlProp(panel, id, "ReadOnly", 1);
        }
    }
    UseTextFace(player, panel);
    SysSetDlgItemText(panel, IDC_TEXT, player.panel.text.text);
    SysSetDlgItemText(panel, IDC_SCROLL_TEXT, player.panel.text.text);
    HideControl(panel, IDC_SCROLL_TEXT);
    FitTextFont(player, panel);

    PlacePanel(player, panel);
    ConfineCursorToPanel(player, panel);
    ParkCursorOnContinue(panel);
    core::UnlockInput(player.shell);
    core::InstallInputHook(player.shell);
    EndPanelOpening(player, panel, TextPanelProc);
}

void EndTextPanel(core::Player& player, Hwnd panel, std::uint16_t nextState) {
    player.shell.state = nextState;
    ClosePanel(player, panel);  // releases panel.font and panel.faceFont before the modal run ends
}

}  // namespace

void FitTextFont(core::Player& player, Hwnd panel) {
    const Hwnd text = SysGetDlgItem(panel, IDC_TEXT);
    // The smallest font allowed, in pixels of the display.
    const SysDc screen = SysGetDC(0);
    const int floor = SysMulDiv(player.settings.minFontPoints, SysGetDeviceCaps(screen, LOGPIXELSY), 72);
    SysReleaseDC(0, screen);
    for (;;) {
        const int lines = static_cast<int>(SysSendMessage(text, EM_GETLINECOUNT, 0, 0));
        SysRect r{};
        SysSendMessage(text, EM_GETRECT, 0, reinterpret_cast<LParam>(&r));
        const SysFont font = static_cast<SysFont>(SysSendMessage(text, WM_GETFONT, 0, 0));
        const int height = CharacterHeight(text, font);
        if (height > 0 && (r.bottom - r.top) / height >= lines) {
            // It fits.  Read-only and out of the tab order, the box keeps the
            // colours its panel asks for (a disabled one would draw grey);
            // it hands on any focus it gets (TextPanelProc), so it never shows
            // a caret and nothing can be typed into it.
            SysSendMessage(text, EM_SETREADONLY, 1, 0);
            SysSetWindowStyle(text, SysGetWindowStyle(text) & ~WS_TABSTOP);
            return;
        }
        SysLogFont smaller{};
        if (!SysGetLogFont(font, &smaller)) return;
        // One pixel smaller: in the text's face, or else in the face the
        // font mapper chooses from the family and pitch of the template font.
        if (smaller.height < 0) ++smaller.height;
        else if (smaller.height > 0) --smaller.height;
        smaller.width = 0;
        if (std::strcmp(smaller.faceName, kTextFace) != 0) smaller.faceName[0] = '\0';
        const int size = smaller.height < 0 ? -smaller.height : smaller.height;
        // A height of 0 cannot shrink further (with a floor of 0 or less, the
        // loop would otherwise make the same font for ever).
        if (size < floor || size == 0) {
            SysSendMessage(SysGetDlgItem(panel, IDC_SCROLL_TEXT), EM_SETREADONLY, 1, 0);
            SysShowWindow(SysGetDlgItem(panel, IDC_SCROLL_TEXT), SW_SHOW);
            SysShowWindow(text, SW_HIDE);
            return;
        }
        const SysFont created = SysCreateFontIndirect(&smaller);
        if (!created) return;
        SysSendMessage(text, WM_SETFONT, static_cast<WParam>(created), 1);
        if (player.panel.font) SysDeleteFont(player.panel.font);
        player.panel.font = created;
    }
}

std::intptr_t TextPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam) {
    core::Player& player = core::ThePlayer;
    if (std::intptr_t result; PanelSharedMessage(player, panel, message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_NCPAINT:
            // The viewer sees the cursor while the panel is there; the default
            // processing paints the frame.
            if (PanelIsOpen(player, panel)) core::ShowPlayerCursor(player.shell);
            return 0;
        case WM_INITDIALOG:
            InitTextPanel(player, panel);
            return 1;
        case WM_COMMAND:
            switch (CommandId(wParam)) {
                case IDC_CONTINUE:
                    if (TakePanelCommand(player, IDC_CONTINUE)) EndTextPanel(player, panel, STATE_NEXT);
                    return 1;
                case IDC_STOP:
                    if (TakePanelCommand(player, IDC_STOP)) EndTextPanel(player, panel, STATE_FINISH);
                    return 1;
                case IDC_TEXT:
                    if (CommandCode(wParam) == EN_SETFOCUS) {
                        // The fitted text refuses the focus: it goes to the
                        // first button the viewer can use.
                        SysHideCaret(SysGetDlgItem(panel, IDC_TEXT));
                        for (int id : {IDC_CONTINUE, IDC_STOP}) {
                            const Hwnd button = SysGetDlgItem(panel, id);
                            if (button && SysIsWindowVisible(button) && SysIsWindowEnabled(button)) {
                                SysSetFocus(button);
                                break;
                            }
                        }
                        return 0;
                    }
                    return 1;
                default: return 1;
            }
        default: return 0;
    }
}

}  // namespace panels

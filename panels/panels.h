// The tutorial panels' routines: the start of a panel from the script, the
// steps the three panels share, and their dialog procedures, in namespace
// panels.  The buffers they fill are in the player's record (core/player.h); what only the panel
// procedures share among themselves is in panels/panel_shared.h.
#pragma once

#include <cstdint>

#include "core/player.h"

namespace panels {

// panels/panel_start.cpp: read the panel's content from the script and run
// it modally; each returns once its panel has closed.
void RunTextPanel(core::Player& player);
void RunMenuPanel(core::Player& player);
void RunFormPanel(core::Player& player);

// panels/panel_shared.cpp: the steps the three panels share.
// Places the panel: beside the control that ":^" anchored it to, which it
// frames with the highlight while it shows (the anchor is then used up),
// else by the placement letters of its command.
void PlacePanel(core::Player& player, Hwnd panel);
// The highlight's frame around an anchored control: its width in pixels
// outside the control and its colour (0x00BBGGRR).
constexpr int kHighlightWidth = 4;
constexpr SysColor kHighlightColor = 0x00FF00FF;
// The panel's window rectangle beside the anchor: right of it, else left,
// else below, else above, whichever holds it whole on the screen, the
// highlight and a gap between them; along the side it is centred on the
// anchor and kept on the screen.  Where no side holds it whole, the side
// with the most room, the panel kept on the screen.
SysRect PlaceBeside(const SysRect& anchor, int width, int height, int screenWidth, int screenHeight);
void ApplyButtonModes(const Settings& settings, Hwnd panel);
void CenterButton(Hwnd panel, Hwnd button);
// Clips the cursor to the panel while it is open (not once it closes).
void ConfineCursorToPanel(core::Player& player, Hwnd panel);
// A drag proposes the panel's new window rectangle `wanted`: shifted back
// as far as needed for Continue and Stop to stay whole on the screen.
void KeepButtonsOnScreen(Hwnd panel, SysRect* wanted);
void ParkCursorOnContinue(Hwnd panel);
// The panel's frame has been painted (WM_NCPAINT): the first time since it
// opened, the cursor is parked on Continue; it shows each time.  Nothing
// once the panel has begun to close.
void PanelOnScreen(core::Player& player, Hwnd panel);
void ClosePanel(core::Player& player, Hwnd panel);

// panels/text_panel.cpp, panels/menu_panel.cpp, panels/form_panel.cpp
std::intptr_t TextPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam);
std::intptr_t MenuPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam);
std::intptr_t FormPanelProc(Hwnd panel, unsigned message, WParam wParam, LParam lParam);
void FitTextFont(core::Player& player, Hwnd panel);

}  // namespace panels

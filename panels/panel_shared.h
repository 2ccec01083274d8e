// What the three panel procedures share beyond the routines of panels.h:
// the message cracking of WM_COMMAND and the guard that lets exactly one
// Continue or Stop close a panel.
#pragma once

#include "panels/panels.h"

namespace panels {

// WM_COMMAND carries the control's id in the low word of wParam and the
// notification in the high word.
inline int CommandId(WParam wParam) { return static_cast<int>(wParam & 0xFFFF); }
inline unsigned CommandCode(WParam wParam) { return static_cast<unsigned>((wParam >> 16) & 0xFFFF); }

// What every panel does before its own handling of a message: the 3-D look
// (when on) sees it first, and a move confines the cursor to the panel's new
// place.  True when that dealt with the message; *result is then the
// procedure's answer.
bool PanelSharedMessage(core::Player& player, Hwnd panel, unsigned message, WParam wParam, LParam lParam, std::intptr_t* result);

// A panel's initialisation begins: panel.window names it, and no Continue or
// Stop has been taken yet.  Its icons are fitted to their boxes
// (FitPanelIcons).
void BeginPanelOpening(core::Player& player, Hwnd panel);

// Off 96 dots per inch, the two icons take the size of their boxes in the
// template, so that they stay clear of the buttons and inside the panel.
void FitPanelIcons(Hwnd panel);

// Whether a Continue or Stop may be carried out now.  The lock operations
// of the opening and closing steps let waiting messages through, so the
// automatic continue or a click can arrive while the panel is still opening
// (it is held and carried out once the opening is complete) or after
// another Continue or Stop has begun to close it (it is dropped: the panel
// ends once, with the first).
bool TakePanelCommand(core::Player& player, int id);

// The initialisation is complete: a Continue or Stop held meanwhile is
// handed to the panel's procedure now.
void EndPanelOpening(core::Player& player, Hwnd panel, SysDlgProc proc);

// Whether the panel is open and not closing (for messages that must not act
// on a closed panel).
bool PanelIsOpen(core::Player& player, Hwnd panel);

// Sets a look property on control `id`, if the template has that control.
void SetControlProp(Hwnd panel, int id, const char* name, int value);

// Hides control `id`, if the template has it.
void HideControl(Hwnd panel, int id);

// Whether entry n of panel.items is offered: it has a caption and the
// template holds it, that is, the template's name compares not less than
// `kind` ("DLGMENU_" or "DLGEDIT_") followed by the digit n.
bool EntryOffered(core::Player& player, const char* kind, int n);

// The title of a menu or form panel: panel.text in 303, framed by 202 with a
// sunken bezel under the 3-D look; with no title both are hidden.
void SetPanelTitle(core::Player& player, Hwnd panel);

// The opening steps of a menu or form panel, once its own set-up is done
// (the cursor is parked and shown once the panel is on the screen:
// PanelOnScreen).
void OpenMenuOrForm(core::Player& player, Hwnd panel, SysDlgProc proc);

}  // namespace panels

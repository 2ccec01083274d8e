// The panels' 3-D look: a patterned light-grey background, text and
// background colours chosen by palette index, raised and sunken frames
// painted over chosen controls, read-only texts that drag the panel, and the
// colours of combo boxes.  Everything it needs lives in window properties:
//
//   on a control (set by the panels)
//     "CtlStyle"   frame: 1 raised, 2 sunken, 3 raised bezel, 4 sunken bezel,
//                  any other non-zero value a flat dark-grey frame
//     "CtlDepth"   rings of the frame; 0: 1 for styles 1, 2; 2 for 3, 4
//     "CtlColor"   text colour, a palette index (absent: index 0)
//     "CtlBlue"    opaque background, a palette index (0: light grey)
//     "CtlTrans"   text drawn transparently over the panel's pattern
//     "ReadOnly"   an Edit that ignores editing and drags the panel
//     "CtlDep0".."CtlDep19"  id of a control lying over this one, painted
//                  again after this one's frame
//   on a control (set by SubclassControl)
//     "PrLO"/"PrHI"      the two 32-bit halves of the replaced procedure
//     "PrInLO"/"PrInHI"  the two halves of the installed one
//   on the panel
//     "PBr", "SBr", "GBr"  the pattern, last "CtlBlue" and light-grey brushes
//     "PrEnumLO"/"PrEnumHI"  the halves of the enumeration procedure
//
// Property values are 16-bit words; a brush and a procedure half are kept
// whole in the property's handle.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace look {

// 100 x major + minor of the running system, and the panel's instance;
// set at every panel's WM_INITDIALOG.
extern std::int16_t WindowsVersion;
extern SysInstance LookInstance;

// The panel background: an 8 x 8 device-independent bitmap, one bit per
// pixel, header (40 bytes), colour table (white, light grey) and the rows
// bottom row first.
constexpr int kPanelPatternInfoSize = 40 + 2 * 4;
extern const std::uint8_t PanelPattern[kPanelPatternInfoSize + 8 * 4];

// The colour requests' kinds of control.
constexpr int CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3,
              CTLCOLOR_DLG = 4, CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

// The frame styles.
constexpr int FRAME_RAISED = 1, FRAME_SUNKEN = 2, FRAME_RAISED_BEZEL = 3, FRAME_SUNKEN_BEZEL = 4;

constexpr SysColor LookRgb(int r, int g, int b) {
    return static_cast<SysColor>(r) | (static_cast<SysColor>(g) << 8) | (static_cast<SysColor>(b) << 16);
}
constexpr SysColor PaletteIndex(unsigned index) { return 0x01000000u | (index & 0xFFFF); }
constexpr SysColor kLookWhite = LookRgb(255, 255, 255);
constexpr SysColor kLookDarkGrey = LookRgb(128, 128, 128);
constexpr SysColor kLookLightGrey = LookRgb(192, 192, 192);
constexpr SysColor kLookCyan = LookRgb(0, 255, 255);

// The panel-level handler, called first by each panel's procedure when the
// look is on: 0 means "not handled", anything else is the panel's result
// at once (a brush for a colour request; 1 for WM_NCHITTEST, whose answer
// is in the dialog's message result).
std::intptr_t LookDialogMessage(Hwnd panel, unsigned message, WParam wParam, LParam lParam);
// A colour request of `kind` from `control`, drawing into `dc`: the brush
// to paint with, or 0.
std::intptr_t LookColorRequest(Hwnd panel, SysDc dc, Hwnd control, int kind);

// The enumeration callback: value 1 strips the look's properties from the
// control, any other value installs the look's procedure on it.  Always 1.
int LookEnumControlProc(Hwnd control, LParam value);
// Installs `proc` on the control and keeps the procedure it replaces.
void SubclassControl(Hwnd control, SysWndProc proc);

// The procedure of every control but combo boxes and their lists.
LResult FramedControlProc(Hwnd control, unsigned message, WParam wParam, LParam lParam);
// The frame of `style`, `depth` rings deep, over the whole window.
void DrawControlFrame(Hwnd control, int style, int depth);
// The control whose id the property `name` holds paints again.
void RepaintDependentControl(Hwnd control, const char* name);
// The style and depth a control is framed with, worked out afresh.
int EffectiveFrameStyle(Hwnd control);
int FrameDepth(Hwnd control, int style);

// The procedure of "ComboBox" and "ComboLBox" controls.
LResult ComboControlProc(Hwnd control, unsigned message, WParam wParam, LParam lParam);

}  // namespace look

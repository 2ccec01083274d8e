// The steps every panel shares: its place on the screen, the modes of its
// Continue and Stop buttons, the cursor confined to it and parked on
// Continue, and the closing that hands the input lock back to the script.
#include "panels/panel_shared.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <initializer_list>

#include "look/look.h"
#include "platform/winconst.h"
#include "resources/korvel.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace panels {

namespace {

// The side of the panels' icon boxes in the templates, in dialog units.
constexpr int kIconUnits = 16;

// Integer halving that truncates toward zero, as the placement asks.
int Half(int value) { return value / 2; }

int PlaceOnAxis(int code, int screen, int size) {
    switch (code) {
        case PLACE_CENTER: return Half(screen) - Half(size);
        case PLACE_FAR: return screen - size - 5;
        default: return 5;  // PLACE_NEAR and any other code
    }
}

void ShowButton(Hwnd button, bool enabled) {
    SysShowWindow(button, SW_SHOW);
    SysEnableWindow(button, enabled);
}

}  // namespace

SysRect PlaceBeside(const SysRect& anchor, int width, int height, int screenWidth, int screenHeight) {
    const int gap = kHighlightWidth + 4;
    auto along = [](int low, int high, int size, int screen) {
        return std::max(0, std::min(screen - size, low + Half(high - low) - Half(size)));
    };
    const int y = along(anchor.top, anchor.bottom, height, screenHeight);
    const int x = along(anchor.left, anchor.right, width, screenWidth);
    const SysRect sides[4] = {{anchor.right + gap, y, anchor.right + gap + width, y + height},
                              {anchor.left - gap - width, y, anchor.left - gap, y + height},
                              {x, anchor.bottom + gap, x + width, anchor.bottom + gap + height},
                              {x, anchor.top - gap - height, x + width, anchor.top - gap}};
    const int room[4] = {screenWidth - anchor.right - gap - width, anchor.left - gap - width,
                         screenHeight - anchor.bottom - gap - height, anchor.top - gap - height};
    int best = 0;
    for (int i = 0; i < 4; ++i) {
        if (room[i] >= 0) return sides[i];
        if (room[i] > room[best]) best = i;
    }
    SysRect r = sides[best];
    const int dx = std::max(0, std::min(screenWidth - width, r.left)) - r.left;
    const int dy = std::max(0, std::min(screenHeight - height, r.top)) - r.top;
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void PlacePanel(core::Player& player, Hwnd panel) {
    const SysDc dc = SysGetDC(panel);
    const int screenWidth = SysGetDeviceCaps(dc, HORZRES);
    const int screenHeight = SysGetDeviceCaps(dc, VERTRES);
    SysReleaseDC(panel, dc);
    SysRect r{};
    SysGetWindowRect(panel, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    panels::Anchor& anchored = player.panel.anchor;
    if (anchored.set) {
        // The control's place now: its window may have moved since ":^".
        SysRect anchor = anchored.rect;
        if (anchored.window && SysIsWindow(anchored.window)) SysGetWindowRect(anchored.window, &anchor);
        anchored = {};
        const SysRect beside = PlaceBeside(anchor, width, height, screenWidth, screenHeight);
        SysMoveWindow(panel, beside.left, beside.top, width, height, false);
        SysShowHighlight(&anchor, kHighlightWidth, kHighlightColor);
        return;
    }
    SysMoveWindow(panel, PlaceOnAxis(player.panel.request.horizontal, screenWidth, width),
                  PlaceOnAxis(player.panel.request.vertical, screenHeight, height), width, height, false);
}

void CenterButton(Hwnd panel, Hwnd button) {
    SysRect p{}, b{};
    SysGetWindowRect(panel, &p);
    SysGetWindowRect(button, &b);
    // Measured from the panel's outer corner, applied within the panel; the
    // button grows by one pixel each way.
    SysMoveWindow(button, Half(p.right - p.left) + Half(b.left - b.right), b.top - p.top,
                  b.right - b.left + 1, b.bottom - b.top + 1, true);
}

void ApplyButtonModes(const Settings& settings, Hwnd panel) {
    const Hwnd continueButton = SysGetDlgItem(panel, IDC_CONTINUE);
    const Hwnd stopButton = SysGetDlgItem(panel, IDC_STOP);
    // The captions in the tutorial's language, where ":N" gave them.
    if (settings.buttonCaptions[0][0]) SysSetDlgItemText(panel, IDC_CONTINUE, settings.buttonCaptions[0]);
    if (settings.buttonCaptions[1][0]) SysSetDlgItemText(panel, IDC_STOP, settings.buttonCaptions[1]);
    switch (settings.stopButtonMode) {
        case 0:
            CenterButton(panel, continueButton);
            SysShowWindow(stopButton, SW_HIDE);
            break;
        case 1: ShowButton(stopButton, false); break;
        case 2: ShowButton(stopButton, true); break;
        default: break;
    }
    // Continue is hidden or disabled only when the panel continues by itself.
    const bool continuesByItself = settings.continueDelay != 0;
    switch (settings.continueButtonMode) {
        case 0:
            if (continuesByItself) {
                CenterButton(panel, stopButton);
                SysShowWindow(continueButton, SW_HIDE);
            }
            break;
        case 1:
            if (continuesByItself) ShowButton(continueButton, false);
            break;
        case 2: ShowButton(continueButton, true); break;
        default: break;
    }
}

void ConfineCursorToPanel(core::Player& player, Hwnd panel) {
    // Only the open panel confines the cursor.  The closing steps let
    // waiting messages through, and a move or a mouse move over the panel
    // that arrives then (or later) must not clip the cursor again once the
    // closing has let it go.
    if (!player.shell.lock.inputLockAllowed || !PanelIsOpen(player, panel)) return;
    SysRect r{};
    SysGetWindowRect(panel, &r);
    SysClipCursor(&r);
}

void KeepButtonsOnScreen(Hwnd panel, SysRect* wanted) {
    SysRect now{};
    SysGetWindowRect(panel, &now);
    // Continue and Stop together, hidden ones too (a hidden Stop lies beside
    // the centred Continue); a template without them keeps itself whole.
    SysRect buttons = now;
    bool found = false;
    for (int id : {IDC_CONTINUE, IDC_STOP}) {
        SysRect b{};
        const Hwnd button = SysGetDlgItem(panel, id);
        if (!button || !SysGetWindowRect(button, &b)) continue;
        if (!found) buttons = b;
        buttons = {std::min(buttons.left, b.left), std::min(buttons.top, b.top), std::max(buttons.right, b.right),
                   std::max(buttons.bottom, b.bottom)};
        found = true;
    }
    const int dx = wanted->left - now.left;
    const int dy = wanted->top - now.top;
    const auto back = [](int low, int high, int limit) {
        // How far to shift [low, high) to lie within [0, limit): the near
        // edge wins when it cannot lie within.
        if (low < 0) return -low;
        if (high > limit) return std::max(limit - high, -low);
        return 0;
    };
    const int shiftX = back(buttons.left + dx, buttons.right + dx, SysGetDisplayCaps(HORZRES));
    const int shiftY = back(buttons.top + dy, buttons.bottom + dy, SysGetDisplayCaps(VERTRES));
    wanted->left += shiftX;
    wanted->right += shiftX;
    wanted->top += shiftY;
    wanted->bottom += shiftY;
}

void ParkCursorOnContinue(Hwnd panel) {
    SysRect b{};
    SysGetWindowRect(SysGetDlgItem(panel, IDC_CONTINUE), &b);
    SysSetCursorPos(Half(b.left + b.right), Half(b.top + b.bottom));
}

void PanelOnScreen(core::Player& player, Hwnd panel) {
    if (!PanelIsOpen(player, panel)) return;
    // Parked while the panel was not yet there, the cursor would wait over
    // whatever the screen showed before it; parked once only, so that a
    // frame painted again later leaves it where the viewer has put it.
    if (!player.panel.parked) {
        player.panel.parked = true;
        ParkCursorOnContinue(panel);
    }
    core::ShowPlayerCursor(player.shell);
}

void ClosePanel(core::Player& player, Hwnd panel) {
    player.panel.closing = true;  // from here on nothing confines the cursor to the panel
    // Showing and then hiding brings the display count back to exactly -1;
    // the hook goes together with the panel's clip, and the hardware input
    // is locked again.  A cursor that is hidden already (the panel closes
    // before it has shown) is not shown in between: the show lets waiting
    // messages through, and the cursor would show meanwhile over what is
    // on the screen.
    if (!player.shell.lock.cursorHidden || !player.shell.lock.cursorHideAllowed) core::ShowPlayerCursor(player.shell);
    core::HidePlayerCursor(player.shell);
    core::UnlockInput(player.shell);
    core::LockHardwareInput(player.shell);
    for (SysFont* font : {&player.panel.font, &player.panel.faceFont}) {
        if (*font) SysDeleteFont(*font);
        *font = 0;
    }
    SysShowHighlight(nullptr, 0, 0);
    SysEndDialog(panel, 1);
    player.panel.window = 0;
}

void FitPanelIcons(Hwnd panel) {
    const SysDc screen = SysGetDC(0);
    const int dpi = SysGetDeviceCaps(screen, LOGPIXELSY);
    SysReleaseDC(0, screen);
    // At 96 dots per inch the system's 32-pixel icon stands a few pixels
    // beyond its 16 x 16 box, as the panels have always shown it.  At any
    // other DPI the system's icon grows with the DPI faster than the box,
    // which grows with the font, and would reach over the buttons and out of
    // the panel: there the icon takes the size of its box.
    if (dpi == 96) return;
    SysRect box{0, 0, kIconUnits, kIconUnits};
    if (!SysMapDialogRect(panel, &box)) return;
    const int size = std::min(box.right, box.bottom);
    if (size <= 0) return;
    for (int id : {IDC_ICON_LEFT, IDC_ICON_RIGHT})
        if (const Hwnd icon = SysGetDlgItem(panel, id)) SysSetIconImage(icon, IDI_PANEL, size);
}

void BeginPanelOpening(core::Player& player, Hwnd panel) {
    player.panel.window = panel;
    player.panel.opening = true;
    player.panel.closing = false;
    player.panel.parked = false;
    player.panel.heldCommand = 0;
    player.panel.readyUntold = false;
    FitPanelIcons(panel);
}

bool TakePanelCommand(core::Player& player, int id) {
    if (player.panel.closing) return false;
    if (player.panel.opening) {
        if (!player.panel.heldCommand) player.panel.heldCommand = id;
        return false;
    }
    player.panel.closing = true;
    return true;
}

// Where a viewer finds the open panel, in the trace: "panel place LEFT TOP
// RIGHT BOTTOM" (its window, in screen pixels), then a "control NAME X Y"
// line (the centre) for each control shown and enabled (continue, stop,
// item N, field N); "panel ready" follows once the panel is on the screen
// (TellPanelReady).
static void TracePanelControls(core::Player& player, Hwnd panel) {
    if (SysRect place{}; SysGetWindowRect(panel, &place))
        core::TracePanelPlaceEvent(player.shell, place);
    const auto trace = [panel, &shell = player.shell](int id, const char* name, int n) {
        const Hwnd control = SysGetDlgItem(panel, id);
        SysRect r{};
        // The panel itself is not shown yet: the control's own style says
        // whether it will be.
        if (!control || (SysGetWindowStyle(control) & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE ||
            !SysGetWindowRect(control, &r))
            return;
        core::TraceControlEvent(shell, name, n, Half(r.left + r.right), Half(r.top + r.bottom));
    };
    trace(IDC_CONTINUE, "continue", 0);
    trace(IDC_STOP, "stop", 0);
    for (int n = 1; n <= MENU_ITEM_COUNT; ++n) {
        trace(IDC_MENU_ITEM_BASE + n, "item", n);
        trace(IDC_FIELD_BASE + n, "field", n);
    }
    player.panel.readyUntold = true;
}

// "panel ready" at the first paint of the open panel's frame: only then is
// it on the screen, where the viewer's clicks reach it (until then a click
// at a control's place falls on the window below, and the input hook of a
// menu or form swallows it).
static void TellPanelReady(core::Player& player, Hwnd panel) {
    if (!player.panel.readyUntold || !PanelIsOpen(player, panel)) return;
    player.panel.readyUntold = false;
    core::TracePanelReadyEvent(player.shell);
}

void EndPanelOpening(core::Player& player, Hwnd panel, SysDlgProc proc) {
    TracePanelControls(player, panel);
    player.panel.opening = false;
    if (const int held = player.panel.heldCommand) {
        player.panel.heldCommand = 0;
        proc(panel, WM_COMMAND, static_cast<WParam>(held), 0);
    }
}

bool PanelIsOpen(core::Player& player, Hwnd panel) { return panel == player.panel.window && !player.panel.closing; }

void SetControlProp(Hwnd panel, int id, const char* name, int value) {
    if (const Hwnd control = SysGetDlgItem(panel, id))
        SysSetProp(control, name, static_cast<std::uint16_t>(value));
}

void HideControl(Hwnd panel, int id) {
    if (const Hwnd control = SysGetDlgItem(panel, id)) SysShowWindow(control, SW_HIDE);
}

bool EntryOffered(core::Player& player, const char* kind, int n) {
    char threshold[16];
    std::snprintf(threshold, sizeof threshold, "%s%d", kind, n);
    return player.panel.items[n].caption[0] != '\0' && std::strcmp(player.panel.request.templateName, threshold) >= 0;
}

void SetPanelTitle(core::Player& player, Hwnd panel) {
    if (player.panel.text.text[0] == '\0') {
        HideControl(panel, IDC_TEXT);
        HideControl(panel, IDC_FRAME);
        return;
    }
    if (player.settings.look3d) {
        SetControlProp(panel, IDC_FRAME, "CtlStyle", 4);  // sunken bezel
        SetControlProp(panel, IDC_FRAME, "CtlDepth", 4);
    }
    SysSetDlgItemText(panel, IDC_TEXT, player.panel.text.text);
}

void OpenMenuOrForm(core::Player& player, Hwnd panel, SysDlgProc proc) {
    core::UnlockInput(player.shell);
    core::InstallInputHook(player.shell);
    PlacePanel(player, panel);
    ConfineCursorToPanel(player, panel);
    EndPanelOpening(player, panel, proc);
}

bool PanelSharedMessage(core::Player& player, Hwnd panel, unsigned message, WParam wParam, LParam lParam, std::intptr_t* result) {
    if (message == WM_NCPAINT) TellPanelReady(player, panel);
    if (player.settings.look3d) {
        if ((*result = look::LookDialogMessage(panel, message, wParam, lParam)) != 0) return true;
    }
    if (message == WM_MOVING && lParam) {
        KeepButtonsOnScreen(panel, reinterpret_cast<SysRect*>(lParam));
        *result = 1;
        return true;
    }
    if (message == WM_MOVE || message == WM_NCMOUSEMOVE) {
        ConfineCursorToPanel(player, panel);
        *result = 1;
        return true;
    }
    return false;
}

}  // namespace panels

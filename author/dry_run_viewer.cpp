// The dry run as the panels' viewer: tells each panel, presses Continue, Stop or an item, fills forms.
#include "author/dry_run_runner.h"

#include "author/panel_content.h"

using script::PanelKind;
using script::PanelKindOfState;

namespace author::dryrun {

namespace {

const char* PlaceName(int code, bool horizontal) {
    switch (code) {
        case PLACE_CENTER: return "centre";
        case PLACE_FAR: return horizontal ? "right" : "bottom";
        default: return horizontal ? "left" : "top";
    }
}

}  // namespace

// The panel code reads the content and runs the dialog; the dry run is
// the viewer in front of it.  It tells the panel from what the panel
// shows and presses Continue at once (or Stop, or a menu item first, or
// types into form fields, as the options say); with --auto-continue it
// waits for the script's delay.
bool DryRunner::Viewer(Hwnd dialog) {
    if (dialog == actedOn_) return false;  // waits for the automatic continue
    actedOn_ = dialog;
    shown_ = true;
    PanelKind kind = PanelKind::Text;
    PanelKindOfState(state_, &kind);
    ++summary_.panels;
    Line(panelAt_.Text(), std::string(KindName(kind)) + " panel " + core::ThePlayer.panel.request.templateName + " at " +
                              PlaceName(core::ThePlayer.panel.request.horizontal, true) + ", " +
                              PlaceName(core::ThePlayer.panel.request.vertical, false) + ": " + Quoted(InUtf8(core::ThePlayer.panel.text.text)));
    const bool menu = kind == PanelKind::Menu;
    int firstOffered = 0;
    DryRunSummary::Menu met{panelAt_.Text(), {}, 0};
    for (int k = 1; k <= MENU_ITEM_COUNT && kind != PanelKind::Text; ++k) {
        const sim::WindowInfo* control = sim::ControlInfo(dialog, (menu ? 900 : 500) + k);
        if (!control || !control->visible) continue;
        if (!firstOffered) firstOffered = k;
        if (menu) met.offered.push_back(k);
        if (menu)
            Line("", Format("  item %d ", k) + Quoted(InUtf8(core::ThePlayer.panel.items[k].caption)) + " -> label " +
                         Quoted(InUtf8(core::ThePlayer.panel.items[k].target)));
        else
            Line("", Format("  field %d ", k) + Quoted(InUtf8(core::ThePlayer.panel.items[k].caption)) + Format(" = $%d ", k) +
                         Quoted(control->text));
    }
    if (options_.stopAtPanel == summary_.panels) {
        if (sim::Click(dialog, 2)) {
            Line("", "  Stop: the run ends");
            return true;
        }
        Line("", "  Stop is hidden or disabled on this panel; it goes on");
    }
    std::string choice;
    if (menu) {
        const std::size_t index = static_cast<std::size_t>(menus_++);
        int chosen = firstOffered;
        if (index < options_.choices.size() && options_.choices[index] > 0) {
            const int wanted = options_.choices[index];
            if (sim::Click(dialog, 900 + wanted))
                chosen = wanted;
            else
                Line("", Format("  item %d is not offered; the first offered item stays chosen", wanted));
        }
        met.taken = chosen;
        summary_.menus.push_back(met);
        choice = (chosen ? Format(" with item %d", chosen) : std::string(", no item offered,")) + ": go to " +
                 Quoted(InUtf8(core::ThePlayer.panel.choice));
    } else if (kind == PanelKind::Form) {
        bool typed = false;
        for (const auto& [field, text] : options_.fills) {
            const sim::WindowInfo* control = sim::ControlInfo(dialog, 500 + field);
            if (control && control->visible && sim::TypeInto(dialog, 500 + field, text)) {
                Line("", Format("  typed into field %d: ", field) + Quoted(text));
                typed = true;
            } else {
                Line("", Format("  field %d is not offered; nothing typed", field));
            }
        }
        choice = typed ? ": the fields as typed" : ": the fields keep the variables' values";
    }
    // Continue at once, or the automatic continue after the script's delay.
    const unsigned delay = core::ThePlayer.settings.continueDelay;
    const std::string byItself = Format("  continues by itself after %u s", delay / 1000);
    if (options_.autoContinue && delay) {
        Line("", byItself + choice);
        summary_.estimateMs += delay;
        return false;
    }
    if (sim::Click(dialog, 1)) {
        Line("", "  Continue" + choice);
        return true;
    }
    Line("", delay ? Format("  Continue is hidden or disabled; the panel continues by itself after %u s",
                            delay / 1000) + choice
                   : std::string("  Continue is hidden or disabled and nothing continues it"));
    summary_.estimateMs += delay;
    return false;
}

void DryRunner::PanelDone() {
    if (!shown_) {
        PanelKind kind = PanelKind::Text;
        PanelKindOfState(state_, &kind);
        if (core::ThePlayer.shell.state == STATE_FINISH && !core::ThePlayer.reader.open)
            Line(panelAt_.Text(), std::string(KindName(kind)) +
                                      " panel: the script ends before its closing line; the run ends without it");
        else
            Line(panelAt_.Text(), std::string(KindName(kind)) + " panel: its dialog could not be run");
    }
    shown_ = false;
    // A menu goes on with the go-to of its choice, written into the line.
    if (core::ThePlayer.reader.line.remaining > 0) {
        Location from = panelAt_;
        from.via = "menu";
        origin_ = {-1, from, -1, {}};
    }
}

}  // namespace author::dryrun

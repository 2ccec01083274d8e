// Controls by name on the simulated desktop: child windows, menu bars and open menus, and the highlight frame.
#include <cstdio>

#include "platform/sim/state.h"

using namespace sim::detail;

namespace {

// Builds the records for child windows, open menu items and menu bar entries alike; the two menu
// kinds carry window 0 and are told apart by class name. Clearing the record first keeps old
// fields out of an array that the caller uses again.
void Fill(SysControl* control, Hwnd window, const std::string& className, int id, const SysRect& rect,
          const std::string& text) {
    *control = SysControl{};
    control->window = window;
    // Cuts a long class name to the field and still ends it with a zero.
    std::snprintf(control->className, sizeof control->className, "%s", className.c_str());
    control->id = id;
    control->rect = rect;
    ToEngine(text, control->text, sizeof control->text);
}

bool Describe(Hwnd window, SysControl* control) {
    auto it = D().windows.find(window);
    if (it == D().windows.end()) return false;
    const sim::WindowInfo& info = it->second;
    // The control's text wins; the title serves only when the text is empty.
    Fill(control, window, info.className, info.id, info.rect, info.text.empty() ? info.title : info.text);
    return true;
}

}  // namespace

int SysListControls(Hwnd window, SysControl* controls, int max) {
    // Counted before the checks, so a listing refused for a bad window or no room counts too.
    ++D().controlListings;
    if (!SysIsWindow(window) || max <= 0) return 0;
    int count = 0;
    // Menu items take the first places: with max 2 and three open items, the children and the menu
    // bar get none.
    if (D().openMenuOwner == window)
        for (const sim::MenuItemSpec& item : D().openMenu)
            if (count < max) Fill(&controls[count++], 0, "menuitem", item.id, item.rect, item.text);
    // Children in creation order, each followed by its own children, as
    // SysEnumChildWindows gives them; a hung program still has its windows.
    struct Context {
        SysControl* controls;
        int max;
        int* count;
    } context{controls, max, &count};
    SysEnumChildWindows(
        window,
        [](Hwnd child, LParam value) -> int {
            auto* c = reinterpret_cast<Context*>(value);
            // Tested before the write, so a full array is never written past its end.
            if (*c->count >= c->max) return 0;
            if (SysIsWindowVisible(child) && Describe(child, &c->controls[*c->count])) ++*c->count;
            return 1;
        },
        reinterpret_cast<LParam>(&context));
    // A menu bar entry's id is its position, not the id in its MenuItemSpec: the third entry gets
    // 2.
    auto bar = D().menuBars.find(window);
    if (bar != D().menuBars.end())
        for (std::size_t i = 0; i < bar->second.size() && count < max; ++i)
            Fill(&controls[count++], 0, "menubar", static_cast<int>(i), bar->second[i].rect, bar->second[i].text);
    return count;
}

bool SysDescribeWindow(Hwnd window, SysControl* control) { return Describe(window, control); }

void SysShowHighlight(const SysRect* rect, int width, SysColor color) {
    // A null rectangle takes the frame away.
    if (rect)
        D().highlight = sim::Highlight{*rect, width, color};
    else
        D().highlight.reset();
}

namespace sim {

void SetMenuBar(Hwnd window, const std::vector<MenuItemSpec>& items) { D().menuBars[window] = items; }

void SetOpenMenu(Hwnd window, const std::vector<MenuItemSpec>& items) {
    // An empty list closes the menu, so no window is left as its owner.
    D().openMenuOwner = items.empty() ? 0 : window;
    D().openMenu = items;
}

std::optional<Highlight> ShownHighlight() { return D().highlight; }

int ControlListings() { return D().controlListings; }

}  // namespace sim

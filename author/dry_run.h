// The dry run: the whole player plays a script on the simulated desktop on
// its virtual clock, and each step is told as the script's line and column
// and what the player did: text typed into which window, keys, mouse moves
// and clicks, launches and closes, panels and errors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "author/script_text.h"

namespace author {

struct DryRunOptions {
    long maxSteps = 1000000;  // a run past this many steps is stopped as one that may never end
    std::vector<int> choices;  // the menu item taken at each menu panel in turn; 0 or none: the first offered
    int stopAtPanel = 0;       // press Stop on this panel (1 is the first); 0: never
    // Text the viewer types into a form's field N (the one that sets $N),
    // on every form panel that offers it; other fields keep their values.
    std::map<int, std::string> fills;
    bool autoContinue = false; // a panel waits for the script's ":+" delay (when set) instead of continuing at once
    // For the estimate: how long a launched program takes to show its
    // window, and the least time a step that types takes (the program takes
    // its keys before the next step is played).
    unsigned launchMs = 200;
    unsigned typingMs = 5;
    int screenWidth = 1024, screenHeight = 768;
    // When set, the trace is written there as it is made, and *out keeps
    // only what is not yet written (nothing once DryRun returns).
    std::FILE* stream = nullptr;
};

struct DryRunSummary {
    long steps = 0;
    long characters = 0;  // typed characters, blanks included
    long keys = 0;        // named keys and keys with prefixes
    long panels = 0;
    std::uint64_t estimateMs = 0;  // how long the demonstration takes at the script's pace
    bool error = false;            // the run ends with the player's error message
    bool stopped = false;          // the step limit stopped it
    // What the player did not give back when its run ended (fonts, a panel,
    // window properties, its windows or timers): a fault of the player,
    // never of the script.  Not looked at when the run was stopped.
    std::vector<std::string> leftBehind;
    // Each menu panel met, in turn: where its command stands ("LINE:COLUMN"),
    // the items it offered and the one taken (0: none offered).
    struct Menu {
        std::string at;
        std::vector<int> offered;
        int taken = 0;
    };
    std::vector<Menu> menus;
};

// Plays the script (the file at `path`, already read into `script`) and
// appends the trace to *out.  Exit code: 0 the run ends normally, 1 with the
// player's error message, 3 stopped by the step limit.
int DryRun(const std::string& path, const ScriptText& script, const DryRunOptions& options, std::string* out,
           DryRunSummary* summary);

}  // namespace author

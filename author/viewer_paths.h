// The viewer's paths through a script: --choose lists, each of which plays
// the script to its end, that together take every item of every menu.
#pragma once

#include <string>
#include <vector>

#include "author/dry_run.h"
#include "author/script_text.h"

namespace author {

struct ViewerPaths {
    std::vector<std::vector<int>> plans;  // the items taken at each menu in turn
    // For each plan, the dry run's line of the error its run ends with
    // ("LINE:COLUMN  error: ..."); empty when it ends normally.
    std::vector<std::string> errors;
    // "item N of the menu at LINE:COLUMN" for each item that no plan ending
    // the script takes (it leads only round a loop, or to a run that is
    // stopped).
    std::vector<std::string> untaken;
    bool searchCut = false;  // the search gave up before it was complete
};

// Plays the script on the simulated desktop with ever other menu choices.
// A plan takes an item of a menu at most once (a loop is gone round once at
// most); the plans are those runs that end (normally or with the player's
// error), as few as cover every item that such a run takes.
ViewerPaths FindViewerPaths(const std::string& path, const ScriptText& script, const DryRunOptions& options);

}  // namespace author

// The viewer's options: what a viewer would do at each panel (--choose,
// --fill, --stop-at-panel).  The dry run takes them, and tools/play takes
// them with the same grammar and meanings for real runs; both are tested
// against one table of cases (tests/author/viewer-options.cases).
#pragma once

#include <string>

#include "author/dry_run.h"

namespace author {

// Takes the viewer option at argv[*i] and its value into `options`.
// 1: taken (*i is on its value); 0: not a viewer option; -1: a viewer option
// with a wrong or missing value (`why` says what is wrong).
int TakeViewerOption(int argc, char** argv, int* i, DryRunOptions* options, std::string* why);

// The plan as one line, for the table of cases: "choose 2,0 fill 1=Ann stop 3"
// (only what is set), or "none".
std::string DescribeViewerPlan(const DryRunOptions& options);

}  // namespace author

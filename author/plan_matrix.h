// The viewer's plans of a set of tutorials as one JSON document, the job
// matrix a CI engine reads: each plan's script, its tools/play options, its
// snapshot's file and a name for its job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace author {

// Appends `text` to *out as a JSON string, quotes included: ASCII as it is
// but for `"`, `\` and the control characters, every other character as
// \uXXXX (two escapes for one beyond the BMP), so that the document is
// ASCII whatever the console.  A byte that is no part of valid UTF-8 is
// written as U+FFFD; false when any was.
bool AppendJsonString(std::string_view text, std::string* out);

// The tutorials an argument names: a folder's files whose names end in
// ".txt" (in any case), not hidden, not in its subfolders, sorted by name
// and joined to the folder as it was written; any other argument is one
// script.  False, with the reason in *why, for a folder that cannot be
// read or holds none.
bool TutorialScripts(const std::string& arg, std::vector<std::string>* scripts, std::string* why);

// One plan of one script, a job of the matrix.
struct MatrixEntry {
    std::string script;               // as found (a folder's file joined to the folder)
    std::string plan;                 // the --choose list, "0" where the script has no menu
    std::vector<std::string> fills;   // "N=TEXT", each a --fill
    std::string error;                // the error its dry run ends with, or empty
};

// The snapshot file a plan is expected to leave, beside its script: the
// script's name without ".txt", "-" and the plan's items joined by "-"
// ("tutorial-2-1-3.snap"); "tutorial.snap" for a script without a menu.
std::string SnapshotFile(const std::string& script, const std::string& plan);

// The document: {"include": [ENTRY, ...]}, one line, where each ENTRY is
//   {"name": ..., "script": ..., "plan": ..., "args": [...], "snapshot": ..., "error": ...}
// name is the snapshot file's name without ".snap" and without the
// characters a job or artifact name may not hold (a blank, one of
// " : < > | * ? \ / or a control character: each "_"; other characters
// beyond ASCII too), made unique with "-2", "-3"; args the plan's options
// as tools/play takes them (--choose LIST, then a --fill N=TEXT each);
// error null when the run ends normally.  False when a script's name or a
// fill is no valid UTF-8 (it could not be given back as written).
bool MatrixJson(const std::vector<MatrixEntry>& entries, std::string* out);

}  // namespace author

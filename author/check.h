// The script checker: reads a script as the player would, without playing
// it, and reports what would go wrong or not do what it seems to say.
#pragma once

#include <string>
#include <vector>

#include "author/script_text.h"

namespace author {

enum class Severity { Warning, Error };

struct Diagnostic {
    int line = 0;
    int column = 0;
    Severity severity = Severity::Warning;
    std::string text;
};

// The diagnostics of one script, in the order of their places.  The
// engine's globals and the simulated desktop are used as scratch space and
// left reset.
std::vector<Diagnostic> CheckScript(const ScriptText& script);

// "FILE:LINE:COLUMN: error: text", the form compilers use.
std::string FormatDiagnostic(const std::string& file, const Diagnostic& diagnostic);

}  // namespace author

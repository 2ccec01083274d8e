// A script file as the player reads it: the pieces of at most 255
// characters that the reader hands on one at a time, each with the line and
// column where it starts in the file.  The authoring tools (the checker and
// the dry run) read scripts through the engine's own ReadScriptLine, so they
// see exactly the pieces the player sees.
#pragma once

#include <string>
#include <vector>

namespace author {

struct Piece {
    std::string text;  // as ReadScriptLine leaves it: no line feed (nor CR before it)
    int line = 0;      // 1-based
    int column = 0;    // 1-based column of its first character; > 1 for the rest of a long line
    long begin = 0;    // file offsets of its first byte and behind its last
    long end = 0;
    bool lineEnds = false;  // the piece ends its line (a line feed or the end of the file)
};

struct ScriptText {
    std::vector<Piece> pieces;
    long size = 0;  // bytes in the file
    int lines = 0;
    // Where the first Ctrl+Z (byte 0x1A) stands, which ends the script as
    // the player reads it; line 0 when the file has none.
    int ctrlZLine = 0, ctrlZColumn = 0;
    // The piece that ends at this file offset, as ftell tells it after the
    // reader has read it; -1 when none does.
    int PieceEndingAt(long offset) const;
};

// Reads the whole file with the player's reader.  False, with the reason in
// *error, when the file cannot be opened or read.  The engine's script
// globals are left as they were.
bool ReadScriptText(const std::string& path, ScriptText* text, std::string* error);

}  // namespace author

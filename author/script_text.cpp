// Reads a script into its pieces with the engine's ReadScriptLine.
#include "author/script_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "script/script.h"

namespace author {

int ScriptText::PieceEndingAt(long offset) const {
    auto it = std::lower_bound(pieces.begin(), pieces.end(), offset,
                               [](const Piece& p, long at) { return p.end < at; });
    if (it == pieces.end() || it->end != offset) return -1;
    // Pieces that read nothing (none do) would share an end; take the last.
    while (it + 1 != pieces.end() && (it + 1)->end == offset) ++it;
    return static_cast<int>(it - pieces.begin());
}

namespace {

// Where the stream stands behind the piece just read: the reader stops
// behind a line feed or after 255 characters (in a UTF-8 script, before a
// character that would not fit whole).  The bytes tell it without asking
// the stream, which costs a system call a line (and which a text stream of
// the Windows runtime cannot always tell right).
long PieceEnd(const std::string& bytes, long begin) {
    const std::size_t limit = std::min(bytes.size(), static_cast<std::size_t>(begin) + (LINE_SIZE - 1));
    const void* feed = std::memchr(bytes.data() + begin, '\n', limit - static_cast<std::size_t>(begin));
    if (feed) return static_cast<long>(static_cast<const char*>(feed) - bytes.data()) + 1;
    const std::size_t length = limit - static_cast<std::size_t>(begin);
    if (length < static_cast<std::size_t>(LINE_SIZE - 1)) return static_cast<long>(limit);
    return static_cast<long>(limit) - CarriedTail(bytes.data() + begin, length);
}

}  // namespace

bool ReadScriptText(const std::string& path, ScriptText* text, std::string* error) {
    *text = {};
    // The bytes themselves, to tell where a piece ends its line.
    std::FILE* raw = std::fopen(path.c_str(), "rb");
    if (!raw) {
        *error = std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, raw)) > 0;) bytes.append(buffer, n);
    const bool readError = std::ferror(raw);
    std::fclose(raw);
    if (readError) {
        *error = "read error";
        return false;
    }

    // The player's own reader.  The stream is binary, so that its bytes are
    // the file's (the reader takes the CR of a CR LF off itself); on Windows
    // the player's text stream differs only for a CR LF line of 255
    // characters or more, and at a Ctrl-Z.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    std::FILE* const savedFile = ScriptFile;
    const std::uint16_t savedOpen = ScriptOpen;
    const ScriptLineRecord savedLine = ScriptLine;
    ScriptFile = file;
    ScriptOpen = 1;
    const std::uint16_t savedEncoding = ScriptEncoding;
    // As the player opens it: the encoding decided, a byte-order mark passed.
    StartScriptReading();

    int line = 1, column = 1;
    long begin = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (ReadScriptLine()) {
        Piece piece;
        piece.text = ScriptLine.text;
        piece.line = line;
        piece.column = column;
        piece.begin = begin;
        piece.end = PieceEnd(bytes, begin);
        const long last = std::min<long>(piece.end, static_cast<long>(bytes.size())) - 1;
        piece.lineEnds = last < 0 || bytes[last] == '\n' || piece.end >= static_cast<long>(bytes.size());
        if (piece.lineEnds) {
            ++line;
            column = 1;
        } else {
            column += static_cast<int>(piece.end - begin);
        }
        begin = piece.end;
        text->pieces.push_back(std::move(piece));
    }
    std::fclose(file);
    ScriptFile = savedFile;
    ScriptOpen = savedOpen;
    ScriptLine = savedLine;
    ScriptEncoding = savedEncoding;
    text->size = static_cast<long>(bytes.size());
    text->lines = text->pieces.empty() ? 0 : text->pieces.back().line;
    const std::size_t ctrlZ = bytes.find('\x1a');
    if (ctrlZ != std::string::npos) {
        const std::size_t lineStart = bytes.rfind('\n', ctrlZ);
        text->ctrlZLine = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(ctrlZ), '\n'));
        text->ctrlZColumn = 1 + static_cast<int>(ctrlZ - (lineStart == std::string::npos ? 0 : lineStart + 1));
        text->lines = std::max(text->lines, text->ctrlZLine);  // the line that holds it is one of the file's
    }
    return true;
}

}  // namespace author

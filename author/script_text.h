// A script file as the player reads it: the pieces of at most 255
// characters that the reader hands on one at a time, each with the line and
// column where it starts in the file.  The authoring tools (the checker and
// the dry run) read scripts through the engine's own ReadScriptLine, so they
// see exactly the pieces the player sees.
//
// A script is read once, from whatever it is: a file, a pipe, a FIFO, a
// device or standard input ("-").  Its bytes are kept once; a piece is a
// small record into them (about 5 bytes), its text a view of the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace author {

// The largest script the tools read, in bytes (100 MiB).  A longer input,
// or a device that never ends, is refused.
constexpr long kMaxScriptBytes = 100L * 1024 * 1024;


struct Piece {
    std::string_view text;  // as ReadScriptLine leaves it: no line feed (nor CR before it)
    int line = 0;           // 1-based
    int column = 0;         // 1-based column of its first character; > 1 for the rest of a long line
    long begin = 0;         // file offsets of its first byte and behind its last
    long end = 0;
    bool lineEnds = false;  // the piece ends its line (a line feed or the end of the file)
};

// The pieces of one script and the bytes they view.
class Pieces {
public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Piece operator[](std::size_t index) const;
    Piece back() const { return (*this)[entries_.size() - 1]; }
    bool EndsLine(std::size_t index) const;

    class iterator {
    public:
        iterator(const Pieces* pieces, std::size_t index) : pieces_(pieces), index_(index) {}
        Piece operator*() const { return (*pieces_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return index_ != other.index_; }

    private:
        const Pieces* pieces_;
        std::size_t index_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, entries_.size()}; }

    const std::string& bytes() const { return bytes_; }

    // Adds the piece that follows the last one (it begins where that ends).
    void Add(std::uint32_t begin, std::uint8_t length, bool lineEnds, std::uint32_t column);
    void SetEnd(std::uint32_t end) { lastEnd_ = end; }
    void Reserve(std::size_t pieces);
    std::string& bytes() { return bytes_; }

private:
    // About five bytes a piece: where it begins and its text's length; a
    // bit that it ends its line, with a count of line ends every 64 pieces
    // for its line number; the column only of a piece that goes on a line.
#pragma pack(push, 1)
    struct Entry {
        std::uint32_t begin;  // the piece's end is the next one's begin (the last: lastEnd_)
        std::uint8_t length;  // of its text, at most 255
    };
#pragma pack(pop)
    std::string bytes_;  // the whole file
    std::vector<Entry> entries_;
    std::vector<std::uint64_t> lineEnds_;    // bit i % 64 of word i / 64: piece i ends its line
    std::vector<std::uint32_t> linesBefore_; // line ends before piece 64 k
    std::vector<std::pair<std::uint32_t, std::uint32_t>> columns_;  // piece, column > 1, in order
    std::uint32_t lastEnd_ = 0;
};

struct ScriptText {
    Pieces pieces;
    long size = 0;  // bytes in the file
    int lines = 0;
    // Where the first Ctrl+Z (byte 0x1A) stands, which ends the script as
    // the player reads it; line 0 when the file has none.
    int ctrlZLine = 0, ctrlZColumn = 0;
    // The script came from a regular file, which the player can open by its
    // name; else (a pipe, a device, standard input) only the bytes are left.
    bool regularFile = false;
    // The player reads it as UTF-8 (valid UTF-8 throughout, or a byte-order
    // mark at its start); else in the system's 8-bit code page.
    bool utf8 = false;
    // The piece that ends at this file offset, as ftell tells it after the
    // reader has read it; -1 when none does.
    int PieceEndingAt(long offset) const;
    const std::string& bytes() const { return pieces.bytes(); }
};

// Reads the whole script, once, with the player's reader; `path` "-" is
// standard input.  False, with the reason in *error, when it cannot be
// opened or read, or is longer than kMaxScriptBytes.  The engine's script
// globals are left as they were.
bool ReadScriptText(const std::string& path, ScriptText* text, std::string* error);

}  // namespace author

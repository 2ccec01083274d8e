// Reads a script into its pieces with the engine's ReadScriptLine.
#include "author/script_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "script/script.h"

namespace author {

Piece Pieces::operator[](std::size_t index) const {
    const Entry& e = entries_[index];
    Piece piece;
    piece.text = std::string_view(bytes_.data() + e.begin, e.length);
    const std::uint64_t word = lineEnds_[index / 64];
    const std::uint64_t before = word & ((std::uint64_t{1} << (index % 64)) - 1);
    piece.line = 1 + static_cast<int>(linesBefore_[index / 64]) + std::popcount(before);
    piece.column = 1;
    if (index > 0 && !EndsLine(index - 1)) {
        auto it = std::lower_bound(columns_.begin(), columns_.end(), std::pair<std::uint32_t, std::uint32_t>(
                                                                          static_cast<std::uint32_t>(index), 0));
        if (it != columns_.end() && it->first == index) piece.column = static_cast<int>(it->second);
    }
    piece.begin = static_cast<long>(e.begin);
    piece.end = static_cast<long>(index + 1 < entries_.size() ? entries_[index + 1].begin : lastEnd_);
    piece.lineEnds = EndsLine(index);
    return piece;
}

bool Pieces::EndsLine(std::size_t index) const { return (lineEnds_[index / 64] >> (index % 64)) & 1; }

void Pieces::Add(std::uint32_t begin, std::uint8_t length, bool lineEnds, std::uint32_t column) {
    const std::size_t index = entries_.size();
    if (index % 64 == 0) {
        linesBefore_.push_back(index == 0 ? 0
                                          : linesBefore_.back() + static_cast<std::uint32_t>(std::popcount(lineEnds_.back())));
        lineEnds_.push_back(0);
    }
    entries_.push_back({begin, length});
    if (lineEnds) lineEnds_.back() |= std::uint64_t{1} << (index % 64);
    if (column != 1) columns_.emplace_back(static_cast<std::uint32_t>(index), column);
}

void Pieces::Reserve(std::size_t pieces) {
    entries_.reserve(pieces);
    lineEnds_.reserve(pieces / 64 + 1);
    linesBefore_.reserve(pieces / 64 + 1);
}

int ScriptText::PieceEndingAt(long offset) const {
    // Piece i ends where piece i + 1 begins: the first piece that begins at
    // or behind the offset follows the one that ends there.
    std::size_t low = 0, high = pieces.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (pieces[middle].end < offset)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == pieces.size() || pieces[low].end != offset) return -1;
    return static_cast<int>(low);
}

namespace {

std::string TooLong() {
    return "longer than " + std::to_string(kMaxScriptBytes / (1024 * 1024)) + " MB (" +
           std::to_string(kMaxScriptBytes) + " bytes), the most the tools read";
}

// The whole input, once, up to the bound; a regular file's size is known
// before a byte is read, so that a huge (or sparse) file costs nothing.
bool ReadAll(std::FILE* in, std::string* bytes, bool* regular, std::string* error) {
    struct stat info {};
    if (fstat(fileno(in), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = "it is a directory";
            return false;
        }
        *regular = S_ISREG(info.st_mode);
        if (*regular && info.st_size > kMaxScriptBytes) {
            *error = TooLong();
            return false;
        }
        if (*regular) bytes->reserve(static_cast<std::size_t>(info.st_size));
    }
    // A pipe's bytes come in blocks, joined at the end one by one, each
    // freed as it is copied: the script is not held twice over.
    std::vector<std::string> blocks;
    std::size_t total = 0;
    constexpr std::size_t kBlock = 1 << 20;
    for (;;) {
        if (*regular) {
            std::size_t got;
            if (bytes->size() < bytes->capacity()) {
                const std::size_t old = bytes->size();
                bytes->resize(bytes->capacity());
                got = std::fread(bytes->data() + old, 1, bytes->size() - old, in);
                bytes->resize(old + got);
            } else {
                // The end of the file, or a file that has grown since it was
                // measured, without making room for more before it is needed.
                char more[4096];
                got = std::fread(more, 1, sizeof more, in);
                bytes->append(more, got);
            }
            total = bytes->size();
            if (got == 0) break;
        } else {
            if (blocks.empty() || blocks.back().size() == kBlock) blocks.emplace_back().reserve(kBlock);
            std::string& block = blocks.back();
            const std::size_t old = block.size();
            block.resize(kBlock);
            const std::size_t got = std::fread(block.data() + old, 1, kBlock - old, in);
            block.resize(old + got);
            total += got;
            if (got == 0) break;
        }
        if (total > static_cast<std::size_t>(kMaxScriptBytes)) {
            // A device that never ends (/dev/zero) comes here too.
            *error = TooLong();
            return false;
        }
    }
    if (!*regular) {
        bytes->reserve(total);
        for (std::string& block : blocks) {
            bytes->append(block);
            std::string().swap(block);
        }
    }
    if (std::ferror(in)) {
        *error = std::string("read error: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// A stream over the bytes for the player's reader, which decides the
// encoding in a pass of its own and rewinds: the input itself may be a pipe
// that can be read only once.
std::FILE* StreamOver(std::string& bytes, const std::string& path, bool regular) {
#ifdef _WIN32
    if (regular) return std::fopen(path.c_str(), "rb");
    std::FILE* file = std::tmpfile();
    if (file && (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)) {
        std::fclose(file);
        return nullptr;
    }
    if (file) std::rewind(file);
    return file;
#else
    (void)path;
    (void)regular;
    return fmemopen(bytes.data(), bytes.size(), "r");
#endif
}

}  // namespace

bool ReadScriptText(const std::string& path, ScriptText* text, std::string* error) {
    *text = {};
    std::string& bytes = text->pieces.bytes();
    const bool standardInput = path == "-";
    std::FILE* in = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = std::strerror(errno);
        return false;
    }
#ifdef _WIN32
    if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
    bool regular = false;
    const bool read = ReadAll(in, &bytes, &regular, error);
    if (!standardInput) std::fclose(in);
    if (!read) {
        *text = {};
        return false;
    }
    text->regularFile = regular && !standardInput;
    text->size = static_cast<long>(bytes.size());

    if (!bytes.empty()) {
        std::FILE* file = StreamOver(bytes, path, text->regularFile);
        if (!file) {
            *error = std::string("cannot read it again: ") + std::strerror(errno);
            *text = {};
            return false;
        }
        // Room for every piece at once: a piece ends at a line feed or after
        // at least 252 bytes of a long line.
        std::size_t feeds = 0;
        for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(
                                                 p, '\n', bytes.size() - static_cast<std::size_t>(p - bytes.data()))));
             ++p)
            ++feeds;
        text->pieces.Reserve(feeds + bytes.size() / 252 + 1);

        std::FILE* const savedFile = core::ThePlayer.reader.file;
        const std::uint16_t savedOpen = core::ThePlayer.reader.open;
        const script::Line savedLine = core::ThePlayer.reader.line;
        const std::uint16_t savedEncoding = core::ThePlayer.reader.encoding;
        const int savedLineNumber = core::ThePlayer.reader.lineNumber;
        core::ThePlayer.reader.file = file;
        core::ThePlayer.reader.open = 1;
        // As the player opens it: the encoding decided, a byte-order mark passed.
        script::StartScriptReading(core::ThePlayer.reader);
        text->utf8 = core::ThePlayer.reader.encoding == ENCODING_UTF8;

        bool agrees = true;
        std::uint32_t column = 1;
        long begin = std::ftell(file);
        while (agrees && script::ReadScriptLine(core::ThePlayer.reader)) {
            const long end = std::ftell(file) - script::CarriedBytes(core::ThePlayer.reader);
            const std::size_t length = std::strlen(core::ThePlayer.reader.line.text);
            // The text the reader made is the piece's first bytes: it drops
            // only what follows them (line feed, CR, a NUL's rest of line).
            agrees = begin >= 0 && end >= begin && end <= text->size &&
                     static_cast<std::size_t>(begin) + length <= bytes.size() &&
                     std::memcmp(bytes.data() + begin, core::ThePlayer.reader.line.text, length) == 0;
            if (!agrees) break;
            const bool lineEnds = end <= 0 || bytes[static_cast<std::size_t>(end) - 1] == '\n' || end >= text->size;
            text->pieces.Add(static_cast<std::uint32_t>(begin), static_cast<std::uint8_t>(length), lineEnds, column);
            if (lineEnds) {
                column = 1;
            } else {
                column += static_cast<std::uint32_t>(end - begin);
            }
            begin = end;
        }
        text->pieces.SetEnd(static_cast<std::uint32_t>(std::max(begin, 0L)));
        std::fclose(file);
        core::ThePlayer.reader.file = savedFile;
        core::ThePlayer.reader.open = savedOpen;
        core::ThePlayer.reader.line = savedLine;
        core::ThePlayer.reader.encoding = savedEncoding;
        core::ThePlayer.reader.lineNumber = savedLineNumber;
        if (!agrees) {
            *error = "the script changed while it was read";
            *text = {};
            return false;
        }
    }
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

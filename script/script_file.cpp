// The script file: the stream in the encoding it was written in, read in
// line pieces of at most 255 bytes, with the go-to's rewind; and the
// current line, from which the items and commands consume their characters
// and read their arguments.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/utf8.h"
#include "script/script.h"

namespace script {

namespace {

constexpr int kCtrlZ = 0x1A;  // the end of a text file

// ---- the script's encoding ---------------------------------------------------
// The length of the UTF-8 sequence that a lead byte starts, 0 for a byte
// that cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

int DecodeUtf8(const unsigned char* text, std::uint32_t* character) { return DecodeUtf8Sequence(text, character); }

namespace {

// The whole file read once: valid UTF-8 throughout?  An 8-bit text with
// accented letters is almost never also valid UTF-8.
bool FileIsUtf8(std::FILE* file) {
    unsigned char buffer[4096 + 4];
    std::size_t kept = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer + kept, 1, 4096, file);
        const std::size_t end = kept + got;
        std::size_t i = 0;
        while (i < end) {
            const int length = SequenceLength(buffer[i]);
            if (length == 0) return false;
            if (i + length > end) break;  // completed by the next read
            std::uint32_t ignored;
            if (length > 1 && DecodeUtf8(buffer + i, &ignored) != length) return false;
            i += length;
        }
        kept = end - i;
        std::memmove(buffer, buffer + i, kept);
        if (got == 0) return kept == 0;
    }
}

bool SkipByteOrderMark(std::FILE* file) {
    unsigned char mark[3];
    const std::size_t got = std::fread(mark, 1, 3, file);
    if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return true;
    std::rewind(file);
    return false;
}

void StartPieces(Reader& reader) {
    reader.carryLength = 0;
    reader.atLineStart = true;
    reader.lineNumber = 0;
}

// The number of bytes at the end of a full piece that begin a character
// the piece does not hold whole.
int IncompleteTail(const char* text, std::size_t length) {
    for (int back = 1; back <= 3 && static_cast<std::size_t>(back) <= length; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[length - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const int need = SequenceLength(c);
        return need > back ? back : 0;
    }
    return 0;
}

// The standard decimal conversion, as a 32-bit long would give it; the low
// 16 bits are kept.
std::int16_t Value(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

}  // namespace

void ConsumeLine(Reader& reader, int n) {
    reader.line.readPos = static_cast<std::int16_t>(reader.line.readPos + n);
    reader.line.remaining = static_cast<std::int16_t>(reader.line.remaining - n);
}

char* CommandArgs(Reader& reader) { return reader.line.text + reader.line.readPos + 1; }

char CommandArgChar(const Reader& reader, int offset) {
    const char* p = reader.line.text + reader.line.readPos;
    for (int i = 0; i < offset; ++i)
        if (*p++ == '\0') return '\0';
    return *p;
}

void CloseScript(Reader& reader) {
    if (reader.open && reader.file) std::fclose(reader.file);
    reader.file = nullptr;
    reader.open = 0;
}

void StartScriptReading(Reader& reader) {
    StartPieces(reader);
    reader.encoding = FileIsUtf8(reader.file) ? ENCODING_UTF8 : ENCODING_ANSI;
    std::rewind(reader.file);
    if (SkipByteOrderMark(reader.file)) reader.encoding = ENCODING_UTF8;
    // The panels, titles, command lines and messages carry the script's text.
    SysSetTextEncoding(reader.encoding == ENCODING_UTF8);
}

std::size_t CutBetweenCharacters(const char* text, std::size_t length, std::size_t most) {
    if (length <= most) return length - static_cast<std::size_t>(IncompleteTail(text, length));
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

int CarriedTail(const Reader& reader, const char* text, std::size_t length) {
    return reader.encoding == ENCODING_UTF8 ? IncompleteTail(text, length) : 0;
}

int CarriedBytes(const Reader& reader) { return reader.carryLength; }

// fgets as the text mode of the platform's C library reads, on every system
// alike: a Ctrl+Z ends the file there (later reads meet the end, a rewind
// starts over), and a NUL ends its line (the rest of it is passed over, its
// newline kept).  False when nothing could be read.
static bool ReadPiece(Reader& reader, char* buffer, int size) {
    int length = 0;
    while (length < size - 1) {
        int c = std::getc(reader.file);
        if (c == '\0') {
            do c = std::getc(reader.file);
            while (c != EOF && c != '\n' && c != kCtrlZ);
        }
        if (c == kCtrlZ) {
            std::fseek(reader.file, 0, SEEK_END);
            c = EOF;
        }
        if (c == EOF) break;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    return length > 0;
}

void RewindScript(Reader& reader) {
    StartPieces(reader);
    std::rewind(reader.file);
    SkipByteOrderMark(reader.file);
}

bool ReadScriptLine(Reader& reader) {
    const int carried = reader.carryLength;
    reader.carryLength = 0;
    std::memcpy(reader.line.text, reader.carry, static_cast<std::size_t>(carried));
    reader.line.text[carried] = '\0';
    if (!reader.open || !reader.file || !ReadPiece(reader, reader.line.text + carried, LINE_SIZE - carried)) {
        if (carried == 0 || !reader.open) {
            reader.line.text[0] = '\0';
            return false;
        }
    }
    std::size_t length = std::strlen(reader.line.text);
    if (reader.atLineStart) ++reader.lineNumber;
    reader.atLineStart = length > 0 && reader.line.text[length - 1] == '\n';
    if (!reader.atLineStart && length == LINE_SIZE - 1 && reader.encoding == ENCODING_UTF8) {
        reader.carryLength = IncompleteTail(reader.line.text, length);
        length -= static_cast<std::size_t>(reader.carryLength);
        std::memcpy(reader.carry, reader.line.text + length, static_cast<std::size_t>(reader.carryLength));
        reader.line.text[length] = '\0';
    }
    if (length > 0 && reader.line.text[length - 1] == '\n') {
        reader.line.text[--length] = '\0';
        // A file written with CR LF reads the same on every system.
        if (length > 0 && reader.line.text[length - 1] == '\r') reader.line.text[--length] = '\0';
    }
    return true;
}

int ParseNumberList(const char* text, std::int16_t* first, std::int16_t* second, std::int16_t* third) {
    *second = 0;
    *first = 0;
    *third = 1;
    *first = Value(text);
    if (const char* bar = std::strchr(text, '|')) {
        *second = Value(bar + 1);
        if (const char* next = std::strchr(bar + 1, '|')) *third = Value(next + 1);
    }
    return static_cast<int>(std::strspn(text, "0123456789|"));
}

}  // namespace script

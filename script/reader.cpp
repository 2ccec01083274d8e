// The script reader: one item per step.  It supplies lines from the script,
// passes over empty and comment lines, hands commands to the interpreter,
// expands variables, and types every other character into the focused
// window as synthesized keyboard messages.
#include <cstring>

#include "platform/winconst.h"
#include "shell/player.h"

namespace {

constexpr int CTRL_Z = 0x1A;  // the end of a text file

enum Modifier : unsigned { MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };

struct ModifierKey {
    Modifier flag;
    char prefix;
    unsigned virtualKey;
    unsigned scan;
    unsigned down, up;
};

// Held in this order around the item, and released in the same order.
constexpr ModifierKey ModifierKeys[] = {
    {MOD_SHIFT, '#', VK_SHIFT, 0x2A, WM_KEYDOWN, WM_KEYUP},
    {MOD_CONTROL, '%', VK_CONTROL, 0x1D, WM_KEYDOWN, WM_KEYUP},
    {MOD_ALT, '@', VK_MENU, 0x38, WM_SYSKEYDOWN, WM_SYSKEYUP},
};

}  // namespace

// The key that a character after the escape "]" names; 0 for any other.
unsigned EscapeKeyCode(unsigned char c) {
    if (c >= '1' && c <= '9') return VK_F1 + (c - '1');
    switch (c) {
        case '!': return VK_RETURN;
        case '~': return VK_TAB;
        case '\\': return VK_BACK;
        case 'Z': return VK_ESCAPE;
        case '-': return VK_PRIOR;
        case '+': return VK_NEXT;
        case 'E': return VK_END;
        case 'H': return VK_HOME;
        case '<': return VK_LEFT;
        case '^': return VK_UP;
        case '>': return VK_RIGHT;
        case '|': return VK_DOWN;
        case 'I': return VK_INSERT;
        case 'D': return VK_DELETE;
        case '0': return VK_F10;
        case 'S': return VK_SHIFT;
        case 'C': return VK_CONTROL;
        case 'A': return VK_MENU;
        case 'L': return VK_LBUTTON;
        case 'R': return VK_RBUTTON;
        case 'M': return VK_MBUTTON;
        // Without a prefix these type themselves; with one, their code is a key.
        case '#': case '$': case '%': case ':': case '@': case ']': return c;
        default: return 0;
    }
}

namespace {

bool TypesItself(unsigned char c) {
    return c != '\0' && std::strchr("]#%@:$", c) != nullptr;
}

void SetKeyDown(unsigned virtualKey, bool down) {
    std::uint8_t state[256];
    SysGetKeyboardState(state);
    if (down)
        state[virtualKey] |= 0x80;
    else
        state[virtualKey] &= 0x7F;
    SysSetKeyboardState(state);
}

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

// Decodes the well-formed sequence at text (no overlong forms, surrogates
// or values beyond 0x10FFFF); returns its length, or 0 when there is none.
int DecodeUtf8(const unsigned char* text, std::uint32_t* character) {
    const int length = SequenceLength(text[0]);
    if (length <= 1) {
        *character = text[0];
        return length;
    }
    std::uint32_t value = text[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *character = value;
    return length;
}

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

// A piece of a long line ends after 255 bytes; in a UTF-8 script it must
// not end inside a character.  The bytes of a cut character are carried
// over to the front of the next piece.
char Carry[4];
int CarryLength;
bool AtLineStart = true;  // the next piece begins a new file line

void StartPieces() {
    CarryLength = 0;
    AtLineStart = true;
    ScriptLineNumber = 0;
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

void EndOfScript() {
    CloseScript();
    ScriptLine.text[0] = '\0';
    ScriptLine.remaining = 0;
    // Applications launched by a script that ran to its end stay open.
    for (Hwnd& app : AppStack.appWindow) app = 0;
    PlayerState = STATE_FINISH;
}

// The variable's text followed by the rest of the line after the digit
// becomes the line; what stood before the "$" is dropped.  A result longer
// than a line keeps the whole variable and is cut at the end.
void ExpandVariable(int slot, const char* rest) {
    char expanded[LINE_SIZE];
    std::size_t length = std::strlen(VariableSlots[slot]);
    std::memcpy(expanded, VariableSlots[slot], length);
    std::size_t tail = std::strlen(rest);
    if (tail > LINE_SIZE - 1 - length) {
        tail = LINE_SIZE - 1 - length;
        // A UTF-8 character is kept whole or left out.
        if (ScriptEncoding == ENCODING_UTF8) tail -= static_cast<std::size_t>(IncompleteTail(rest, tail));
    }
    std::memcpy(expanded + length, rest, tail);
    expanded[length + tail] = '\0';
    std::memcpy(ScriptLine.text, expanded, length + tail + 1);
    ScriptLine.readPos = 0;
    ScriptLine.remaining = static_cast<std::int16_t>(length + tail);
}

}  // namespace

void ConsumeLine(int n) {
    ScriptLine.readPos = static_cast<std::int16_t>(ScriptLine.readPos + n);
    ScriptLine.remaining = static_cast<std::int16_t>(ScriptLine.remaining - n);
}

char* CommandArgs() { return ScriptLine.text + ScriptLine.readPos + 1; }

char CommandArgChar(int offset) {
    const char* p = ScriptLine.text + ScriptLine.readPos;
    for (int i = 0; i < offset; ++i)
        if (*p++ == '\0') return '\0';
    return *p;
}

void CloseScript() {
    if (ScriptOpen && ScriptFile) std::fclose(ScriptFile);
    ScriptFile = nullptr;
    ScriptOpen = 0;
}

void StartScriptReading() {
    StartPieces();
    ScriptEncoding = FileIsUtf8(ScriptFile) ? ENCODING_UTF8 : ENCODING_ANSI;
    std::rewind(ScriptFile);
    if (SkipByteOrderMark(ScriptFile)) ScriptEncoding = ENCODING_UTF8;
}

int CarriedTail(const char* text, std::size_t length) {
    return ScriptEncoding == ENCODING_UTF8 ? IncompleteTail(text, length) : 0;
}

int CarriedBytes() { return CarryLength; }

// fgets as the text mode of the platform's C library reads, on every system
// alike: a Ctrl+Z ends the file there (later reads meet the end, a rewind
// starts over), and a NUL ends its line (the rest of it is passed over, its
// newline kept).  False when nothing could be read.
bool ReadPiece(char* buffer, int size) {
    int length = 0;
    while (length < size - 1) {
        int c = std::getc(ScriptFile);
        if (c == '\0') {
            do c = std::getc(ScriptFile);
            while (c != EOF && c != '\n' && c != CTRL_Z);
        }
        if (c == CTRL_Z) {
            std::fseek(ScriptFile, 0, SEEK_END);
            c = EOF;
        }
        if (c == EOF) break;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    return length > 0;
}

void RewindScript() {
    StartPieces();
    std::rewind(ScriptFile);
    SkipByteOrderMark(ScriptFile);
}

bool ReadScriptLine() {
    const int carried = CarryLength;
    CarryLength = 0;
    std::memcpy(ScriptLine.text, Carry, static_cast<std::size_t>(carried));
    ScriptLine.text[carried] = '\0';
    if (!ScriptOpen || !ScriptFile || !ReadPiece(ScriptLine.text + carried, LINE_SIZE - carried)) {
        if (carried == 0 || !ScriptOpen) {
            ScriptLine.text[0] = '\0';
            return false;
        }
    }
    std::size_t length = std::strlen(ScriptLine.text);
    if (AtLineStart) ++ScriptLineNumber;
    AtLineStart = length > 0 && ScriptLine.text[length - 1] == '\n';
    if (!AtLineStart && length == LINE_SIZE - 1 && ScriptEncoding == ENCODING_UTF8) {
        CarryLength = IncompleteTail(ScriptLine.text, length);
        length -= static_cast<std::size_t>(CarryLength);
        std::memcpy(Carry, ScriptLine.text + length, static_cast<std::size_t>(CarryLength));
        ScriptLine.text[length] = '\0';
    }
    if (length > 0 && ScriptLine.text[length - 1] == '\n') {
        ScriptLine.text[--length] = '\0';
        // A file written with CR LF reads the same on every system.
        if (length > 0 && ScriptLine.text[length - 1] == '\r') ScriptLine.text[--length] = '\0';
    }
    return true;
}

int PostKeyMessage(Hwnd window, unsigned code, unsigned kind, unsigned scan) {
    std::uint32_t lParam = 0x00000001u             // repeat count 1
                           | (scan & 0xFFu) << 16  // the scan code cannot reach bit 25
                           | 0x02000000u;          // the player's own keystroke
    switch (kind) {
        case WM_KEYUP:
        case WM_CHAR: lParam |= 0xC0000000u; break;
        case WM_SYSKEYDOWN: lParam |= 0x20000000u; break;
        case WM_SYSKEYUP:
        case WM_SYSCHAR: lParam |= 0xE0000000u; break;
        default: break;
    }
    SysPostMessage(window, kind, code & 0xFF, static_cast<LParam>(lParam));
    return 1;
}

// A character message of a UTF-8 script's character, with the lParam of
// PostKeyMessage's WM_CHAR.
static void PostUnicodeChar(Hwnd window, std::uint32_t character) {
    SysPostUnicodeChar(window, character, static_cast<LParam>(0xC2000001u));
}

void ScriptStep() {
    // Line supply: empty lines and comments cost no step of their own.
    const int lineBefore = ScriptLineNumber;
    bool lineRead = false;
    while (ScriptLine.remaining <= 0) {
        if (!ReadScriptLine()) {
            EndOfScript();
            return;
        }
        lineRead = true;
        ScriptLine.remaining = static_cast<std::int16_t>(std::strlen(ScriptLine.text));
        ScriptLine.readPos = 0;
        if (ScriptLine.remaining >= 2 && ScriptLine.text[0] == '/' && ScriptLine.text[1] == '/')
            ScriptLine.remaining = 0;
    }
    if (lineRead && ScriptLineNumber != lineBefore) TraceEvent("line %d", ScriptLineNumber);

    auto at = [] { return static_cast<unsigned char>(ScriptLine.text[ScriptLine.readPos]); };
    if (ScriptLine.readPos < 0 || ScriptLine.readPos >= LINE_SIZE || at() == '\0') {
        ScriptLine.remaining = 0;  // nothing left to read on this line
        return;
    }

    unsigned modifiers = 0;
    unsigned scan = 0;
    for (bool more = true; more;) {
        more = false;
        for (const ModifierKey& key : ModifierKeys) {
            if (at() == static_cast<unsigned char>(key.prefix)) {
                modifiers |= key.flag;
                scan = key.scan;
                ConsumeLine(1);
                more = true;
            }
        }
    }

    bool escaped = false;
    if (at() == ']') {
        escaped = true;
        ConsumeLine(1);
    }

    // A prefix or escape at the very end of a line has nothing to act on.
    if (at() == '\0') {
        ScriptLine.remaining = 0;
        return;
    }

    if (!escaped && at() == ':') {
        ConsumeLine(1);
        ExecuteCommand();
        return;
    }

    if (!escaped && at() == '$') {
        const unsigned char digit = static_cast<unsigned char>(ScriptLine.text[ScriptLine.readPos + 1]);
        if (digit >= '0' && digit <= '9') {
            ExpandVariable(digit - '0', ScriptLine.text + ScriptLine.readPos + 2);
            return;
        }
        // A "$" without a digit is typed as it stands.
    }

    unsigned char c = at();
    if (modifiers && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');

    // A character of a UTF-8 script beyond ASCII is one item, whatever its
    // length in bytes: typed as itself, or, behind a prefix or escape, the
    // press of key code 0 (no key has its code).
    int width = 1;
    std::uint32_t character = c;
    if (ScriptEncoding == ENCODING_UTF8 && c >= 0x80) {
        width = DecodeUtf8(reinterpret_cast<const unsigned char*>(ScriptLine.text + ScriptLine.readPos), &character);
        if (width == 0) {
            width = 1;  // a byte that begins no character
            character = 0xFFFD;
        }
        if (!modifiers && !escaped) {
            PostUnicodeChar(SysGetFocus(), character);
            ConsumeLine(width);
            PumpMessages();
            return;
        }
        c = 0;
    }

    unsigned code;
    if (escaped) {
        code = EscapeKeyCode(c);
    } else if (c == 0) {
        code = 0;  // a UTF-8 character behind a prefix
    } else {
        code = c;
        const std::uint32_t oem = SysOemKeyScan(c);
        scan = (oem & 0xFFFF) == 0xFFFF ? 0 : (oem & 0xFFFF);
    }

    unsigned first = 0, second;
    if (code == VK_SPACE || (modifiers & (MOD_SHIFT | MOD_CONTROL))) {
        first = WM_KEYDOWN;
        second = WM_KEYUP;
    } else if (modifiers & MOD_ALT) {
        first = WM_SYSKEYDOWN;
        second = WM_SYSKEYUP;
    } else if (!escaped || TypesItself(c)) {
        second = WM_CHAR;
    } else {
        first = WM_KEYDOWN;
        second = WM_KEYUP;
    }

    // The focus is asked anew for every message: a key may move it.
    for (const ModifierKey& key : ModifierKeys) {
        if (!(modifiers & key.flag)) continue;
        PostKeyMessage(SysGetFocus(), key.virtualKey, key.down, scan);
        SetKeyDown(key.virtualKey, true);
    }
    if (first) PostKeyMessage(SysGetFocus(), code, first, scan);
    // Let the application handle the down while the modifiers are held, and
    // a Tab's down (which may move the focus) before its up.
    if (modifiers || (escaped && code == VK_TAB)) PumpMessages();
    PostKeyMessage(SysGetFocus(), code, second, scan);
    if (modifiers) PumpMessages();
    for (const ModifierKey& key : ModifierKeys) {
        if (!(modifiers & key.flag)) continue;
        PostKeyMessage(SysGetFocus(), key.virtualKey, key.up, scan);
        SetKeyDown(key.virtualKey, false);
    }

    ConsumeLine(width);
    PumpMessages();
}

// The script reader: one item per step.  It supplies lines from the script,
// passes over empty and comment lines, hands commands to the interpreter,
// expands variables, and types every other character into the focused
// window as synthesized keyboard messages.
#include <cstring>

#include "platform/winconst.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

void EndOfScript() {
    EndTypedRun();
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
        tail -= static_cast<std::size_t>(CarriedTail(rest, tail));
    }
    std::memcpy(expanded + length, rest, tail);
    expanded[length + tail] = '\0';
    std::memcpy(ScriptLine.text, expanded, length + tail + 1);
    ScriptLine.readPos = 0;
    ScriptLine.remaining = static_cast<std::int16_t>(length + tail);
}

}  // namespace

int PlayedLine;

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
    PlayedLine = ScriptLineNumber;

    auto at = [] { return static_cast<unsigned char>(ScriptLine.text[ScriptLine.readPos]); };
    if (ScriptLine.readPos < 0 || ScriptLine.readPos >= LINE_SIZE || at() == '\0') {
        ScriptLine.remaining = 0;  // nothing left to read on this line
        return;
    }

    unsigned modifiers = 0;
    unsigned scan = 0;
    for (bool more = true; more;) {
        more = false;
        for (const HeldKey& key : HeldKeys) {
            if (key.prefix && at() == static_cast<unsigned char>(key.prefix)) {
                modifiers |= key.modifier;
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
        EndTypedRun();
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
            const Hwnd focus = SysGetFocus();
            TypeAhead(focus, true);
            PostUnicodeChar(focus, character);
            TypedRunWindow = focus;
            Rhythm.typed = true;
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

    // A character message of a printable character continues a run of typed
    // characters; a blank (a translated key) may begin one.
    const bool plain = !modifiers && !first && second == WM_CHAR && c > 0x20 && c != 0x7F;
    const bool blank = !modifiers && !escaped && code == VK_SPACE;
    const Hwnd runFocus = SysGetFocus();
    TypeAhead(runFocus, plain);

    // The focus is asked anew for every message: a key may move it.
    for (const HeldKey& key : HeldKeys) {
        if (!(modifiers & key.modifier)) continue;
        PostKeyMessage(SysGetFocus(), key.virtualKey, key.down, scan);
        SetKeyDown(key.virtualKey, true);
    }
    if (first) PostKeyMessage(SysGetFocus(), code, first, scan);
    // Let the application handle the down while the modifiers are held, and
    // a Tab's down (which may move the focus) before its up.
    if (modifiers || (escaped && code == VK_TAB)) PumpMessages();
    PostKeyMessage(SysGetFocus(), code, second, scan);
    if (modifiers) PumpMessages();
    for (const HeldKey& key : HeldKeys) {
        if (!(modifiers & key.modifier)) continue;
        PostKeyMessage(SysGetFocus(), key.virtualKey, key.up, scan);
        SetKeyDown(key.virtualKey, false);
    }

    TypedRunWindow = plain || blank ? runFocus : 0;
    Rhythm.typed = true;
    ConsumeLine(width);
    PumpMessages();
}

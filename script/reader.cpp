// The script reader: one item per step.  It supplies lines from the script,
// passes over empty and comment lines, hands commands to the interpreter,
// expands variables, and types every other character into the focused
// window as synthesized keyboard messages.
#include <algorithm>
#include <cstring>

#include "platform/winconst.h"
#include "resources/korvel.h"
#include "script/script.h"
#include "core/core.h"
#include "core/trace_events.h"

namespace script {

namespace {

void EndOfScript(core::Player& player) {
    EndTypedRun(player.desk);
    CloseScript(player.reader);
    player.reader.line.text[0] = '\0';
    player.reader.line.remaining = 0;
    // Applications launched by a script that ran to its end stay open.
    for (Hwnd& app : player.desk.apps.appWindow) app = 0;
    player.shell.state = STATE_FINISH;
}

// The variable's text followed by the rest of the line after the digit
// becomes the line; what stood before the "$" is dropped.  A result longer
// than a line keeps the whole variable and is cut at the end.  A viewer's
// text is marked to be typed as written.  A variable met again while the
// line still holds its own text unread, the reference inside it, would
// expand for ever (nothing between the two can change the variable without
// dropping the line): that is an error naming the line.
void ExpandVariable(core::Player& player, int slot) {
    const int after = player.reader.line.readPos + 2;  // behind the digit
    int open = 0;
    bool again = false;
    for (int i = 0; i < player.reader.line.openCount; ++i) {
        const script::OpenExpansion entry = player.reader.line.open[i];
        if (entry.end < after) continue;  // read to its end, or the digit lies behind it
        again |= entry.slot == slot;
        player.reader.line.open[open++] = entry;
    }
    player.reader.line.openCount = static_cast<std::int16_t>(open);
    if (again) {
        char format[LINE_SIZE];
        SysLoadString(IDS_ENDLESS_VARIABLE, format, sizeof format);
        core::SetError(player, format, slot, player.reader.lineNumber);
        player.reader.line.remaining = 0;
        return;
    }

    const char* rest = player.reader.line.text + after;
    char expanded[LINE_SIZE];
    std::size_t length = std::strlen(player.reader.variables[slot]);
    std::memcpy(expanded, player.reader.variables[slot], length);
    std::size_t tail = std::strlen(rest);
    if (tail > LINE_SIZE - 1 - length) {
        tail = LINE_SIZE - 1 - length;
        // A UTF-8 character is kept whole or left out.
        tail -= static_cast<std::size_t>(CarriedTail(player.reader, rest, tail));
    }
    std::memcpy(expanded + length, rest, tail);
    expanded[length + tail] = '\0';
    std::memcpy(player.reader.line.text, expanded, length + tail + 1);
    player.reader.line.readPos = 0;
    player.reader.line.remaining = static_cast<std::int16_t>(length + tail);

    // The texts still open move with the rest of the line behind them.
    for (int i = 0; i < open; ++i) {
        const int end = player.reader.line.open[i].end - after + static_cast<int>(length);
        player.reader.line.open[i].end = static_cast<std::int16_t>(std::min<int>(end, static_cast<int>(length + tail)));
    }
    player.reader.line.open[player.reader.line.openCount++] = {static_cast<std::int16_t>(slot), static_cast<std::int16_t>(length)};
    player.reader.line.literalEnd = static_cast<std::int16_t>(player.reader.fromViewer[slot] ? length : 0);
}

}  // namespace


void ScriptStep(core::Player& player) {
    // Line supply: empty lines and comments cost no step of their own.
    const int lineBefore = player.reader.lineNumber;
    bool lineRead = false;
    while (player.reader.line.remaining <= 0) {
        if (!ReadScriptLine(player.reader)) {
            EndOfScript(player);
            return;
        }
        lineRead = true;
        player.reader.line.literalEnd = 0;
        player.reader.line.openCount = 0;
        player.reader.line.remaining = static_cast<std::int16_t>(std::strlen(player.reader.line.text));
        player.reader.line.readPos = 0;
        if (player.reader.line.remaining >= 2 && player.reader.line.text[0] == '/' && player.reader.line.text[1] == '/')
            player.reader.line.remaining = 0;
    }
    if (lineRead && player.reader.lineNumber != lineBefore) core::TraceLineEvent(player.shell, player.reader.lineNumber);
    player.reader.playedLine = player.reader.lineNumber;

    auto at = [&player] { return static_cast<unsigned char>(player.reader.line.text[player.reader.line.readPos]); };
    if (player.reader.line.readPos < 0 || player.reader.line.readPos >= LINE_SIZE || at() == '\0') {
        player.reader.line.remaining = 0;  // nothing left to read on this line
        return;
    }

    // A viewer's text is typed character by character as written.
    if (player.reader.line.readPos >= player.reader.line.literalEnd) player.reader.line.literalEnd = 0;
    const bool literal = player.reader.line.literalEnd > 0;

    unsigned modifiers = 0;
    unsigned scan = 0;
    for (bool more = !literal; more;) {
        more = false;
        for (const HeldKey& key : HeldKeys) {
            if (key.prefix && at() == static_cast<unsigned char>(key.prefix)) {
                modifiers |= key.modifier;
                scan = key.scan;
                ConsumeLine(player.reader, 1);
                more = true;
            }
        }
    }

    bool escaped = false;
    if (!literal && at() == ']') {
        escaped = true;
        ConsumeLine(player.reader, 1);
    }

    // A prefix or escape at the very end of a line has nothing to act on.
    if (at() == '\0') {
        player.reader.line.remaining = 0;
        return;
    }

    if (!literal && !escaped && at() == ':') {
        ConsumeLine(player.reader, 1);
        EndTypedRun(player.desk);
        ExecuteCommand(player);
        return;
    }

    if (!literal && !escaped && at() == '$') {
        const unsigned char digit = static_cast<unsigned char>(player.reader.line.text[player.reader.line.readPos + 1]);
        if (digit >= '0' && digit <= '9') {
            ExpandVariable(player, digit - '0');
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
    if (player.reader.encoding == ENCODING_UTF8 && c >= 0x80) {
        width = DecodeUtf8(reinterpret_cast<const unsigned char*>(player.reader.line.text + player.reader.line.readPos), &character);
        if (width == 0) {
            width = 1;  // a byte that begins no character
            character = 0xFFFD;
        }
        if (!modifiers && !escaped) {
            const Hwnd focus = SysGetFocus();
            TypeAhead(player.desk, focus, true);
            TraceChar(player.shell, focus, character);
            PostUnicodeChar(focus, character);
            player.desk.typedRunWindow = focus;
            player.desk.rhythm.typed = true;
            ConsumeLine(player.reader, width);
            core::PumpMessages();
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
    TypeAhead(player.desk, runFocus, plain);
    // The trace names each character typed: a plain one, a blank, and a
    // capital typed with Shift alone (a byte here: the script is not UTF-8
    // beyond ASCII).
    if (plain || blank || (modifiers == MOD_SHIFT && !escaped && c >= 'A' && c <= 'Z'))
        TraceChar(player.shell, runFocus, Cp1252Character(c));

    // The focus is asked anew for every message: a key may move it.
    for (const HeldKey& key : HeldKeys) {
        if (!(modifiers & key.modifier)) continue;
        PostKeyMessage(player.shell, SysGetFocus(), key.virtualKey, key.down, scan);
        SetKeyDown(key.virtualKey, true);
    }
    if (first) PostKeyMessage(player.shell, SysGetFocus(), code, first, scan);
    // Let the application handle the down while the modifiers are held, and
    // a Tab's down (which may move the focus) before its up.
    if (modifiers || (escaped && code == VK_TAB)) core::PumpMessages();
    PostKeyMessage(player.shell, SysGetFocus(), code, second, scan);
    if (modifiers) core::PumpMessages();
    for (const HeldKey& key : HeldKeys) {
        if (!(modifiers & key.modifier)) continue;
        PostKeyMessage(player.shell, SysGetFocus(), key.virtualKey, key.up, scan);
        SetKeyDown(key.virtualKey, false);
    }

    player.desk.typedRunWindow = plain || blank ? runFocus : 0;
    player.desk.rhythm.typed = true;
    ConsumeLine(player.reader, width);
    core::PumpMessages();
}

}  // namespace script

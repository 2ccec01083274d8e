// The interpreter's own commands: panel requests, settings, labels and the
// go-to, variables, the directory, input lock, cursor hiding and key
// states.  ExecuteCommand (command_table.cpp) runs each on its character
// behind the colon; each runs in one step and leaves reader.line so that the
// reader goes on right behind the command or on the next line.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/winconst.h"
#include "script/panel_templates.h"
#include "script/script.h"
#include "core/core.h"

namespace script {

namespace {

void DropRestOfLine(core::Player& player) { player.reader.line.remaining = 0; }

void RequestPanel(core::Player& player, PanelKind kind) {
    ConsumeLine(player.reader, 1);
    player.shell.state = static_cast<std::uint16_t>(PanelKindOf(kind).state);
    std::strcpy(player.panel.request.templateName, DefaultPanelTemplate(kind));
    player.panel.request.horizontal = PLACE_CENTER;
    player.panel.request.vertical = PLACE_CENTER;

    // The size position always takes its character, size letter or not.
    const char size = CommandArgChar(player.reader, 0);
    if (size != '\0') {
        if (const char* name = PanelTemplateOf(kind, size)) std::strcpy(player.panel.request.templateName, name);
        ConsumeLine(player.reader, 1);
    }
    for (int position = 0; position < 2; ++position) {
        const char place = CommandArgChar(player.reader, 0);
        if (place == '\0') break;
        switch (place) {
            case 'L': player.panel.request.horizontal = PLACE_NEAR; break;
            case 'R': player.panel.request.horizontal = PLACE_FAR; break;
            case 'U': player.panel.request.vertical = PLACE_NEAR; break;
            case 'D': player.panel.request.vertical = PLACE_FAR; break;
            default: break;
        }
        ConsumeLine(player.reader, 1);
    }
}

void SetFirstNumber(core::Player& player, std::int16_t* field) {
    std::int16_t first, second, third;
    ParseNumberList(CommandArgs(player.reader), &first, &second, &third);
    *field = first;
    DropRestOfLine(player);
}

}  // namespace

void RequestTextPanel(core::Player& player) { RequestPanel(player, PanelKind::Text); }

void RequestMenuPanel(core::Player& player) { RequestPanel(player, PanelKind::Menu); }

void RequestFormPanel(core::Player& player) { RequestPanel(player, PanelKind::Form); }

void SetStepInterval(core::Player& player) {
    std::int16_t first, second, third;
    const int consumed = ParseNumberList(CommandArgs(player.reader), &first, &second, &third);
    player.settings.stepInterval = static_cast<std::uint16_t>(first);
    // The typed characters keep to the grid of the new pace from here on.
    player.desk.rhythm.offset = 0;
    ConsumeLine(player.reader, 1 + consumed);
}

// ":~s|r|e": typed characters vary around the pace by a spread of s percent
// (at most 100), from the seed r; e 1 eases the mouse moves.  ":~" alone,
// or a spread of 0 and e 0, plays at the plain pace again.
void SetRhythm(core::Player& player) {
    std::int16_t spread, seed, ease;
    const int consumed = ParseNumberList(CommandArgs(player.reader), &spread, &seed, &ease);
    // A missing third number reads as 1, which would ease: only a written 1 does.
    const char* args = CommandArgs(player.reader);
    const char* first = static_cast<const char*>(std::memchr(args, '|', consumed));
    const char* second = first ? static_cast<const char*>(std::memchr(first + 1, '|', args + consumed - first - 1)) : nullptr;
    const bool easeWritten = second && second[1] >= '0' && second[1] <= '9';
    // The spread read whole, so that any number above 100 plays as 100.
    const long written = std::strtol(args, nullptr, 10);
    player.desk.rhythm.spread = static_cast<std::uint16_t>(std::clamp<long>(written, 0, 100));
    player.desk.rhythm.state = core::RhythmSeed(static_cast<std::uint16_t>(seed));
    player.desk.rhythm.offset = 0;
    player.desk.rhythm.easedMoves = easeWritten && ease == 1;
    ConsumeLine(player.reader, 1 + consumed);
}

// Seconds until an open panel continues by itself.  The delay is kept in
// milliseconds wide enough for any number of seconds, so ":+70" waits 70 s
// instead of wrapping round; no number or a negative one switches it off.
void SetContinueDelay(core::Player& player) {
    std::int16_t first, second, third;
    const int consumed = ParseNumberList(CommandArgs(player.reader), &first, &second, &third);
    long seconds = std::strtol(CommandArgs(player.reader), nullptr, 10);
    constexpr long kMaxSeconds = INT32_MAX / 1000;  // the platform's longest timer
    if (seconds < 0) seconds = 0;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    player.settings.continueDelay = static_cast<std::uint32_t>(seconds) * 1000u;
    ConsumeLine(player.reader, 1 + consumed);
}

// ":G": rewind and read the script up to the first line that reads exactly
// ":L" and the name.  The target has room for any name a line can hold, so
// a long name is never cut into another label's name.
void GoToLabel(core::Player& player) {
    char target[LINE_SIZE + 2];
    std::snprintf(target, sizeof target, ":L%s", CommandArgs(player.reader));
    bool found = false;
    if (player.reader.open && player.reader.file) {
        RewindScript(player.reader);
        // The first comparison is with the ":G" line itself, which never matches.
        found = true;
        while (found && std::strcmp(player.reader.line.text, target) != 0) found = ReadScriptLine(player.reader);
    }
    player.reader.line.readPos = 0;
    player.reader.line.remaining = 0;
    if (found) return;  // the next step reads the line after the label
    CloseScript(player.reader);
    player.reader.line.text[0] = '\0';
    core::SetError(player, "Can't find label: <%s>", target);
}

void Pause(core::Player& player) { ConsumeLine(player.reader, 1); }

void SkipLabel(core::Player& player) { DropRestOfLine(player); }

void SetVariable(core::Player& player) {
    const char digit = CommandArgChar(player.reader, 1);
    if (digit >= '0' && digit <= '9') {
        // The rest of a line always fits a slot.
        std::snprintf(player.reader.variables[digit - '0'], VARIABLE_SIZE, "%s", CommandArgs(player.reader) + 1);
        player.reader.fromViewer[digit - '0'] = false;  // the script's own text, read as script
    }
    DropRestOfLine(player);
}

void ChangeDirectory(core::Player& player) {
    SysChangeDirectory(CommandArgs(player.reader));  // a directory that cannot be entered is ignored
    DropRestOfLine(player);
}


void SetLook3d(core::Player& player) {
    player.settings.look3d = CommandArgChar(player.reader, 1) == '0' ? 0 : 1;
    DropRestOfLine(player);
}

void SetStopButtonMode(core::Player& player) {
    player.settings.stopButtonMode = static_cast<std::int16_t>(CommandArgChar(player.reader, 1) - '0');
    DropRestOfLine(player);
}

void SetContinueButtonMode(core::Player& player) {
    player.settings.continueButtonMode = static_cast<std::int16_t>(CommandArgChar(player.reader, 1) - '0');
    DropRestOfLine(player);
}

void SetMinFontPoints(core::Player& player) { SetFirstNumber(player, &player.settings.minFontPoints); }
void SetControlColour(core::Player& player) { SetFirstNumber(player, &player.settings.ctlColorValue); }
void SetControlBlue(core::Player& player) { SetFirstNumber(player, &player.settings.ctlBlueValue); }

// ":Ncontinue|stop": the captions of the panels' buttons from now on, each
// with its "&" mnemonic; an empty one (":N" alone: both) is the template's
// own again.  A caption too long is cut between two characters.
void SetButtonCaptions(core::Player& player) {
    const char* args = CommandArgs(player.reader);
    const char* bar = std::strchr(args, '|');
    const std::size_t lengths[2] = {bar ? static_cast<std::size_t>(bar - args) : std::strlen(args),
                                    bar ? std::strlen(bar + 1) : 0};
    const char* starts[2] = {args, bar ? bar + 1 : ""};
    for (int i = 0; i < 2; ++i) {
        std::size_t length = lengths[i];
        if (length > BUTTON_CAPTION_SIZE - 1) {
            length = BUTTON_CAPTION_SIZE - 1;
            length -= static_cast<std::size_t>(CarriedTail(player.reader, starts[i], length));
        }
        std::memcpy(player.settings.buttonCaptions[i], starts[i], length);
        player.settings.buttonCaptions[i][length] = '\0';
    }
    DropRestOfLine(player);
}

// ":I" and ":C": a first "1" gives the input or the cursor back, anything
// else takes it; the second character leaves the allow flag set ("1") or
// clear for the automatic locking at the start of a run and after panels.
void InputLock(core::Player& player) {
    const bool release = CommandArgChar(player.reader, 1) == '1';
    const bool allow = CommandArgChar(player.reader, 2) == '1';
    if (release) {
        core::UnlockInput(player.shell);
        if (allow) player.shell.lock.inputLockAllowed = 0;
    } else {
        player.shell.lock.inputLockAllowed = 1;
        core::LockHardwareInput(player.shell);
        if (!allow) player.shell.lock.inputLockAllowed = 0;
    }
    ConsumeLine(player.reader, 3);
}

void CursorHiding(core::Player& player) {
    const bool show = CommandArgChar(player.reader, 1) == '1';
    const bool allow = CommandArgChar(player.reader, 2) == '1';
    if (show) {
        core::ShowPlayerCursor(player.shell);
        if (allow) player.shell.lock.cursorHideAllowed = 0;
    } else {
        player.shell.lock.cursorHideAllowed = 1;
        core::HidePlayerCursor(player.shell);
        if (!allow) player.shell.lock.cursorHideAllowed = 0;
    }
    ConsumeLine(player.reader, 3);
}

// ":K": the state of Alt, Ctrl, Insert or Shift, for the demonstrated
// application and for the player's own later mouse messages.
void KeyState(core::Player& player) {
    const HeldKey* key = HeldKeyByLetter(CommandArgChar(player.reader, 1));
    const unsigned virtualKey = key ? key->virtualKey : 0;
    const unsigned scan = key ? key->scan : 0;
    unsigned message;
    switch (CommandArgChar(player.reader, 2)) {
        case '0': message = WM_KEYUP; break;
        case '1': message = WM_KEYDOWN; break;
        default: message = WM_CHAR; break;
    }
    PostKeyMessage(player.shell, SysGetFocus(), virtualKey, message, scan);
    SetKeyDown(virtualKey, message != WM_KEYUP);
    ConsumeLine(player.reader, 3);
}

}  // namespace script

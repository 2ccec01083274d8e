// The interpreter's own commands: panel requests, settings, labels and the
// go-to, variables, the directory, input lock, cursor hiding and key
// states.  ExecuteCommand (command_table.cpp) runs each on its character
// behind the colon; each runs in one step and leaves ScriptLine so that the
// reader goes on right behind the command or on the next line.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/winconst.h"
#include "script/script.h"
#include "core/core.h"

namespace {

void DropRestOfLine() { ScriptLine.remaining = 0; }

void RequestPanel(std::uint16_t state, const char* defaultTemplate, const char* const sizes[5]) {
    ConsumeLine(1);
    PlayerState = state;
    std::strcpy(PanelRequest.templateName, defaultTemplate);
    PanelRequest.horizontal = PLACE_CENTER;
    PanelRequest.vertical = PLACE_CENTER;

    // The size position always takes its character, size letter or not.
    static constexpr char kSizeLetters[] = "LMSWN";
    const char size = CommandArgChar(0);
    if (size != '\0') {
        const char* letter = std::strchr(kSizeLetters, size);
        if (letter && sizes[letter - kSizeLetters]) std::strcpy(PanelRequest.templateName, sizes[letter - kSizeLetters]);
        ConsumeLine(1);
    }
    for (int position = 0; position < 2; ++position) {
        const char place = CommandArgChar(0);
        if (place == '\0') break;
        switch (place) {
            case 'L': PanelRequest.horizontal = PLACE_NEAR; break;
            case 'R': PanelRequest.horizontal = PLACE_FAR; break;
            case 'U': PanelRequest.vertical = PLACE_NEAR; break;
            case 'D': PanelRequest.vertical = PLACE_FAR; break;
            default: break;
        }
        ConsumeLine(1);
    }
}

void SetFirstNumber(std::int16_t* field) {
    std::int16_t first, second, third;
    ParseNumberList(CommandArgs(), &first, &second, &third);
    *field = first;
    DropRestOfLine();
}

}  // namespace

void RequestTextPanel() {
    static const char* const kSizes[5] = {"DLGTEXT_BIG", "DLGTEXT_MEDIUM", "DLGTEXT_SMALL", "DLGTEXT_WIDE",
                                         "DLGTEXT_NARROW"};
    RequestPanel(STATE_TEXT_PANEL, "DLGTEXT_BIG", kSizes);
}

void RequestMenuPanel() {
    static const char* const kSizes[5] = {"DLGMENU_9", "DLGMENU_5", "DLGMENU_2", nullptr, nullptr};
    RequestPanel(STATE_MENU_PANEL, "DLGMENU_9", kSizes);
}

void RequestFormPanel() {
    static const char* const kSizes[5] = {"DLGEDIT_9", "DLGEDIT_5", "DLGEDIT_1", nullptr, nullptr};
    RequestPanel(STATE_FORM_PANEL, "DLGEDIT_1", kSizes);
}

void SetStepInterval() {
    std::int16_t first, second, third;
    const int consumed = ParseNumberList(CommandArgs(), &first, &second, &third);
    PanelSettings.stepInterval = static_cast<std::uint16_t>(first);
    // The typed characters keep to the grid of the new pace from here on.
    Rhythm.offset = 0;
    ConsumeLine(1 + consumed);
}

// ":~s|r|e": typed characters vary around the pace by a spread of s percent
// (at most 100), from the seed r; e 1 eases the mouse moves.  ":~" alone,
// or a spread of 0 and e 0, plays at the plain pace again.
void SetRhythm() {
    std::int16_t spread, seed, ease;
    const int consumed = ParseNumberList(CommandArgs(), &spread, &seed, &ease);
    // A missing third number reads as 1, which would ease: only a written 1 does.
    const char* args = CommandArgs();
    const char* first = static_cast<const char*>(std::memchr(args, '|', consumed));
    const char* second = first ? static_cast<const char*>(std::memchr(first + 1, '|', args + consumed - first - 1)) : nullptr;
    const bool easeWritten = second && second[1] >= '0' && second[1] <= '9';
    // The spread read whole, so that any number above 100 plays as 100.
    const long written = std::strtol(args, nullptr, 10);
    Rhythm.spread = static_cast<std::uint16_t>(std::clamp<long>(written, 0, 100));
    Rhythm.state = RhythmSeed(static_cast<std::uint16_t>(seed));
    Rhythm.offset = 0;
    Rhythm.easedMoves = easeWritten && ease == 1;
    ConsumeLine(1 + consumed);
}

// Seconds until an open panel continues by itself.  The delay is kept in
// milliseconds wide enough for any number of seconds, so ":+70" waits 70 s
// instead of wrapping round; no number or a negative one switches it off.
void SetContinueDelay() {
    std::int16_t first, second, third;
    const int consumed = ParseNumberList(CommandArgs(), &first, &second, &third);
    long seconds = std::strtol(CommandArgs(), nullptr, 10);
    constexpr long kMaxSeconds = INT32_MAX / 1000;  // the platform's longest timer
    if (seconds < 0) seconds = 0;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    PanelSettings.continueDelay = static_cast<std::uint32_t>(seconds) * 1000u;
    ConsumeLine(1 + consumed);
}

// ":G": rewind and read the script up to the first line that reads exactly
// ":L" and the name.  The target has room for any name a line can hold, so
// a long name is never cut into another label's name.
void GoToLabel() {
    char target[LINE_SIZE + 2];
    std::snprintf(target, sizeof target, ":L%s", CommandArgs());
    bool found = false;
    if (ScriptOpen && ScriptFile) {
        RewindScript();
        // The first comparison is with the ":G" line itself, which never matches.
        found = true;
        while (found && std::strcmp(ScriptLine.text, target) != 0) found = ReadScriptLine();
    }
    ScriptLine.readPos = 0;
    ScriptLine.remaining = 0;
    if (found) return;  // the next step reads the line after the label
    CloseScript();
    ScriptLine.text[0] = '\0';
    SetError("Can't find label: <%s>", target);
}

void Pause() { ConsumeLine(1); }

void SkipLabel() { DropRestOfLine(); }

void SetVariable() {
    const char digit = CommandArgChar(1);
    if (digit >= '0' && digit <= '9') {
        // The rest of a line always fits a slot.
        std::snprintf(VariableSlots[digit - '0'], VARIABLE_SIZE, "%s", CommandArgs() + 1);
        VariableFromViewer[digit - '0'] = false;  // the script's own text, read as script
    }
    DropRestOfLine();
}

void ChangeDirectory() {
    SysChangeDirectory(CommandArgs());  // a directory that cannot be entered is ignored
    DropRestOfLine();
}


void SetLook3d() {
    PanelSettings.look3d = CommandArgChar(1) == '0' ? 0 : 1;
    DropRestOfLine();
}

void SetStopButtonMode() {
    PanelSettings.stopButtonMode = static_cast<std::int16_t>(CommandArgChar(1) - '0');
    DropRestOfLine();
}

void SetContinueButtonMode() {
    PanelSettings.continueButtonMode = static_cast<std::int16_t>(CommandArgChar(1) - '0');
    DropRestOfLine();
}

void SetMinFontPoints() { SetFirstNumber(&PanelSettings.minFontPoints); }
void SetControlColour() { SetFirstNumber(&PanelSettings.ctlColorValue); }
void SetControlBlue() { SetFirstNumber(&PanelSettings.ctlBlueValue); }

// ":Ncontinue|stop": the captions of the panels' buttons from now on, each
// with its "&" mnemonic; an empty one (":N" alone: both) is the template's
// own again.  A caption too long is cut between two characters.
void SetButtonCaptions() {
    const char* args = CommandArgs();
    const char* bar = std::strchr(args, '|');
    const std::size_t lengths[2] = {bar ? static_cast<std::size_t>(bar - args) : std::strlen(args),
                                    bar ? std::strlen(bar + 1) : 0};
    const char* starts[2] = {args, bar ? bar + 1 : ""};
    for (int i = 0; i < 2; ++i) {
        std::size_t length = lengths[i];
        if (length > BUTTON_CAPTION_SIZE - 1) {
            length = BUTTON_CAPTION_SIZE - 1;
            length -= static_cast<std::size_t>(CarriedTail(starts[i], length));
        }
        std::memcpy(ButtonCaptions[i], starts[i], length);
        ButtonCaptions[i][length] = '\0';
    }
    DropRestOfLine();
}

// ":I" and ":C": a first "1" gives the input or the cursor back, anything
// else takes it; the second character leaves the allow flag set ("1") or
// clear for the automatic locking at the start of a run and after panels.
void InputLock() {
    const bool release = CommandArgChar(1) == '1';
    const bool allow = CommandArgChar(2) == '1';
    if (release) {
        UnlockInput();
        if (allow) LockFlags.inputLockAllowed = 0;
    } else {
        LockFlags.inputLockAllowed = 1;
        LockHardwareInput();
        if (!allow) LockFlags.inputLockAllowed = 0;
    }
    ConsumeLine(3);
}

void CursorHiding() {
    const bool show = CommandArgChar(1) == '1';
    const bool allow = CommandArgChar(2) == '1';
    if (show) {
        ShowPlayerCursor();
        if (allow) LockFlags.cursorHideAllowed = 0;
    } else {
        LockFlags.cursorHideAllowed = 1;
        HidePlayerCursor();
        if (!allow) LockFlags.cursorHideAllowed = 0;
    }
    ConsumeLine(3);
}

// ":K": the state of Alt, Ctrl, Insert or Shift, for the demonstrated
// application and for the player's own later mouse messages.
void KeyState() {
    const HeldKey* key = HeldKeyByLetter(CommandArgChar(1));
    const unsigned virtualKey = key ? key->virtualKey : 0;
    const unsigned scan = key ? key->scan : 0;
    unsigned message;
    switch (CommandArgChar(2)) {
        case '0': message = WM_KEYUP; break;
        case '1': message = WM_KEYDOWN; break;
        default: message = WM_CHAR; break;
    }
    PostKeyMessage(SysGetFocus(), virtualKey, message, scan);
    SetKeyDown(virtualKey, message != WM_KEYUP);
    ConsumeLine(3);
}

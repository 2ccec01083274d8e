// Panel start.  A panel command is followed in the script by the panel's
// content lines up to its closing line ("#" for a text panel, "*" for a
// menu, "%" for a form).  The panel dialogs themselves are not built yet:
// for now the content is read, so that it is never typed, and the script
// goes on after the closing line as if Continue had been pressed at once.
#include "shell/player.h"

namespace {

void SkipPanelContent(char closing) {
    ScriptLine.text[0] = '\0';
    ScriptLine.readPos = 0;
    ScriptLine.remaining = 0;
    for (;;) {
        if (!ReadScriptLine()) {
            // The script ended inside the panel: the run ends without it.
            CloseScript();
            ScriptLine.text[0] = '\0';
            ScriptLine.remaining = 0;
            PlayerState = STATE_FINISH;
            return;
        }
        if (ScriptLine.text[0] == closing) break;
    }
    ScriptLine.text[0] = '\0';
    ScriptLine.remaining = 0;
    PlayerState = STATE_NEXT;
}

}  // namespace

void RunTextPanel() { SkipPanelContent('#'); }
void RunMenuPanel() { SkipPanelContent('*'); }
void RunFormPanel() { SkipPanelContent('%'); }

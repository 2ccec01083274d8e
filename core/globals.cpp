// The player's record, its values before start-up and its reset.
#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace core {

Player ThePlayer;

void GiveStartingValues(Player& player) {
    player.reader.line = {};
    std::memset(player.reader.variables, 0, sizeof player.reader.variables);
    // False marks the emptied variables as the script's own text.
    std::memset(player.reader.fromViewer, 0, sizeof player.reader.fromViewer);
    std::memset(player.shell.errorText, 0, sizeof player.shell.errorText);
    player.desk.apps = {};
    player.desk.windowWait = {};
    // Not all zeros: the member initialisers apply, such as stepInterval 1 and minFontPoints 8.
    player.settings = panels::Settings{};
    player.panel = panels::Panel{};
}

void ResetPlayer(Player& player) {
    // Both files are closed before the assignment below nulls their pointers, so a second reset
    // finds nothing to close.
    if (player.reader.open && player.reader.file) std::fclose(player.reader.file);
    if (player.shell.trace) std::fclose(player.shell.trace);
    player = Player{};
}

}  // namespace core

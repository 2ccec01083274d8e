// Each command's authoring row: what the dry run tells of it and what the checker finds in its line, one row per command.
//
// The engine's command table (script/command_table.cpp) gives each command
// its character, arguments and routine; the authoring tools stand above the
// engine, so what they add to a command is kept here, a row per CommandId
// in the table's order: the narration and the checks of a command in one
// place.  What every command gets alike (a character that is no command,
// a panel's options and content) stays with the tool.
#pragma once

#include <string>
#include <vector>

#include "author/check.h"
#include "harness/sim_player.h"
#include "script/command_table.h"

namespace author {

namespace dryrun {
class DryRunner;
struct Location;
}  // namespace dryrun

// A command as the dry run saw it run: where it stood, its line's text and
// the offset of its character there, the rest of the line in UTF-8, and
// what the step did on the desktop.
struct NarratedCommand {
    const dryrun::Location& at;
    const std::string& where;  // at.Text()
    const std::string& text;
    int cmd;
    const std::string& args;
    const std::vector<sim::Event>& events;
};

// What a check sees of the checker: the command's line, the offsets of its
// colon and its character, and the findings it may add.
class CommandCheck {
public:
    CommandCheck(const std::string& line, int colon) : line(line), colon(colon), cmd(colon + 1) {}
    virtual ~CommandCheck() = default;
    const std::string& line;
    const int colon, cmd;
    virtual void Warn(const std::string& text) = 0;  // at the colon
    virtual void SetsVariable(int slot) = 0;         // the command sets variable `slot`
    // A go-to's target: the label line it needs, and the complaint when there is none.
    virtual void NeedsLabel(const std::string& name) = 0;
};

struct CommandRow {
    script::CommandId id;
    // The checker does not run the command: its check reads the line alone
    // (a go-to, which would search the file).
    bool checkedUnrun = false;
    // The command's steps join into one narrated line, so the narration
    // does not end the line of text typed before it (a move).
    bool joinsSteps = false;
    // After the command ran: the dry run's line for it (nothing when it
    // says nothing, or says it when the step that finishes it comes).
    void (*narrate)(dryrun::DryRunner& runner, const NarratedCommand& command) = nullptr;
    // The checker's findings in the command's line, once the engine has run
    // it on a scratch copy; a command with a check takes the rest of its
    // line from the checker.  nullptr: nothing beyond what every command gets.
    void (*check)(CommandCheck& command) = nullptr;
};

// The rows, whose lambdas may reach into the dry run's state (a friend of DryRunner).
struct CommandRows {
    static const CommandRow Rows[script::kCommandCount];
    // ":>" and ":^" alike: the control found, by its text, class and ID.
    static void NarrateControl(dryrun::DryRunner& runner, const NarratedCommand& command, bool move);
};

// The row of a command, as CommandTable[int(id)] is its entry.
inline const CommandRow& RowOf(script::CommandId id) { return CommandRows::Rows[static_cast<int>(id)]; }

}  // namespace author

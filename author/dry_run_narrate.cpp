// The dry run's narration: typed text, keys and moves; each command told by its row (author/command_rows.cpp).
#include "author/dry_run_runner.h"

#include "author/command_rows.h"
#include "author/key_names.h"
#include "author/panel_content.h"
#include "platform/winconst.h"
#include "script/command_table.h"

using script::CommandId;
using script::CommandInfo;
using script::FindCommand;
using script::HeldKey;
using script::HeldKeyByLetter;

namespace author::dryrun {

// A row without a told name counts as no row. Virtual-key codes of digits and capital letters
// equal their ASCII codes, so 0x41 gives "A"; what is left is shown in hexadecimal.
std::string KeyName(unsigned code) {
    if (const KeyNameRow* row = FindKeyName(code); row && row->told) return row->told;
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    return Format("key 0x%02X", code);
}

// Tells one typed item from the events of its tick. A plain character joins the open run in run_,
// which Flush prints later as one "type" line; a named key or a combination gets a line at once.
void DryRunner::Keystroke(const Location& at, const std::vector<sim::Event>& events) {
    std::vector<unsigned> modifiers;
    std::vector<const sim::Event*> posts;
    Hwnd window = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const sim::Event& e = events[i];
        if (e.kind == sim::Kind::KeyState && e.down) modifiers.push_back(static_cast<unsigned>(e.value));
        if ((e.kind == sim::Kind::Post || e.kind == sim::Kind::PostOwn) && IsKeyMessage(e.message)) posts.push_back(&e);
    }
    // The item's own messages lie between the modifiers' downs and ups.
    const std::size_t first = modifiers.size();
    // Without this test posts[first] below would read past the end when only the modifiers, or
    // nothing at all, were posted.
    if (posts.size() < first + 1) {
        Flush();
        Line(at.Text(), "nothing typed");
        return;
    }
    const sim::Event& main = *posts[first];
    window = main.window;
    const unsigned code = static_cast<unsigned>(main.wParam & 0xFF);
    // A space counts as text though it may come as a key-down. With a modifier held, even a
    // character is told as a key.
    if (modifiers.empty() && (main.message == WM_CHAR || (main.message == WM_KEYDOWN && code == VK_SPACE))) {
        ++summary_.characters;
        // A character is told in UTF-8, whether posted as Unicode or as a byte of the 8-bit code page.
        std::string c;
        if (main.message != WM_CHAR)
            c = " ";
        else if (main.value == 1)
            sim::AppendUtf8(c, static_cast<std::uint32_t>(main.wParam));
        else
            c = sim::Utf8FromCp1252(std::string(1, static_cast<char>(code)));
        // The column is not compared, as it moves on with each character; run_.at keeps the place
        // of the first one.
        if (run_.active && run_.window == window && run_.line == at.line && run_.via == at.via) {
            run_.text += c;
            return;
        }
        // The open run has to be printed before run_ is overwritten, or its text would be lost.
        Flush();
        run_ = {true, at, window, c, at.line, at.via};
        return;
    }
    Flush();
    ++summary_.keys;
    std::string name;
    for (unsigned m : modifiers) name += KeyName(m) + "+";
    name += KeyName(code);
    Line(at.Text(), "key " + name + " -> " + WindowName(window));
}

// `cmd` is the index just behind the colon and may equal the text's length, when the colon ends
// the line; c is then '\0'.
void DryRunner::Command(const Location& at, const std::string& text, int cmd, const std::vector<sim::Event>& events) {
    const char c = cmd < static_cast<int>(text.size()) ? text[cmd] : '\0';
    // substr throws when it starts beyond the end, which cmd + 1 does for a colon at the end of
    // the line.
    const std::string args = InUtf8(cmd + 1 <= static_cast<int>(text.size()) ? text.substr(cmd + 1) : "");
    const CommandInfo* command = FindCommand(c);
    // These commands are narrated before any Flush, so that a run still open from the tick before
    // can go on; flushing first would cut it at every step.
    if (command && RowOf(command->id).joinsSteps) {
        RowOf(command->id).narrate(*this, {at, at.Text(), text, cmd, args, events});
        return;
    }
    Flush();
    const std::string where = at.Text();
    if (!command) {
        Line(where, c ? "\":\" followed by " + Quoted(InUtf8(std::string(1, c))) +
                            " is no command: the colon is dropped and the character is typed next"
                      : std::string("\":\" at the end of a line: nothing"));
        return;
    }
    RowOf(command->id).narrate(*this, {at, where, text, cmd, args, events});
}

// A go-to that comes to the same label with everything that can steer
// the run as it was the last time (the variables, the programs
// recorded, the menus' choices still to come) repeats what followed it
// then, for ever.
void DryRunner::RoundForEver(const std::string& where, int label) {
    if (options_.stopAtPanel > summary_.panels) return;  // a Stop is still to come
    // Once the --choose list is used up, the menu count is replaced by -1. Otherwise it would grow
    // with each round and no state would ever come back: with two choices, 2 and 5 menus passed
    // both give -1.
    std::string state = std::to_string(label) + '|' + std::to_string(core::ThePlayer.desk.apps.depth) + '|' +
                        std::to_string(menus_ < static_cast<int>(options_.choices.size()) ? menus_ : -1) + '|' +
                        core::ThePlayer.panel.choice;
    for (const char* slot : core::ThePlayer.reader.variables) {
        // Keeps neighbouring slots apart: "ab" then "c" must not read like "a" then "bc".
        state += '|';
        state += slot;
    }
    // insert reports true for a state not met before, and the run goes on.
    if (seen_.insert(state).second) return;
    summary_.stopped = true;
    Line(where, Format("stopped: this go-to comes back to line %d with every variable as it was the last "
                       "time, so the run goes round for ever",
                       script_.pieces[label].line) +
                    (menus_ ? "; --choose takes other menu items" : ""));
    // Leaves the run by an exception, as the step limit in Before does.
    throw sim::Failure("a loop");
}

// Gives '\0' for a place past the end, so callers need no length check: in "a:Lx" with cmd 2,
// offset 1 is 'x' and offset 2 is '\0'.
char DryRunner::CommandChar(const std::string& text, int cmd, int offset) {
    for (int i = 0; i < offset; ++i)
        if (cmd + i >= static_cast<int>(text.size())) return '\0';
    return cmd + offset < static_cast<int>(text.size()) ? text[cmd + offset] : '\0';
}

void DryRunner::Move(const Location& at, const std::vector<sim::Event>& events) {
    SysPoint point{};
    bool moved = false;
    Hwnd over = 0;
    for (const sim::Event& e : events) {
        if (e.kind == sim::Kind::CursorMove) {
            point = e.point;
            moved = true;
        }
        if (e.kind == sim::Kind::Post && e.message == WM_MOUSEMOVE) over = e.window;
    }
    if (!moved) return;
    // The steps of one move share a script position, as the reader's replaced line is located at
    // the command it came from. `from` stays untouched, so three ticks print as one way "in 3
    // steps".
    if (move_.active && move_.line == at.line && move_.column == at.column) {
        ++move_.steps;
        move_.to = point;
        move_.over = over;
    } else {
        Flush();
        // wayFrom_ was noted in Before, ahead of this tick, and so is the start of the way.
        move_ = {true, at.line, at.column, at, wayFrom_, point, 1, over};
    }
    lastCursor_ = point;
    if (core::ThePlayer.reader.line.remaining <= 0) Flush();  // the move is complete
}

}  // namespace author::dryrun

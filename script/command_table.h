// The command table: every command character the interpreter knows, with
// its name, the shape of its arguments and how much of the line it
// consumes.  ExecuteCommand dispatches through it, and the authoring tools
// (the checker, the dry run) read it instead of knowing the letters
// themselves.  docs/script-language.md describes the same commands; a unit
// test holds the two together.
#pragma once

#include <cstdint>

namespace core {
struct Player;
}

namespace script {

enum class CommandId : std::uint8_t {
    TextPanel,
    MenuPanel,
    FormPanel,
    StepInterval,
    ContinueDelay,
    Pause,
    Label,
    GoTo,
    SetVariable,
    ChangeDirectory,
    Look3d,
    StopButtonMode,
    ContinueButtonMode,
    MinFontPoints,
    ControlColour,
    ControlBlue,
    InputLock,
    CursorHiding,
    KeyState,
    MouseMove,
    MouseButton,
    DesignSize,
    MouseOptions,
    CursorPin,
    Launch,
    CloseTop,
    FindWindow,
    WaitForWindow,
    Rhythm,
    ButtonCaptions,
    MoveToControl,
    AnchorPanel,
};

// What is written behind the command character.
enum class ArgumentShape : std::uint8_t {
    None,            // nothing
    Number,          // a decimal number
    Numbers,         // numbers separated by "|": "w|h", "x|y|n"
    Digit,           // one digit or character: ":X2", ":R0"
    Characters,      // two characters, each "1" or another: ":I11"
    KeyAndState,     // a key letter and a state: ":KS1"
    ButtonAndState,  // a button letter and a state: ":BL1"
    OptionLetters,   // up to three option letters: ":OAC"
    PanelOptions,    // a size letter and two placements, all optional
    Name,            // the rest of the line as a label name
    SlotAndText,     // a variable's digit and the rest of the line
    Text,            // the rest of the line: a directory
    ProgramAndShow,  // "command line|d"
    TitleAndShow,    // "title|d"
    TwoCaptions,     // "continue|stop": the buttons' captions
    TitleAndSeconds, // "title|s"
    TargetAndSteps,  // "Go To|8": a control's name or "#ID", the steps of the move
    Target,          // the rest of the line: a control's name or "#ID", or nothing
};

// Where the reader goes on after the command, as the reference names it.
enum class Consumption : std::uint8_t {
    LetterOnly,     // right behind the command character
    Counted,        // behind the digits and bars of its numbers
    Fixed2,         // behind the character and one more
    Fixed3,         // behind the character and two more
    OptionLetters,  // behind the option letters it took
    RestOfLine,     // on the next line: the command takes the rest of its line
    LineReplaced,   // the command puts a line of its own in place (a move's
                    // steps, the line after a label)
};

struct CommandInfo {
    char character;  // behind the colon
    CommandId id;
    const char* name;  // for people: "go to a label"
    ArgumentShape arguments;
    Consumption consumption;
    void (*run)(core::Player&);  // the routine ExecuteCommand calls, on the command's character
};

constexpr int kCommandCount = 32;
// In the order of CommandId: CommandTable[int(id)] is the entry of id.
extern const CommandInfo CommandTable[kCommandCount];

// The entry of a command character; nullptr for a character that is no
// command (the reader types it).
const CommandInfo* FindCommand(char character);
// The reference's word for a consumption ("letter only", "counted", ...).
const char* ConsumptionName(Consumption consumption);

}  // namespace script

// The command table and the interpreter's dispatch: ExecuteCommand finds
// the character behind the colon in the table and runs its routine.  The
// routines are in commands.cpp (panels, settings, labels, variables, the
// directory, the locks, key states), mouse.cpp, apps.cpp and controls.cpp.
#include "script/command_table.h"

#include "script/script.h"

namespace script {

namespace {
using A = ArgumentShape;
using C = Consumption;
}  // namespace

// Matching is by exact character, so 'F' and 'f', or 'B' and 'b', are different commands, and no
// character may appear twice because the search stops at the first row that has it. A new command
// needs its enumerator at the same position and a higher kCommandCount; with two rows swapped,
// dispatch would still work but an index by id would give the wrong entry. The consumption column
// only describes: nothing in the dispatch applies it, so it has to be kept in step with what the
// routine does to reader.line.
const CommandInfo CommandTable[kCommandCount] = {
    {'#', CommandId::TextPanel, "text panel", A::PanelOptions, C::OptionLetters, RequestTextPanel},
    {'*', CommandId::MenuPanel, "menu panel", A::PanelOptions, C::OptionLetters, RequestMenuPanel},
    {'%', CommandId::FormPanel, "form panel", A::PanelOptions, C::OptionLetters, RequestFormPanel},
    {'=', CommandId::StepInterval, "time between steps", A::Number, C::Counted, SetStepInterval},
    {'+', CommandId::ContinueDelay, "panels continue by themselves", A::Number, C::Counted, SetContinueDelay},
    {'T', CommandId::Pause, "pause", A::None, C::LetterOnly, Pause},
    {'L', CommandId::Label, "label", A::Name, C::RestOfLine, SkipLabel},
    {'G', CommandId::GoTo, "go to a label", A::Name, C::LineReplaced, GoToLabel},
    {'$', CommandId::SetVariable, "set a variable", A::SlotAndText, C::RestOfLine, SetVariable},
    {'D', CommandId::ChangeDirectory, "change the directory", A::Text, C::RestOfLine, ChangeDirectory},
    {'R', CommandId::Look3d, "3-D look of the panels", A::Digit, C::RestOfLine, SetLook3d},
    {'X', CommandId::StopButtonMode, "Stop button", A::Digit, C::RestOfLine, SetStopButtonMode},
    {'Y', CommandId::ContinueButtonMode, "Continue button", A::Digit, C::RestOfLine, SetContinueButtonMode},
    {'F', CommandId::MinFontPoints, "smallest font of a text panel", A::Number, C::RestOfLine, SetMinFontPoints},
    {'f', CommandId::ControlColour, "text colour of the panels' controls", A::Number, C::RestOfLine,
     SetControlColour},
    {'b', CommandId::ControlBlue, "background colour of the panels' controls", A::Number, C::RestOfLine, SetControlBlue},
    {'I', CommandId::InputLock, "input lock", A::Characters, C::Fixed3, InputLock},
    {'C', CommandId::CursorHiding, "cursor hiding", A::Characters, C::Fixed3, CursorHiding},
    {'K', CommandId::KeyState, "key state", A::KeyAndState, C::Fixed3, KeyState},
    {'M', CommandId::MouseMove, "mouse move", A::Numbers, C::LineReplaced, MoveMouse},
    {'B', CommandId::MouseButton, "mouse button", A::ButtonAndState, C::Fixed3, MouseButton},
    {'S', CommandId::DesignSize, "design screen", A::Numbers, C::Counted, SetDesignSize},
    {'O', CommandId::MouseOptions, "mouse frame", A::OptionLetters, C::OptionLetters, SetMouseOptions},
    {'P', CommandId::CursorPin, "cursor pin", A::Digit, C::Fixed2, PinCursor},
    {'(', CommandId::Launch, "launch a program", A::ProgramAndShow, C::RestOfLine, LaunchProgram},
    {')', CommandId::CloseTop, "close the program launched last", A::None, C::LetterOnly, CloseTopProgram},
    {'<', CommandId::FindWindow, "find a window", A::TitleAndShow, C::RestOfLine, FindProgramWindow},
    {'W', CommandId::WaitForWindow, "wait for a window", A::TitleAndSeconds, C::RestOfLine, AwaitWindow},
    {'~', CommandId::Rhythm, "rhythm", A::Numbers, C::Counted, SetRhythm},
    {'N', CommandId::ButtonCaptions, "captions of Continue and Stop", A::TwoCaptions, C::RestOfLine,
     SetButtonCaptions},
    {'>', CommandId::MoveToControl, "move onto a control", A::TargetAndSteps, C::LineReplaced, MoveToControl},
    {'^', CommandId::AnchorPanel, "anchor the next panel to a control", A::Target, C::RestOfLine, AnchorPanel},
};

// The result points into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const CommandInfo* FindCommand(char character) {
    // A colon at the very end of a line leads here with the terminator. If kCommandCount were ever
    // larger than the number of rows, the spare rows would be zero-filled, and without this test
    // the terminator would match one whose run is null.
    if (character == '\0') return nullptr;
    for (const CommandInfo& command : CommandTable)
        if (command.character == character) return &command;
    return nullptr;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// consumption added without a word here.
const char* ConsumptionName(Consumption consumption) {
    switch (consumption) {
        case C::LetterOnly: return "letter only";
        case C::Counted: return "counted";
        case C::Fixed2: return "fixed 2";
        // The count includes the command character: for ":KS1" KeyState consumes 3, the "K", the
        // "S" and the "1".
        case C::Fixed3: return "fixed 3";
        case C::OptionLetters: return "option letters";
        case C::RestOfLine: return "rest of line";
        case C::LineReplaced: return "line replaced";
    }
    // Reached only by a value outside the enumerators; the caller still gets a string, not a null
    // pointer.
    return "";
}

// Expects readPos on the character behind the colon, which each routine counts in what it
// consumes: Pause, for example, consumes 1. The same command can run over many steps, since
// AwaitWindow moves readPos back onto the colon until its window comes or its time is up. Nothing
// is returned; a routine that fails reports it through core::SetError.
void ExecuteCommand(core::Player& player) {
    // No command: the character is read as text at the next step.
    if (const CommandInfo* command = FindCommand(player.reader.line.text[player.reader.line.readPos])) command->run(player);
}

}  // namespace script

// The script engine's routines: the script file and its lines, the keys the
// player types and holds, the reader's step, the command interpreter, mouse
// playback and application control, in namespace script.  The records they
// work on are the player's record and its parts (core/player.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/player.h"

namespace script {

// ---- script/script_file.cpp: the stream, its encoding and the line ---------
// Decides reader.encoding for the newly opened reader.file and puts the
// stream on the script's first character (behind a byte-order mark).
void StartScriptReading(Reader& reader);
// Reads one line piece of at most 255 characters into reader.line.text and
// removes its line feed; false at the end of the file or on a read error.
bool ReadScriptLine(Reader& reader);
void RewindScript(Reader& reader);  // back to the first line, for the go-to
void CloseScript(Reader& reader);   // closes reader.file if open; reader.open := 0
// How many bytes at the end of a full piece of `length` bytes the reader
// carries over to the next piece: those of a UTF-8 character the piece
// does not hold whole (0 for an 8-bit script).
int CarriedTail(const Reader& reader, const char* text, std::size_t length);
// How many bytes of a cut UTF-8 character the last ReadScriptLine read from
// the stream but left for the next piece (0 after a piece that ends its line).
int CarriedBytes(const Reader& reader);
// Decodes the well-formed UTF-8 sequence at text (no overlong forms,
// surrogates or values beyond 0x10FFFF) into *character; returns its
// length, or 0 when there is none.
int DecodeUtf8(const unsigned char* text, std::uint32_t* character);
// A consumer of n characters of reader.line: readPos + n, remaining - n.
void ConsumeLine(Reader& reader, int n);
// For a command whose character stands at readPos: the text behind it, and
// the character `offset` places from it, or 0 when the line ends before
// (a missing argument matches no argument letter).
char* CommandArgs(Reader& reader);
char CommandArgChar(const Reader& reader, int offset);
// Up to three numbers "a|b|c" (missing ones: 0, 0, 1); returns how many
// characters of digits and bars it passed over.
int ParseNumberList(const char* text, std::int16_t* first, std::int16_t* second, std::int16_t* third);
// The length of the longest beginning of the UTF-8 text, at most `most`
// bytes long, that ends between two characters.
std::size_t CutBetweenCharacters(const char* text, std::size_t length, std::size_t most);

// ---- script/keys.cpp: keyboard messages and the keys a script holds --------
enum Modifier : unsigned { MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };

// A key a script can hold down: behind a prefix character (Shift, Control,
// Alt) and with ":K" and its letter (those three and Insert).
struct HeldKey {
    char letter;        // after ":K"
    char prefix;        // the prefix that holds it around an item; 0 for none
    unsigned modifier;  // its Modifier flag; 0 for none
    unsigned virtualKey;
    unsigned scan;
    unsigned down, up;  // the messages of its press and release behind a prefix
};
constexpr int kHeldKeyCount = 4;
// Held in this order around an item, and released in the same order.
extern const HeldKey HeldKeys[kHeldKeyCount];
const HeldKey* HeldKeyByLetter(char letter);  // nullptr for any other letter
const HeldKey* HeldKeyByPrefix(char prefix);  // nullptr for a character that is no prefix

int PostKeyMessage(const core::Shell& shell, Hwnd window, unsigned code, unsigned kind, unsigned scan);
// " LEFT TOP RIGHT BOTTOM", the screen rectangle of the caret that the thread
// of `window` shows, for the end of a trace line ("key ...", "click ..."),
// so that a caption can keep clear of it; "" when it shows none.
void TraceCaret(Hwnd window, char* out, std::size_t size);
// "char CODE" in the trace for a character the player types into `window`
// (the control that takes it); CODE: the character's Unicode scalar value.
void TraceChar(const core::Shell& shell, Hwnd window, std::uint32_t character);
// The Unicode scalar value of a byte of an 8-bit script, read as Windows-1252.
std::uint32_t Cp1252Character(unsigned char byte);
// A character message of a UTF-8 script's character, with the lParam of
// PostKeyMessage's WM_CHAR.
void PostUnicodeChar(Hwnd window, std::uint32_t character);
// Bit 0x80 of the key in the keyboard state: down or up.
void SetKeyDown(unsigned virtualKey, bool down);
// The key code that a character after the escape "]" names; 0 for none.
unsigned EscapeKeyCode(unsigned char c);
// The characters that an escape types as themselves.
bool TypesItself(unsigned char c);
// Whether the window is a dialog or a control of one, whose controls may
// take characters as mnemonics.
bool InDialog(Hwnd window);
// Tells the desktop whether the posts of the item about to be typed into
// `focus` may go ahead of the target: only a plain character into the
// window of the run of typed characters it continues, when that is no
// dialog.  Otherwise every earlier post is waited for first.
bool TypeAhead(Desk& desk, Hwnd focus, bool plainCharacter);
// Anything but typing ends the run of typed characters, after a full wait.
void EndTypedRun(Desk& desk);

// ---- script/reader.cpp ---------------------------------------------------------
void ScriptStep(core::Player& player);

// ---- script/command_table.cpp --------------------------------------------------
// Runs the command whose character stands at reader.line.readPos (the
// colon consumed); a character that is no command is left to be typed.
void ExecuteCommand(core::Player& player);

// ---- script/commands.cpp -------------------------------------------------------
// Each runs on its character at reader.line.readPos (see command_table.cpp).
void RequestTextPanel(core::Player& player);
void RequestMenuPanel(core::Player& player);
void RequestFormPanel(core::Player& player);
void SetStepInterval(core::Player& player);
void SetRhythm(core::Player& player);
void SetContinueDelay(core::Player& player);
void Pause(core::Player& player);
void SkipLabel(core::Player& player);
void GoToLabel(core::Player& player);
void SetVariable(core::Player& player);
void ChangeDirectory(core::Player& player);
void SetLook3d(core::Player& player);
void SetStopButtonMode(core::Player& player);
void SetContinueButtonMode(core::Player& player);
void SetMinFontPoints(core::Player& player);
void SetControlColour(core::Player& player);
void SetControlBlue(core::Player& player);
void SetButtonCaptions(core::Player& player);
void InputLock(core::Player& player);
void CursorHiding(core::Player& player);
void KeyState(core::Player& player);

// ---- script/mouse.cpp ----------------------------------------------------------
void SetDesignSize(core::Player& player);
void SetMouseOptions(core::Player& player);
void MoveMouse(core::Player& player);
// Where a point of the script's coordinates is on the screen, in the frame
// of the mouse options as they are now.
SysPoint MouseScreenPoint(core::Player& player, int x, int y);
// A position in design units scaled to a frame `frameSize` pixels long that
// the design gives `designSize` units: the pixel offset ":M" moves to.
int DesignToPixel(int units, int frameSize, int designSize);
// The other way: the design units that ":M" plays back onto `pixel` (the
// nearest it reaches when the design is coarser than the frame).
int PixelToDesign(int pixel, int frameSize, int designSize);
void MouseButton(core::Player& player);
void PinCursor(core::Player& player);
void ClientRectToScreen(Hwnd window, SysRect* rect);

// ---- script/hit_test.cpp -------------------------------------------------------
// The window that takes a click at a screen point, as the system's hit test
// finds it for real input, and how that window reads the click.
struct ClickTarget {
    Hwnd window;       // 0: no window takes it
    int hitTest;       // HTCLIENT, a non-client part (HTCAPTION, HTMENU, ...), or
                       // HTERROR/HTNOWHERE: the window is told only of the cursor
    bool screenPoint;  // client-area messages carry screen coordinates (a menu loop reads them so)
};
ClickTarget FindClickTarget(const Desk& desk, SysPoint screen);
// The window after `window` in the system's list of the windows under the
// point: its next listed sibling's deepest listed descendant, or its parent.
Hwnd NextWindowUnderPoint(Hwnd window, SysPoint screen);

// ---- script/controls.cpp: controls by name ----------------------------------------
// The control's text as the viewer reads it: without the mnemonic's "&"
// ("&&" reads "&") on anything but an edit, a list or a combo box, and a
// menu's item without the shortcut after a tab.
void ViewerText(const SysControl& control, char* out, std::size_t size);
// Whether the control is the one a ":>" or ":^" TARGET names: "#ID" a child
// control by its ID; any other target the viewer's text, compared without
// regard to case (ASCII letters), a trailing "..." of the text may be left out.
bool NamesControl(const SysControl& control, const char* target);
// The name a ":>" line finds the control by, for the recorder and the
// picker: the viewer's text of a child control or a menu's item, on one
// line, without blanks around it.  False for a control whose place inside
// matters or that has no name (an edit, a list, a combo box: their text is
// typed; a control without text; none at all), where a position stays.
bool TargetName(const SysControl& control, char* out, std::size_t size);
// A ":>" line's target onto a place inside the control, for the recorder:
// "#ID|X|Y", the control's ID and the point's pixels from its top-left
// corner, for a child with an ID whose place inside matters (an edit, a
// list, a combo box: TargetName gives them no name).  False for any other
// control, or a point outside it.
bool PlaceInsideTarget(const SysControl& control, SysPoint screen, char* out, std::size_t size);
// The target of ":>TARGET|STEPS", ":>TARGET|X|Y|STEPS" (`withSteps`) or
// ":^TARGET", blanks around it taken away: the steps behind the last bar
// (1 without them) and, when given, the place X, Y before them (pixels
// from the control's top-left corner; *hasInside says whether it was).
void SplitControlTarget(const char* args, bool withSteps, char* target, std::size_t size, int* steps,
                        SysPoint* inside = nullptr, bool* hasInside = nullptr);
// The first of the controls that the target names, or -1.
int FindNamedControl(const SysControl* controls, int count, const char* target);
// The top-level window in front (a child in front belongs to its top-level
// window); 0 when there is none or it is the player's own.
Hwnd WindowInFront(core::Player& player);
// Looks the target up among the controls of the window in front.
bool FindControlInFront(core::Player& player, const char* target, SysControl* found);
// The control under a screen point that `window` (the click's target)
// takes a click at: an open menu's item or a menu bar's item there, else
// the window itself; false over no control.
bool ControlAtPoint(core::Player& player, SysPoint screen, Hwnd window, SysControl* found);
// The trace's fields of a control: " on CLASS ID LEFT TOP RIGHT BOTTOM TEXT"
// (a blank in CLASS written "_", TEXT left out when empty).
void ControlTraceFields(const SysControl& control, char* out, std::size_t size);
// The same fields for the window that takes a key or a character ("" when
// it has gone).
void WindowTraceFields(Hwnd window, char* out, std::size_t size);
// ":>TARGET|STEPS": waits for the control as ":W" waits, then moves onto
// its centre as ":M" does in STEPS steps (the line becomes that move);
// ":>TARGET|X|Y|STEPS" onto the point X, Y pixels from its top-left corner.
void MoveToControl(core::Player& player);
// ":^TARGET": waits for the control the same way and anchors the next
// panel beside it; ":^" alone cancels the anchor.
void AnchorPanel(core::Player& player);
// The design point of the script's coordinates that ":M" plays back onto
// the screen point, in the frame of the mouse options as they are now
// (script/mouse.cpp).
SysPoint ScreenToScriptPoint(core::Player& player, SysPoint screen);

// ---- script/apps.cpp -----------------------------------------------------------
// The longest title a ":W" line holds: a window's longer title is compared
// as far as this, cut between two characters (as the recorder writes it).
constexpr std::size_t kLongestWaitTitle = LINE_SIZE - 3;
void LaunchProgram(core::Player& player);
void CloseTopProgram(core::Player& player);
void FindProgramWindow(core::Player& player);
// ":Wtitle|s": the script waits, step by step, until a visible top-level
// window with exactly that title is in front, at most s seconds (10).
void AwaitWindow(core::Player& player);
void CloseRecordedApplications(Desk& desk);

}  // namespace script

// The recorder's writer: a table of the author's input events, as the
// recorder collected them on the desktop, turned into a script that plays
// the same back.  Native and free of the desktop, so that it is tested on
// the simulated one; korvel.exe /record only collects the events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace script::demo {

struct AuthorEvent {
    enum class Kind : std::uint8_t {
        Character,  // a character typed without Control or Alt (Shift included in it)
        Key,        // a key that is no character, or any key with Control or Alt;
                    // VK_MENU: Alt pressed and let go with no other key or button
        ButtonDown,
        ButtonUp,
        Front,  // a window came to the front
    };
    Kind kind = Kind::Character;
    std::uint64_t timeMs = 0;
    std::uint32_t character = 0;  // Character: the code point
    unsigned virtualKey = 0;      // Key
    bool shift = false, control = false, alt = false;  // Key, ButtonDown: the modifiers held
    char button = 'L';            // ButtonDown/Up: L, M or R
    SysPoint point{};             // ButtonDown/Up: the cursor, screen pixels
    SysRect client{};             // ButtonDown/Up, Front: the client area of the window, screen pixels
    SysRect window{};             // ButtonDown/Up: the whole window, screen pixels (empty: not known)
    std::string title;            // ButtonDown/Up: the window the click lands in; Front: its title
    // ButtonDown: the control under the cursor (a child window or a menu's
    // item, its text in UTF-8); an empty className when none was told.  A
    // click on a control with a name is written as ":>" onto it.
    SysControl under{};
};

struct DemoOptions {
    std::string commandLine;  // the program and its arguments, as the first line launches them
    int designWidth = 1000, designHeight = 1000;
    unsigned paceMs = 20;        // the time between steps while typing
    unsigned longPauseMs = 2000; // a pause of the author's at least this long is kept
};

class Writer;

// The script written as the events come: Begin gives its first lines, each
// Take the text that the event makes final, Finish the rest.  The pieces
// given so far are always the beginning of the whole script, so a demonstration
// cut short keeps what was given.  The two Escapes that ended the demonstration
// (the last two, within a second) are not written, nor a window that came
// to the front after the first of them: an Escape is given once an event
// other than a window in front follows it.  A pause of the author's is
// written to replay as long, however long it is.
class ScriptWriter {
public:
    explicit ScriptWriter(const DemoOptions& options);
    ~ScriptWriter();
    ScriptWriter(const ScriptWriter&) = delete;
    ScriptWriter& operator=(const ScriptWriter&) = delete;
    std::string Begin();
    std::string Take(const AuthorEvent& event);
    std::string Finish();

private:
    DemoOptions options_;
    std::unique_ptr<Writer> writer_;
};

// The whole script at once, as a ScriptWriter gives it.
std::string WriteDemonstration(const std::vector<AuthorEvent>& events, const DemoOptions& options);

// A demonstration's command line for the launch: the program quoted when its
// path has blanks, ".exe" added when its name has no extension.
std::string LaunchLine(const std::vector<std::string>& programAndArguments);

}  // namespace script::demo

// The recorder's writer (see demo_writer.h).
#include "script/demo_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "platform/winconst.h"
#include "script/script.h"

namespace script::demo {

namespace {

constexpr std::size_t kLongestLine = 200;      // a line is ended between items after this
constexpr std::size_t kLineBytes = LINE_SIZE - 1;  // what the player reads as one line
constexpr std::uint64_t kStopWithinMs = 1000;  // the two Escapes that end a demonstration
constexpr std::uint64_t kDoubleClickMs = 500;
constexpr int kSamePlacePx = 4;
constexpr std::uint64_t kLongestPaceMs = 60000;  // a pause's step: ":=" holds up to 65535

void AppendUtf8(std::string* out, std::uint32_t c) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (c >> 18));
        *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character that names the key after "]", as the player reads it; 0
// when the language has none.
char EscapeName(unsigned virtualKey) {
    for (int c = 0x21; c < 0x7F; ++c)
        if (!TypesItself(static_cast<unsigned char>(c)) && EscapeKeyCode(static_cast<unsigned char>(c)) == virtualKey)
            return static_cast<char>(c);
    return 0;
}

std::string KeyDescription(const AuthorEvent& e) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%s%skey 0x%02X", e.control ? "Control+" : "", e.alt ? "Alt+" : "",
                  e.shift ? "Shift+" : "", e.virtualKey);
    return text;
}

// The title cut between two characters to at most `most` bytes.
std::string Cut(const std::string& title, std::size_t most) {
    return title.substr(0, CutBetweenCharacters(title.data(), title.size(), most));
}

// The design units that playback scales onto the pixel offset: of those
// that reach it, the nearest to the exact quotient (the scaling truncates
// toward zero, so several may); else the nearest the player reaches.
int Units(int pixel, int size, int design) {
    const long long exact = std::llround(static_cast<double>(pixel) * design / size);
    for (long long d = 0; d <= 3; d = d > 0 ? -d : 1 - d) {
        const long long u = exact + d;
        if (u >= INT16_MIN && u <= INT16_MAX && DesignToPixel(static_cast<int>(u), size, design) == pixel)
            return static_cast<int>(u);
    }
    return PixelToDesign(pixel, size, design);
}

bool Near(SysPoint a, SysPoint b) {
    return std::abs(a.x - b.x) <= kSamePlacePx && std::abs(a.y - b.y) <= kSamePlacePx;
}

bool Inside(const SysRect& r, SysPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool SameModifiers(const AuthorEvent& a, const AuthorEvent& b) {
    return a.shift == b.shift && a.control == b.control && a.alt == b.alt;
}

// The modifiers held during a click, pressed before it and let go after it.
std::string Holds(const AuthorEvent& e, char state) {
    std::string text;
    if (e.shift) text += std::string(":KS") + state;
    if (e.control) text += std::string(":KC") + state;
    if (e.alt) text += std::string(":KA") + state;
    return text;
}

bool IsStopEscape(const AuthorEvent& e) {
    return e.kind == AuthorEvent::Kind::Key && e.virtualKey == VK_ESCAPE && !e.shift && !e.control && !e.alt;
}

}  // namespace

// The script is given out as it grows: a piece once given is never taken
// back, so what was given at any moment is the beginning of the whole.
class Writer {
public:
    explicit Writer(const DemoOptions& options) : options_(options) {}

    std::string Begin() {
        out_ = "// Recorded with korvel /record.  Play it with korvel, check it with korvel-check.\n";
        out_ += ":(" + options_.commandLine + "\n";
        out_ += ":=" + std::to_string(options_.paceMs) + "\n";
        return Given();
    }

    std::string Take(const AuthorEvent& e) {
        // An Escape waits: the last two, within a second, ended the demonstration.
        // A window that comes to the front after one waits with it: the
        // first of the two may have closed a dialog before the second came.
        if (IsStopEscape(e) || (!held_.empty() && e.kind == AuthorEvent::Kind::Front)) {
            held_.push_back(e);
            while (HeldEscapes() > 2 || (!held_.empty() && !IsStopEscape(held_.front()))) {
                Event(held_.front());
                held_.erase(held_.begin());
            }
            return Given();
        }
        for (const AuthorEvent& h : held_) Event(h);
        held_.clear();
        Event(e);
        return Given();
    }

    std::string Finish() {
        // The two Escapes and the windows that came to the front after the
        // first: what the replay, which does not press them, never sees.
        const AuthorEvent* last = nullptr;
        for (const AuthorEvent& h : held_)
            if (IsStopEscape(h)) last = &h;
        const bool stopped = HeldEscapes() == 2 && last->timeMs - held_.front().timeMs <= kStopWithinMs;
        if (!stopped)
            for (const AuthorEvent& h : held_) Event(h);
        held_.clear();
        CloseClick();
        EndLine();
        return Given();
    }

private:
    std::size_t HeldEscapes() const {
        std::size_t n = 0;
        for (const AuthorEvent& h : held_) n += IsStopEscape(h) ? 1 : 0;
        return n;
    }

    void Event(const AuthorEvent& e) {
        // A click stays open for the second half of a double click.
        if (clickOpen_ && !(e.kind == AuthorEvent::Kind::ButtonDown && SecondClick(e)) &&
            e.kind != AuthorEvent::Kind::ButtonUp)
            CloseClick();
        // The time before the author's first input is the program's start,
        // which the launch waits for: no pause of the author's.
        if (seen_ && e.timeMs >= lastMs_ + options_.longPauseMs) Pause(e.timeMs - lastMs_);
        if (e.kind != AuthorEvent::Kind::Front) seen_ = true;
        if (seen_) lastMs_ = e.timeMs;
        switch (e.kind) {
            case AuthorEvent::Kind::Character: Character(e.character); break;
            case AuthorEvent::Kind::Key: Key(e); break;
            case AuthorEvent::Kind::Front: Front(e.title); break;
            case AuthorEvent::Kind::ButtonDown: ButtonDown(e); break;
            case AuthorEvent::Kind::ButtonUp: ButtonUp(e); break;
        }
    }

    // The text not given yet.  A line that is a lone "/" so far is kept
    // back: a second "/" would make it begin as a comment.
    std::string Given() {
        std::string text;
        text.swap(out_);
        if (line_ != "/") {
            text += line_.substr(lineGiven_);
            lineGiven_ = line_.size();
        }
        return text;
    }

    void EndLine() {
        if (line_.empty()) return;
        out_ += line_.substr(lineGiven_) + "\n";
        line_.clear();
        lineGiven_ = 0;
    }
    void WholeLine(const std::string& text) {
        EndLine();
        out_ += text + "\n";
    }
    void Item(const std::string& item) {
        if (line_.size() + item.size() > kLongestLine) EndLine();
        line_ += item;
        // A line that begins with "//" would be read as a comment (nothing
        // of it has been given: a lone "/" is kept back).
        if (lineGiven_ == 0 && line_.size() >= 2 && line_[0] == '/' && line_[1] == '/') line_ = ":T" + line_;
    }

    void Pause(std::uint64_t ms) {
        CloseClick();
        char comment[64];
        std::snprintf(comment, sizeof comment, "// a pause of %.1f s", static_cast<double>(ms) / 1000.0);
        WholeLine(comment);
        // The steps before and after the pause take a pace each; the steps
        // of the pause as long as the interval before them, which a pace
        // holds up to kLongestPaceMs: a longer pause takes several.
        std::uint64_t rest = ms > 2 * options_.paceMs ? ms - 2 * options_.paceMs : 0;
        do {
            const std::uint64_t step = std::min(rest, kLongestPaceMs);
            WholeLine(":=" + std::to_string(step));
            rest -= step;
        } while (rest > 0);
        WholeLine(":=" + std::to_string(options_.paceMs));
    }

    void Character(std::uint32_t c) {
        if (c < 0x20 || c == 0x7F) return;  // control characters come as keys
        std::string item;
        if (c < 0x80 && TypesItself(static_cast<unsigned char>(c))) item += ']';
        AppendUtf8(&item, c);
        Item(item);
    }

    void Key(const AuthorEvent& e) {
        if (e.virtualKey == VK_SHIFT || e.virtualKey == VK_CONTROL) return;
        if (e.virtualKey == VK_MENU) {
            // Alt by itself: as a system key, which selects the menu bar.
            if (!e.shift && !e.control && !e.alt) Item("@]A");
            return;
        }
        std::string prefixes;
        if (e.shift) prefixes += '#';
        if (e.control) prefixes += '%';
        if (e.alt) prefixes += '@';
        const unsigned vk = e.virtualKey;
        if (!prefixes.empty() && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
            // A prefix presses the key of the letter's or digit's own code.
            Item(prefixes + static_cast<char>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk));
            return;
        }
        if (vk == VK_SPACE) {
            Item(prefixes + " ");  // Control+Space and the like: the blank's key with the prefixes
            return;
        }
        const char name = EscapeName(vk);
        if (!name) {
            WholeLine("// " + KeyDescription(e) + " is not written: the script language has no name for it");
            return;
        }
        Item(prefixes + "]" + name);
        if (vk == VK_RETURN && prefixes.empty()) EndLine();
    }

    void Front(const std::string& title) {
        if (title == front_) return;
        const bool first = front_.empty() && !frontSeen_;
        front_ = title;
        frontSeen_ = true;
        // A long title is cut between two characters where the line ends:
        // the wait compares a longer title as far as its line holds it.
        const std::string comment = "// window \"";
        WholeLine(comment + Cut(title, kLineBytes - comment.size() - 1) + "\"");
        // The launch has waited for the program's first window already.
        if (first || title.empty()) return;
        const std::string waited = Cut(title, kLongestWaitTitle);
        if (waited.find('|') != std::string::npos) {
            WholeLine("// (its title holds \"|\", which a wait cannot name)");
            return;
        }
        WholeLine(":W" + waited);
    }

    // Whether a point is written in the client area of its window: else in
    // the whole window (the title, the menu bar, the borders), or, for a
    // window whose rectangle is not known, past the client area's edges.
    static bool InClientArea(const AuthorEvent& e) {
        const bool windowKnown = e.window.right > e.window.left && e.window.bottom > e.window.top;
        return Inside(e.client, e.point) || !windowKnown;
    }

    // The position in design units within the area `client` chooses, as
    // far outside it as the point lies: never clamped, so that the replay
    // lands where the author clicked.
    std::string Position(const AuthorEvent& e, bool client) const {
        const SysRect& area = client ? e.client : e.window;
        const int width = std::max(1, area.right - area.left);
        const int height = std::max(1, area.bottom - area.top);
        return std::to_string(Units(e.point.x - area.left, width, options_.designWidth)) + "|" +
               std::to_string(Units(e.point.y - area.top, height, options_.designHeight));
    }

    // The frame lines before a move: once the design size, and the area
    // whenever it changes.
    void MouseFrame(bool client) {
        const char area = client ? 'C' : 'W';
        if (!frameWritten_) {
            frameWritten_ = true;
            WholeLine("// positions in " + std::to_string(options_.designWidth) + " x " +
                      std::to_string(options_.designHeight) +
                      " units of the window in front: its client area after :OFCV, the whole window after :OFWV");
            WholeLine(":S" + std::to_string(options_.designWidth) + "|" + std::to_string(options_.designHeight));
        }
        if (area_ == area) return;
        area_ = area;
        WholeLine(std::string(":OF") + area + "V");
    }

    void MoveTo(const AuthorEvent& e, bool client, const std::string& steps = "") {
        MouseFrame(client);
        WholeLine(":M" + Position(e, client) + steps);
    }

    // The target a ":>" finds the control under the press by, with its
    // steps: the control's name, or "#ID" and the place inside an edit, a
    // list or a combo box; "" where the position stays.
    static std::string ControlTarget(const AuthorEvent& e) {
        char name[LINE_SIZE];
        if (TargetName(e.under, name, sizeof name))
            return name + std::string(std::strchr(name, '|') ? "|1" : "");
        if (PlaceInsideTarget(e.under, e.point, name, sizeof name)) return name + std::string("|1");
        return "";
    }

    // The press that may make a double click of the click still open.
    bool SecondClick(const AuthorEvent& down) const {
        return clickOpen_ && lastClick_.button == down.button && down.timeMs - lastClick_.timeMs <= kDoubleClickMs &&
               Near(lastClick_.point, down.point) && SameModifiers(lastClick_, down);
    }

    // The end of a click's line: the modifiers let go.
    void CloseClick() {
        if (!clickOpen_) return;
        clickOpen_ = false;
        line_ += Holds(lastClick_, '0');
        EndLine();
    }

    void ButtonDown(const AuthorEvent& e) {
        secondClick_ = SecondClick(e);
        down_ = e;
        downValid_ = true;
    }

    void ButtonUp(const AuthorEvent& up) {
        if (!downValid_ || down_.button != up.button) return;  // a release whose press was not recorded
        downValid_ = false;
        const std::string b(1, up.button);
        if (Near(up.point, down_.point)) {
            if (secondClick_ && clickOpen_) {
                // A person's double click: down, up, double-click, up, with
                // no move between.
                line_ += ":B" + b + "2:B" + b + "0";
                CloseClick();
                return;
            }
            CloseClick();
            if (const std::string target = ControlTarget(down_); !target.empty()) {
                WholeLine(":>" + target);
            } else {
                const bool client = InClientArea(down_);
                MoveTo(down_, client);
            }
            EndLine();
            line_ = Holds(down_, '1') + ":B" + b + "1:B" + b + "0";
            lastClick_ = down_;
            lastClick_.timeMs = up.timeMs;
            clickOpen_ = true;
            return;
        }
        CloseClick();
        // A drag: both ends in the frame it began in.
        const bool client = InClientArea(down_);
        MoveTo(down_, client);
        WholeLine(Holds(down_, '1') + ":B" + b + "1");
        AuthorEvent end = up;
        end.client = down_.client;
        end.window = down_.window;
        MoveTo(end, client, "|10");
        WholeLine(":B" + b + "0" + Holds(down_, '0'));
    }

    const DemoOptions& options_;
    std::string out_, line_;
    std::size_t lineGiven_ = 0;  // how much of line_ has been given
    std::vector<AuthorEvent> held_;  // Escapes at the end so far, and the windows in front after the first
    bool seen_ = false;
    std::uint64_t lastMs_ = 0;
    std::string front_;
    bool frontSeen_ = false;
    bool frameWritten_ = false;
    char area_ = 0;  // the area the positions are written in now: 'C', 'W' or none yet
    AuthorEvent down_, lastClick_;
    bool downValid_ = false;
    bool clickOpen_ = false;    // the line of the last click, which a double click continues, is open
    bool secondClick_ = false;  // the press down_ may make a double click of it
};

namespace {

std::string Quoted(const std::string& word) {
    return word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
}

}  // namespace

ScriptWriter::ScriptWriter(const DemoOptions& options) : options_(options), writer_(new Writer(options_)) {}
ScriptWriter::~ScriptWriter() = default;
std::string ScriptWriter::Begin() { return writer_->Begin(); }
std::string ScriptWriter::Take(const AuthorEvent& event) { return writer_->Take(event); }
std::string ScriptWriter::Finish() { return writer_->Finish(); }

std::string WriteDemonstration(const std::vector<AuthorEvent>& events, const DemoOptions& options) {
    ScriptWriter writer(options);
    std::string script = writer.Begin();
    for (const AuthorEvent& e : events) script += writer.Take(e);
    return script + writer.Finish();
}

std::string LaunchLine(const std::vector<std::string>& programAndArguments) {
    if (programAndArguments.empty()) return "";
    std::string program = programAndArguments[0];
    const std::size_t name = program.find_last_of("\\/:");
    if (program.find('.', name == std::string::npos ? 0 : name + 1) == std::string::npos) program += ".exe";
    std::string line = Quoted(program);
    for (std::size_t i = 1; i < programAndArguments.size(); ++i) {
        line += ' ';
        line += Quoted(programAndArguments[i]);
    }
    return line;
}

}  // namespace script::demo

// The recorder's writer (see recording.h).
#include "script/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/winconst.h"
#include "script/script.h"

namespace recording {

namespace {

constexpr std::size_t kLongestLine = 200;      // a line is ended between items after this
constexpr std::uint64_t kStopWithinMs = 1000;  // the two Escapes that end a recording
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

std::string KeyDescription(const RecordedEvent& e) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%s%skey 0x%02X", e.control ? "Control+" : "", e.alt ? "Alt+" : "",
                  e.shift ? "Shift+" : "", e.virtualKey);
    return text;
}

bool IsStopEscape(const RecordedEvent& e) {
    return e.kind == RecordedEvent::Kind::Key && e.virtualKey == VK_ESCAPE && !e.shift && !e.control && !e.alt;
}

}  // namespace

// The script is given out as it grows: a piece once given is never taken
// back, so what was given at any moment is the beginning of the whole.
class Writer {
public:
    explicit Writer(const RecordingOptions& options) : options_(options) {}

    std::string Begin() {
        out_ = "// Recorded with korvel /record.  Play it with korvel, check it with korvel-check.\n";
        out_ += ":(" + options_.commandLine + "\n";
        out_ += ":=" + std::to_string(options_.paceMs) + "\n";
        return Given();
    }

    std::string Take(const RecordedEvent& e) {
        // An Escape waits: the last two, within a second, ended the recording.
        if (IsStopEscape(e)) {
            held_.push_back(e);
            if (held_.size() > 2) {
                Event(held_.front());
                held_.erase(held_.begin());
            }
            return Given();
        }
        for (const RecordedEvent& h : held_) Event(h);
        held_.clear();
        Event(e);
        return Given();
    }

    std::string Finish() {
        const bool stopped = held_.size() == 2 && held_[1].timeMs - held_[0].timeMs <= kStopWithinMs;
        if (!stopped)
            for (const RecordedEvent& h : held_) Event(h);
        held_.clear();
        EndLine();
        return Given();
    }

private:
    void Event(const RecordedEvent& e) {
        if (seen_ && e.timeMs >= lastMs_ + options_.longPauseMs) Pause(e.timeMs - lastMs_);
        seen_ = true;
        lastMs_ = e.timeMs;
        switch (e.kind) {
            case RecordedEvent::Kind::Character: Character(e.character); break;
            case RecordedEvent::Kind::Key: Key(e); break;
            case RecordedEvent::Kind::Front: Front(e.title); break;
            case RecordedEvent::Kind::ButtonDown: down_ = e; downValid_ = true; break;
            case RecordedEvent::Kind::ButtonUp: ButtonUp(e); break;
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

    void Key(const RecordedEvent& e) {
        if (e.virtualKey == VK_SHIFT || e.virtualKey == VK_CONTROL || e.virtualKey == VK_MENU) return;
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
        if (prefixes.empty() && vk == VK_SPACE) {
            Item(" ");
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
        WholeLine("// window \"" + title + "\"");
        // The launch has waited for the program's first window already.
        if (first || title.empty()) return;
        if (title.find('|') != std::string::npos) {
            WholeLine("// (its title holds \"|\", which a wait cannot name)");
            return;
        }
        WholeLine(":W" + title);
    }

    // The position in design units within the client area of the window.
    std::string Position(const RecordedEvent& e) const {
        const int width = std::max(1, e.client.right - e.client.left);
        const int height = std::max(1, e.client.bottom - e.client.top);
        // The units that playback scales back onto the same pixel.
        auto scale = [](int value, int size, int design) {
            return std::clamp(PixelToDesign(value, size, design), 0, design - 1);
        };
        return std::to_string(scale(e.point.x - e.client.left, width, options_.designWidth)) + "|" +
               std::to_string(scale(e.point.y - e.client.top, height, options_.designHeight));
    }

    void MouseFrame() {
        if (frameWritten_) return;
        frameWritten_ = true;
        WholeLine("// positions in the client area of the window in front, " + std::to_string(options_.designWidth) +
                  " x " + std::to_string(options_.designHeight) + " units");
        WholeLine(":S" + std::to_string(options_.designWidth) + "|" + std::to_string(options_.designHeight));
        WholeLine(":OFCV");
    }

    void ButtonUp(const RecordedEvent& up) {
        if (!downValid_ || down_.button != up.button) return;  // a release whose press was not recorded
        downValid_ = false;
        MouseFrame();
        const std::string b(1, up.button);
        const bool samePlace = std::abs(up.point.x - down_.point.x) <= kSamePlacePx &&
                               std::abs(up.point.y - down_.point.y) <= kSamePlacePx;
        if (samePlace) {
            const bool twice = lastClickValid_ && lastClick_.button == up.button &&
                               down_.timeMs - lastClick_.timeMs <= kDoubleClickMs &&
                               std::abs(lastClick_.point.x - down_.point.x) <= kSamePlacePx &&
                               std::abs(lastClick_.point.y - down_.point.y) <= kSamePlacePx;
            if (twice) {
                WholeLine(":B" + b + "2");
                lastClickValid_ = false;
                return;
            }
            WholeLine(":M" + Position(down_));
            WholeLine(":B" + b + "1:B" + b + "0");
            lastClick_ = up;
            lastClickValid_ = true;
            return;
        }
        lastClickValid_ = false;
        WholeLine(":M" + Position(down_));
        WholeLine(":B" + b + "1");
        RecordedEvent end = up;
        end.client = down_.client;  // the drag is in the frame it began in
        WholeLine(":M" + Position(end) + "|10");
        WholeLine(":B" + b + "0");
    }

    const RecordingOptions& options_;
    std::string out_, line_;
    std::size_t lineGiven_ = 0;  // how much of line_ has been given
    std::vector<RecordedEvent> held_;  // Escapes at the end, so far
    bool seen_ = false;
    std::uint64_t lastMs_ = 0;
    std::string front_;
    bool frontSeen_ = false;
    bool frameWritten_ = false;
    RecordedEvent down_, lastClick_;
    bool downValid_ = false, lastClickValid_ = false;
};

namespace {

std::string Quoted(const std::string& word) {
    return word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
}

}  // namespace

ScriptWriter::ScriptWriter(const RecordingOptions& options) : options_(options), writer_(new Writer(options_)) {}
ScriptWriter::~ScriptWriter() = default;
std::string ScriptWriter::Begin() { return writer_->Begin(); }
std::string ScriptWriter::Take(const RecordedEvent& event) { return writer_->Take(event); }
std::string ScriptWriter::Finish() { return writer_->Finish(); }

std::string WriteRecording(const std::vector<RecordedEvent>& events, const RecordingOptions& options) {
    ScriptWriter writer(options);
    std::string script = writer.Begin();
    for (const RecordedEvent& e : events) script += writer.Take(e);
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

}  // namespace recording

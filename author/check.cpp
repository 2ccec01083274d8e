// The checker.  It walks every script line item by item as the reader
// does, and has each command run by the engine's own ExecuteCommand on a
// scratch copy of the line, on the simulated desktop, so that what a
// command consumes, whether a character is a command at all and which
// template a panel command asks for come from the player itself, and which
// items a template holds from the panels' own test.  Only the go-to is not
// run: it is checked against the label lines the go-to's search would
// compare with.  Panel content is read by the rules of the panel start
// (author/panel_content.cpp; a unit test holds the two together).
#include "author/check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "author/command_rows.h"
#include "author/panel_content.h"
#include "harness/sim_player.h"
#include "look/look.h"
#include "script/command_table.h"
#include "script/script.h"

using script::CommandId;
using script::CommandInfo;
using script::EscapeKeyCode;
using script::ExecuteCommand;
using script::FindCommand;
using script::HeldKeyByPrefix;
using script::PanelKind;
using script::PanelKindOfState;
using script::PanelSizeLetters;

namespace author {

namespace {

std::string Printable(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u <= 0x7E) return std::string("\"") + c + "\"";
    if (u == ' ') return "a blank";
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte 0x%02X", u);
    return hex;
}

// The relative luminance of a colour 0x00BBGGRR, and the contrast of two.
double Luminance(SysColor color) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};  // red, green, blue
    for (int i = 0; i < 3; ++i) {
        const double c = ((color >> (8 * i)) & 0xFF) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(SysColor a, SysColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Lower case without blanks: two names that differ only in case or blanks.
std::string Loose(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(c));
    return out;
}

class Checker {
public:
    explicit Checker(const ScriptText& script) : script_(script) {}

    std::vector<Diagnostic> Run() {
        sim::Reset();
        sim::SetGuards(UINT64_MAX, UINT64_MAX);
        // The commands run in the script's encoding, as the player reads it:
        // a caption is cut between two characters.
        core::ThePlayer.reader.encoding = script_.utf8 ? ENCODING_UTF8 : ENCODING_ANSI;
        SysSetTextEncoding(script_.utf8);
        CollectLabels();
        WarnLongLines();
        for (int i = 0; i < static_cast<int>(script_.pieces.size()); ++i) {
            const Piece& piece = script_.pieces[i];
            if (panelOpen_) {
                if (AddContentLine(&panel_, piece, i)) ClosePanel();
                continue;
            }
            // Empty lines and comments, as the reader passes over them.
            if (piece.text.empty()) continue;
            if (piece.text.size() >= 2 && piece.text[0] == '/' && piece.text[1] == '/') continue;
            ScanLine(i);
            if (++sinceClear_ >= 4096) {  // the desktop's log of the scratch runs
                sim::ClearLog();
                sinceClear_ = 0;
            }
        }
        if (panelOpen_) {
            const Piece& at = script_.pieces[panel_.commandPiece];
            const int contentLines = script_.lines - at.line;
            Add(panel_.commandPiece, panel_.commandColumn, Severity::Error,
                std::string("the ") + KindName(panel_.kind) + " panel has no closing line (a line beginning with \"" +
                    ClosingCharacter(panel_.kind) + "\"): its content runs to the end of the script (" +
                    std::to_string(contentLines) + (contentLines == 1 ? " line" : " lines") +
                    "), and the run ends there without showing it");
        }
        // A "$" and a digit that no command or form ever sets types nothing:
        // most likely a dollar sign was meant.
        for (const VariableUse& use : variableUses_)
            if (!variableSet_[use.slot])
                Add(use.piece, use.offset, Severity::Warning,
                    std::string(1, '$').append(std::to_string(use.slot)) + " types variable " +
                        std::to_string(use.slot) +
                        ", which nothing in the script sets (it is empty); \"]$\" types a dollar sign");
        if (script_.ctrlZLine)
            out_.push_back({script_.ctrlZLine, script_.ctrlZColumn, Severity::Warning,
                            "a Ctrl+Z (byte 0x1A) ends the script here: the player reads nothing after it, "
                            "and no go-to finds a label behind it"});
        sim::Reset();
        std::stable_sort(out_.begin(), out_.end(), [](const Diagnostic& a, const Diagnostic& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        return out_;
    }

private:
    void Add(int piece, int offset, Severity severity, std::string text) {
        const Piece& p = script_.pieces[piece];
        out_.push_back({p.line, p.column + offset, severity, std::move(text)});
    }

    // Every piece that the go-to's search compares with: the whole file,
    // panel content included, the first match winning.
    void CollectLabels() {
        for (int i = 0; i < static_cast<int>(script_.pieces.size()); ++i) {
            const std::string text(script_.pieces[i].text);
            if (text.size() < 2 || text[0] != ':' || text[1] != 'L') continue;
            auto [it, inserted] = labels_.emplace(text, i);
            if (!inserted) {
                Add(i, 0, Severity::Warning,
                    "label \"" + text.substr(2) + "\" is defined again; the go-to finds the first definition, line " +
                        std::to_string(script_.pieces[it->second].line));
            }
            loose_.emplace(Loose(text.substr(2)), i);
        }
    }

    void WarnLongLines() {
        for (std::size_t i = 1; i < script_.pieces.size(); ++i) {
            const Piece& p = script_.pieces[i];
            if (p.column == 1 || p.text.empty()) continue;
            // Once per line, where the second piece starts: column 256, or
            // before it when a UTF-8 character did not fit the first piece.
            if (script_.pieces[i - 1].column != 1) continue;
            out_.push_back({p.line, p.column, Severity::Warning,
                            "line longer than 255 characters: the player reads it in pieces of 255, each as a "
                            "line of its own, which can cut a command or a name in two"});
        }
    }

    // The label line a go-to target needs, and the complaint when there is
    // none.
    void CheckTarget(int piece, int offset, const std::string& name, const char* what) {
        const std::string target = ":L" + name;
        if (labels_.count(target)) return;
        std::string text = std::string(what) + " \"" + name + "\" matches no label: no line reads exactly \"" +
                           target + "\"";
        auto near = loose_.find(Loose(name));
        if (near != loose_.end()) {
            const Piece& p = script_.pieces[near->second];
            text += "; line " + std::to_string(p.line) + " \"" + std::string(p.text) +
                    "\" differs only in case or blanks (the go-to compares exactly)";
        }
        Add(piece, offset, Severity::Error, text);
    }

    void ScanLine(int index) {
        const Piece& piece = script_.pieces[index];
        const std::string t(piece.text);
        const int n = static_cast<int>(t.size());
        int pos = 0;
        auto at = [&](int i) { return i < n ? t[i] : '\0'; };
        typedBefore_ = false;
        while (pos < n) {
            const int itemStart = pos;
            bool prefixed = false;
            while (HeldKeyByPrefix(at(pos))) {
                ++pos;
                prefixed = true;
            }
            const bool escaped = at(pos) == ']';
            const int escapeAt = pos;
            if (escaped) ++pos;
            if (pos >= n || at(pos) == '\0') {
                if (escaped)
                    Add(index, escapeAt, Severity::Warning,
                        "\"]\" at the end of a line presses no key (write the key's character behind it)");
                else if (prefixed)
                    Add(index, itemStart, Severity::Warning,
                        "a prefix at the end of a line holds its key around nothing; the line ends there");
                return;
            }
            const char c = at(pos);
            if (!escaped && c == ':') {
                if (!Command(index, pos, &pos)) return;
                continue;
            }
            if (!escaped && c == '$' && at(pos + 1) >= '0' && at(pos + 1) <= '9') {
                // Once the variable is known to be set, its uses need not be kept.
                if (!variableSet_[at(pos + 1) - '0']) variableUses_.push_back({index, pos, at(pos + 1) - '0'});
                pos += 2;  // the variable's text is read in its place
                typedBefore_ = true;
                continue;
            }
            if (escaped) {
                unsigned char key = static_cast<unsigned char>(c);
                if (prefixed && key >= 'a' && key <= 'z') key = static_cast<unsigned char>(key - 'a' + 'A');
                if (EscapeKeyCode(key) == 0) {
                    std::string text = "\"]\" followed by " + Printable(c) +
                                       " names no key: key code 0 is pressed, which programs ignore";
                    const unsigned char upper = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
                    if (upper != static_cast<unsigned char>(c) && EscapeKeyCode(upper) != 0)
                        text += std::string("; the key letters are upper case (\"]") + static_cast<char>(upper) + "\")";
                    Add(index, escapeAt, Severity::Warning, text);
                }
            }
            typedBefore_ = true;
            ++pos;
        }
    }

    // The command behind the colon at `colon`.  Returns false when the rest
    // of the line belongs to it; else *next is where the reader goes on.
    bool Command(int index, int colon, int* next) {
        const Piece& piece = script_.pieces[index];
        const std::string t(piece.text);
        const int n = static_cast<int>(t.size());
        const int cmd = colon + 1;
        if (cmd >= n) {
            Add(index, colon, Severity::Warning,
                "\":\" at the end of a line does nothing and is not typed; \"]:\" types a colon");
            return false;
        }
        const char c = t[cmd];
        const CommandInfo* command = FindCommand(c);
        // The commands the older rules did not have: there a colon and one of
        // these characters after text typed themselves.
        if (command && typedBefore_ && std::strchr("WN~>^", c))
            Add(index, colon, Severity::Warning,
                "\":" + std::string(1, c) + "\" after text on the same line is the command \"" + command->name +
                    "\", where older players typed it as text; write \"]:\" to type the colon, or put the command "
                    "on a line of its own");
        // What the command's check sees of this checker: its findings go to the colon.
        class Findings : public CommandCheck {
        public:
            Findings(Checker& checker, const std::string& line, int index, int colon)
                : CommandCheck(line, colon), checker_(checker), index_(index) {}
            void Warn(const std::string& text) override { checker_.Add(index_, colon, Severity::Warning, text); }
            void SetsVariable(int slot) override { checker_.SetVariable(slot); }
            void NeedsLabel(const std::string& name) override {
                checker_.CheckTarget(index_, colon, name, "go-to target");
            }

        private:
            Checker& checker_;
            int index_;
        } findings(*this, t, index, colon);
        if (command && RowOf(command->id).checkedUnrun) {
            RowOf(command->id).check(findings);
            return false;
        }

        // The engine runs the command on a scratch copy of the line.
        std::memcpy(core::ThePlayer.reader.line.text, t.c_str(), n + 1);
        core::ThePlayer.reader.line.readPos = static_cast<std::int16_t>(cmd);
        core::ThePlayer.reader.line.remaining = static_cast<std::int16_t>(n - cmd);
        core::ThePlayer.shell.state = STATE_NEXT;
        core::ThePlayer.reader.open = 0;
        core::ThePlayer.reader.file = nullptr;
        ExecuteCommand(core::ThePlayer);

        const bool untouched = core::ThePlayer.reader.line.readPos == cmd && core::ThePlayer.reader.line.remaining == n - cmd &&
                               core::ThePlayer.shell.state == STATE_NEXT && std::strcmp(core::ThePlayer.reader.line.text, t.c_str()) == 0;
        if (untouched || !command) {
            Add(index, colon, Severity::Warning,
                "\":\" followed by " + Printable(c) + " is no command: the colon is not typed and " + Printable(c) +
                    " is typed as text; \"]:\" types a colon");
            *next = cmd;
            return true;
        }

        PanelKind kind;
        if (PanelKindOfState(core::ThePlayer.shell.state, &kind)) {
            OpenPanel(index, colon, kind);
            return false;
        }
        if (const CommandRow& row = RowOf(command->id); row.check) {
            row.check(findings);
            return false;
        }
        if (core::ThePlayer.reader.line.remaining <= 0) return false;
        *next = core::ThePlayer.reader.line.readPos;
        return true;
    }

    void OpenPanel(int index, int colon, PanelKind kind) {
        const std::string t(script_.pieces[index].text);
        panel_ = {};
        panel_.kind = kind;
        panel_.templateName = core::ThePlayer.panel.request.templateName;
        panel_.horizontal = core::ThePlayer.panel.request.horizontal;
        panel_.vertical = core::ThePlayer.panel.request.vertical;
        panel_.commandPiece = index;
        panel_.commandColumn = colon;
        panelOpen_ = true;
        WarnColourPair(index, colon);
        // Size, then two placements; more is dropped with the line.
        const int options = colon + 2;
        char letters[8];
        PanelSizeLetters(kind, letters);
        const std::string sizes = letters;
        if (options < static_cast<int>(t.size()) && sizes.find(t[options]) == std::string::npos) {
            Add(index, options, Severity::Warning,
                Printable(t[options]) + " in the size position is no size letter of a " + KindName(kind) +
                    " panel (" + sizes + "): the panel gets its default size, " + panel_.templateName +
                    "; a placement needs a size letter before it");
        }
        for (int p = options + 1; p < options + 3 && p < static_cast<int>(t.size()); ++p) {
            if (std::strchr("LRUD", t[p]) == nullptr || t[p] == '\0')
                Add(index, p, Severity::Warning,
                    Printable(t[p]) + " is no placement letter (L, R, U, D) and is ignored");
        }
        if (options + 3 < static_cast<int>(t.size()))
            Add(index, options + 3, Severity::Warning,
                "the rest of a panel command's line is dropped: \"" + t.substr(options + 3) + "\" is never played");
    }

    // The colours the look gives this panel's texts, once per pair: ":f" and
    // ":b" are the author's, but a pair under 3:1 is hard to read.
    void WarnColourPair(int index, int colon) {
        if (!core::ThePlayer.settings.look3d) return;
        const int pair = core::ThePlayer.settings.ctlColorValue * 65536 + core::ThePlayer.settings.ctlBlueValue;
        if (pair == warnedPair_) return;
        const SysColor text = sim::ResolveColor(look::PaletteIndex(core::ThePlayer.settings.ctlColorValue));
        // ":b0" gives the texts no colour of their own: light grey, entry 7.
        const SysColor back = sim::ResolveColor(look::PaletteIndex(core::ThePlayer.settings.ctlBlueValue ? core::ThePlayer.settings.ctlBlueValue : 7));
        const double ratio = Contrast(text, back);
        if (ratio >= 3.0) return;
        warnedPair_ = pair;
        char figure[16];
        std::snprintf(figure, sizeof figure, "%.1f", ratio);
        Add(index, colon, Severity::Warning,
            "the panel's text colour " + std::to_string(core::ThePlayer.settings.ctlColorValue) + " (\":f\") on background " +
                std::to_string(core::ThePlayer.settings.ctlBlueValue) + " (\":b\") has a contrast of only " + figure +
                ":1: many viewers cannot read it (4.5:1 or more reads well)");
    }

    void ClosePanel() {
        panelOpen_ = false;
        FinishContent(&panel_);
        if (panel_.text.size() > kPanelTextCapacity)
            Add(panel_.commandPiece, panel_.commandColumn, Severity::Warning,
                "the panel's text is " + std::to_string(panel_.text.size()) + " characters long; a panel holds " +
                    std::to_string(kPanelTextCapacity));
        // Panels show their text as it is written: a variable is not read there.
        for (int i = panel_.commandPiece + 1; i < panel_.closingPiece; ++i) {
            const std::string line(script_.pieces[i].text);
            for (std::size_t at = line.find('$'); at != std::string::npos; at = line.find('$', at + 1))
                if (at + 1 < line.size() && line[at + 1] >= '0' && line[at + 1] <= '9') {
                    Add(i, static_cast<int>(at), Severity::Warning,
                        std::string("\"") + line.substr(at, 2) + "\" in a panel is shown as written: panels do not "
                        "read variables");
                    break;
                }
        }
        if (panel_.kind == PanelKind::Text) return;
        const bool menu = panel_.kind == PanelKind::Menu;
        // With no item to choose, Continue goes to the empty label, which
        // ends the run unless the script has a line ":L".
        if (menu && panel_.FirstOffered() == 0 && !labels_.count(":L"))
            Add(panel_.commandPiece, panel_.commandColumn, Severity::Error,
                "the menu panel offers no item: its Continue goes to no label, and the run ends with \"Can't find "
                "label: <:L>\"");
        const char* thing = menu ? "menu item" : "form field";
        const int capacity = panel_.Capacity();
        for (int i = panel_.commandPiece + 1; i < panel_.closingPiece; ++i) {
            const std::string line(script_.pieces[i].text);
            if (menu && !line.empty() && line[0] >= '1' && line[0] <= '9' && line.find('|') == std::string::npos)
                Add(i, 0, Severity::Warning,
                    "menu item line without \"|\" is ignored: write the digit, the target label, \"|\" and the "
                    "caption");
        }
        for (int k = 1; k <= 9; ++k) {
            const PanelItem& item = panel_.items[k];
            if (!item.given) continue;
            if (item.replaced >= 0)
                Add(item.piece, 0, Severity::Warning,
                    std::string(thing) + " " + std::to_string(k) + " is given again; this line replaces line " +
                        std::to_string(script_.pieces[item.replaced].line));
            if (k > capacity) {
                Add(item.piece, 0, Severity::Warning,
                    std::string(thing) + " " + std::to_string(k) + " is beyond the capacity of " +
                        panel_.templateName + " (" + (capacity == 1 ? "1" : "1 to " + std::to_string(capacity)) +
                        ") and is not offered");
                continue;
            }
            if (item.caption.size() > kCaptionCapacity)
                Add(item.piece, menu ? static_cast<int>(item.target.size()) + 2 : 1, Severity::Warning,
                    std::string(menu ? "the caption" : "the label") + " is " + std::to_string(item.caption.size()) +
                        " characters long; it holds " + std::to_string(kCaptionCapacity));
            if (!menu) {
                SetVariable(k);  // the form's Continue stores the field
                continue;
            }
            if (item.caption.empty()) {
                Add(item.piece, 0, Severity::Warning,
                    "menu item " + std::to_string(k) + " has no caption and is not offered");
                continue;
            }
            // The panel keeps what fits, and its go-to looks for that.
            const std::string target = Cut(item.target, kTargetCapacity);
            if (item.target.size() > kTargetCapacity)
                Add(item.piece, 1, Severity::Warning,
                    "the target is " + std::to_string(item.target.size()) + " characters long; a menu item keeps " +
                        std::to_string(kTargetCapacity) + ", and its go-to looks for \":L" + target + "\"");
            CheckTarget(item.piece, 1, target, "menu item target");
        }
    }

    // The first bytes of a text that fit `capacity`, as the panels keep
    // them: a UTF-8 character is kept whole or left out.
    std::string Cut(const std::string& text, std::size_t capacity) const {
        if (text.size() <= capacity) return text;
        std::size_t n = capacity;
        if (script_.utf8)
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        return text.substr(0, n);
    }

    struct VariableUse {
        int piece, offset, slot;
    };

    const ScriptText& script_;
    std::vector<Diagnostic> out_;
    // A variable set anywhere in the script: its uses are no fault.
    void SetVariable(int slot) {
        if (variableSet_[slot]) return;
        variableSet_[slot] = true;
        std::erase_if(variableUses_, [slot](const VariableUse& use) { return use.slot == slot; });
    }
    std::vector<VariableUse> variableUses_;  // of variables not (yet) known to be set
    bool variableSet_[10] = {};
    std::unordered_map<std::string, int> labels_;  // label line -> its first piece
    std::unordered_map<std::string, int> loose_;   // loose name -> a piece
    int warnedPair_ = -1;
    bool typedBefore_ = false;  // the line has typed text before the colon being read
    bool panelOpen_ = false;
    PanelContent panel_;
    int sinceClear_ = 0;
};

}  // namespace

std::vector<Diagnostic> CheckScript(const ScriptText& script) { return Checker(script).Run(); }

std::string FormatDiagnostic(const std::string& file, const Diagnostic& d) {
    return file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
           (d.severity == Severity::Error ? "error: " : "warning: ") + d.text;
}

}  // namespace author

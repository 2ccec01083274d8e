// The dry run's runner, shared by its files (author/dry_run*.cpp).
//
// The dry run follows the real player, started by PlayerMain on the
// simulated desktop, through the desktop's dispatch hook: before each tick
// of the StepTimer it notes where the reader stands in the script, after
// the tick it reads what the step did from the desktop's event log and the
// engine's globals.  Only panels are handled here rather than shown: their
// content is read from the script and described, and the tool presses
// Continue (or Stop) for the viewer.
//
// The class and the few helpers its files share: the run itself
// (dry_run.cpp), the desktop it plays on (dry_run_desktop.cpp), following
// each tick (dry_run_follow.cpp), telling what a step did
// (dry_run_narrate.cpp), the viewer in front of the panels
// (dry_run_viewer.cpp) and the printed trace (dry_run_report.cpp).
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "author/dry_run.h"
#include "harness/sim_player.h"
#include "script/script.h"

namespace author {
struct CommandRows;
}

namespace author::dryrun {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteOut(std::FILE* stream, std::string& text);  // and empties the text
bool IsKeyMessage(unsigned m);
std::string KeyName(unsigned code);  // "Enter", "Page Up", "F5", "A" for a virtual-key code

struct Location {
    int line = 0, column = 0;
    std::string via;  // "$1", "a move", "the menu": the text the step read came from there
    std::string Text() const {
        if (line == 0) return "-";
        return Format("%d:%d", line, column);
    }
};

// What the line the reader works on came from.
struct Origin {
    int piece = -1;     // a piece of the file, read as it stands
    Location replaced;  // else: the step that replaced the line
    // A variable expansion: its text is read at `replaced`, and what
    // follows it, the rest of the line, at restAt onwards.
    int variableLength = -1;
    Location restAt;
};

class DryRunner {
public:
    DryRunner(const ScriptText& script, const DryRunOptions& options, std::string* out, DryRunSummary* summary)
        : script_(script), options_(options), out_(*out), summary_(*summary) {}

    int Run(const std::string& name);

private:
    friend struct author::CommandRows;  // each command's narration (author/command_rows.cpp)

    // dry_run_desktop.cpp: the desktop the script plays on
    void SetUpDesktop();
    static bool EqualNoCase(const std::string& a, const std::string& b);
    static std::string ProgramPart(const std::string& commandLine);
    SysRect ProgramRect() const;
    SysRect ClientRect() const;
    std::string Register(const std::string& program);
    void AddEdit(Hwnd window);
    // A button in the window in front for the target of a ":>" or ":^" line
    // (`args`, behind the command character), once.
    void AddNamedControl(const std::string& args, bool withSteps);
    void TendDesktop();
    std::string WindowName(Hwnd window);

    // dry_run_follow.cpp: following the run, tick by tick
    void Hook(const SysMsg& msg, bool after);
    Location LocationOf(int position) const;
    long FilePosition() const;
    int NextReadPiece(long position) const;
    void Before();
    static bool IsPanelState(unsigned state);
    void After();
    unsigned ArmedInterval() const;
    void Error(const std::string& message);
    void ReportClosing(const std::vector<sim::Event>& events);
    void ScriptStepDone(const std::vector<sim::Event>& events);

    // dry_run_narrate.cpp: what a step did, told
    void Keystroke(const Location& at, const std::vector<sim::Event>& events);
    void Command(const Location& at, const std::string& text, int cmd, const std::vector<sim::Event>& events);
    void RoundForEver(const std::string& where, int label);
    static char CommandChar(const std::string& text, int cmd, int offset);
    void Move(const Location& at, const std::vector<sim::Event>& events);

    // dry_run_viewer.cpp: the viewer in front of the panels
    bool Viewer(Hwnd dialog);
    void PanelDone();

    // dry_run_report.cpp: the trace as it is printed
    std::string InUtf8(const std::string& scriptText) const;
    void LookForLeftovers();
    void Line(const std::string& where, const std::string& text);
    void Flush();
    void Summary();

    struct TypedRun {
        bool active = false;
        Location at;
        Hwnd window = 0;
        std::string text;
        int line = 0;
        std::string via;
    };
    struct MoveRun {
        bool active = false;
        int line = 0, column = 0;
        Location at;
        SysPoint from{}, to{};
        long steps = 0;
        Hwnd over = 0;
    };

    const ScriptText& script_;
    const DryRunOptions& options_;
    std::string& out_;
    DryRunSummary& summary_;
    std::map<Hwnd, Hwnd> edits_;  // window -> its edit control
    std::map<Hwnd, std::string> names_;
    std::set<std::string> seen_;
    std::vector<std::string> assumed_;
    std::map<std::string, Hwnd> assumedWindows_;
    std::set<std::string> foundTitles_;   // by ":<"
    std::set<std::string> waitedTitles_;  // by ":W"
    std::set<std::pair<Hwnd, std::string>> namedControls_;  // the controls ":>" and ":^" made: window, target
    int waitSteps_ = 0;                   // the steps a ":W" has waited so far
    int depth_ = 0;
    Hwnd tickWindow_ = 0;
    unsigned state_ = 0;
    std::size_t mark_ = 0;
    long position_ = 0;
    script::Line before_{};
    int depthBefore_ = 0;
    Origin origin_;
    Location last_, panelAt_;
    TypedRun run_;
    MoveRun move_;
    SysPoint lastCursor_{0, 0};
    SysPoint wayFrom_{0, 0};
    int menus_ = 0;
    long goTos_ = 0;
    Location lastGoTo_;
    Hwnd actedOn_ = 0;
    bool shown_ = false;
};

}  // namespace author::dryrun

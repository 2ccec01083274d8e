// Arbitrary bytes as a script: the whole player plays them on the simulated
// desktop, from start-up to the end of the run.
//
// A script may loop for ever (":LA" ... ":GA") or type for a very long time;
// the desktop's guards end such a run after a bounded amount of virtual time
// and dispatched messages, and that is no finding.  A finding is a sanitizer
// report, an exception the desktop did not expect, a player that would wait
// for ever, or a run that ended without giving the user the cursor and the
// input back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "harness/sim_player.h"
#include "tests/fuzz/fuzz_entry.h"
#include "tests/temp_script.h"
#include "core/player.h"

namespace {

// Room for every character of a 4 KB script at the default pace and for
// several launch time-outs; a run past either guard is a script that loops,
// or one that moves or waits for very long.
constexpr std::uint64_t kMaxVirtualMs = 60'000;
constexpr std::uint64_t kMaxDispatched = 10'000;

constexpr SysPoint kUserCursor{512, 384};

// KORVEL_FUZZ_TRACE=1 prints how each run ended and the messages it
// showed: for seeing what an input does when it is run on its own.
bool Trace = false;

using tempscript::RemoveScript;
using tempscript::ScriptPath;

// A desktop with something for every command to act on: windows to find,
// show, close and click in, programs to launch (one that appears, one whose
// module never matches a bare name, one that never shows a window) and
// directories to enter.  Nothing is active, so a launch can succeed.
// The viewer in front of the panels: each panel gets one action, chosen by
// the input and the panel's number, among those a person has (press a
// button, Enter, Escape, choose an item, type into a field) and, when the
// panel continues by itself, doing nothing.
std::uint32_t g_viewerSeed;
int g_panelsSeen;
Hwnd g_lastPanel;

bool ActOnPanel(Hwnd panel) {
    if (panel == g_lastPanel) return false;  // one action per panel; then the timers
    g_lastPanel = panel;
    const std::uint32_t choice = (g_viewerSeed >> (2 * (g_panelsSeen++ % 16))) % 7;
    switch (choice) {
        case 0: return sim::Click(panel, 2) || sim::Click(panel, 1);
        case 1: return sim::PressKey(panel, 0x0D);  // Enter
        case 2: return sim::PressKey(panel, 0x1B);  // Escape
        case 3:
            sim::Click(panel, 900 + 1 + static_cast<int>(g_viewerSeed % 9));
            return sim::Click(panel, 1) || sim::PressKey(panel, 0x0D);
        case 4:
            sim::TypeInto(panel, 501 + static_cast<int>(g_viewerSeed % 9), "typed $1 ]! text");
            return sim::Click(panel, 1) || sim::PressKey(panel, 0x0D);
        case 5:
            // Two commands at once: the second must be dropped.
            sim::Click(panel, 1);
            return sim::Click(panel, 2) || true;
        default:
            // Waits for the automatic continue when there is one.
            if (!sim::Timers().empty()) return false;
            return sim::PressKey(panel, 0x0D);
    }
}

void SetUpDesktop() {
    sim::Reset();
    sim::SetGuards(kMaxVirtualMs, kMaxDispatched);
    sim::SetCursorPos(kUserCursor.x, kUserCursor.y);

    sim::WindowSpec ledger;
    ledger.title = "Ledger";
    ledger.module = "C:\\APPS\\LEDGER.EXE";
    ledger.rect = {40, 30, 640, 430};
    ledger.client = SysRect{44, 60, 636, 426};
    const Hwnd ledgerWindow = sim::AddWindow(ledger);

    sim::WindowSpec edit;
    edit.title = "";
    edit.className = "Edit";
    edit.module = ledger.module;
    edit.parent = ledgerWindow;
    edit.rect = {44, 60, 636, 426};
    sim::AddWindow(edit);

    sim::WindowSpec notes;
    notes.title = "Notes";
    notes.rect = {600, 400, 1000, 700};
    notes.visible = false;
    sim::AddWindow(notes);

    sim::Program notepad;
    notepad.module = "C:\\WINDOWS\\NOTEPAD.EXE";
    notepad.title = "Untitled - Notepad";
    notepad.appearAfterMs = 100;
    sim::RegisterProgram(notepad);

    sim::Program editor;
    editor.module = "C:\\APPS\\EDITOR.EXE";
    editor.title = "Editor";
    editor.rect = {0, 0, 1024, 768};
    editor.client = SysRect{4, 40, 1020, 764};
    editor.appearAfterMs = 30;
    sim::RegisterProgram(editor);

    sim::Program silent;
    silent.module = "C:\\APPS\\SILENT.EXE";
    silent.title = "Silent";
    silent.appearAfterMs = -1;
    sim::RegisterProgram(silent);

    sim::SetViewer(ActOnPanel);
    sim::AddDirectory("C:\\DEMO");
    sim::AddDirectory("D:\\DATA");
}

[[noreturn]] void Finding(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "script_fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    const auto& log = sim::Log();
    const std::size_t from = log.size() > 20 ? log.size() - 20 : 0;
    for (std::size_t i = from; i < log.size(); ++i)
        std::fprintf(stderr, "  %llu ms  %s\n", static_cast<unsigned long long>(log[i].time),
                     sim::Describe(log[i]).c_str());
    RemoveScript();  // libFuzzer keeps the input itself
    std::abort();
}

// What every run that ends owes the user, whatever the script did.
void CheckFinishedRun(int exitCode) {
    // 1 after an error message, and only then; 0 otherwise.
    const bool errorShown = !sim::Since(0, {sim::Kind::MessageBox}).empty();
    if (exitCode != (errorShown ? 1 : 0))
        Finding(errorShown ? "the run with an error message ended with exit code"
                           : "the run without an error message ended with exit code",
                std::to_string(exitCode));
    if (!sim::HardwareInputEnabled()) Finding("the hardware input is still switched off");
    if (sim::HookInstalled()) Finding("the input hook is still installed");
    if (sim::CursorClip()) Finding("the cursor is still clipped");
    if (sim::DisplayCount() < 0) Finding("the cursor is still hidden", std::to_string(sim::DisplayCount()));
    const SysPoint cursor = sim::CursorPos();
    if (cursor.x != kUserCursor.x || cursor.y != kUserCursor.y)
        Finding("the cursor was not put back",
                "(" + std::to_string(cursor.x) + ", " + std::to_string(cursor.y) + ")");
    if (!sim::OwnWindows().empty()) Finding("a window of the player is left");
    if (!sim::Timers().empty()) Finding("a timer of the player is left");
    if (sim::LiveFontsCreated() != 0) Finding("a panel's font outlived its panel");
    if (sim::BadFontDeletes() != 0) Finding("a font was released twice");
    if (sim::OpenDialog()) Finding("a panel is still open");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tempscript::MakeScriptPath("script_fuzzer");
    const char* trace = std::getenv("KORVEL_FUZZ_TRACE");
    Trace = trace && *trace && std::strcmp(trace, "0") != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpDesktop();
    tempscript::WriteScript(data, size, "script_fuzzer");
    g_viewerSeed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) g_viewerSeed = (g_viewerSeed ^ data[i]) * 16777619u;
    g_panelsSeen = 0;
    g_lastPanel = 0;

    std::string failure;
    const int exitCode = sim::RunPlayer(ScriptPath().c_str(), &failure);
    if (Trace) {
        for (const sim::Event& e : sim::Since(0, {sim::Kind::MessageBox, sim::Kind::Launch}))
            std::fprintf(stderr, "  %s\n", sim::Describe(e).c_str());
        std::fprintf(stderr, "  ended at %llu ms after %llu messages, exit %d%s%s\n",
                     static_cast<unsigned long long>(sim::Now()),
                     static_cast<unsigned long long>(sim::DispatchedCount()), exitCode,
                     failure.empty() ? "" : ", ", failure.c_str());
    }
    if (failure.empty())
        CheckFinishedRun(exitCode);
    else if (failure.rfind("runaway", 0) != 0)
        Finding("the desktop stopped the run", failure);  // e.g. a wait that would never end
    // A runaway is a script that loops: it ends here, quietly.
    return 0;
}

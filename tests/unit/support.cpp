#include "tests/unit/support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kvtest {

namespace {

sim::Event ToEvent(const Row& row, const std::vector<Hwnd>& targets) {
    sim::Event e;
    e.kind = row.kind;
    if (row.target >= 0 && static_cast<std::size_t>(row.target) < targets.size())
        e.window = targets[row.target];
    e.message = row.message;
    e.wParam = row.wParam;
    e.lParam = static_cast<LParam>(row.lParam);
    e.value = row.value;
    e.down = row.flag;
    e.text = row.text;
    return e;
}

std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

::testing::AssertionResult SameEvents(const std::vector<sim::Event>& actual, std::span<const Row> expected,
                                      const std::vector<Hwnd>& targets) {
    std::vector<std::string> want, got;
    for (const Row& row : expected) want.push_back(sim::Describe(ToEvent(row, targets)));
    for (const sim::Event& e : actual) got.push_back(sim::Describe(e));
    if (want == got) return ::testing::AssertionSuccess();

    std::size_t width = 8;
    for (const std::string& s : want) width = std::max(width, s.size());
    std::size_t first = 0;
    while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
    std::ostringstream out;
    out << "events differ from #" << first << " (expected " << want.size() << ", got " << got.size() << ")\n";
    out << "    #   " << Pad("expected", width) << " | actual\n";
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "";
        const std::string g = i < got.size() ? got[i] : "";
        char number[32];
        std::snprintf(number, sizeof number, "%3zu", i);
        out << (w == g ? "    " : "  > ") << number << " " << Pad(w, width) << " | " << g << "\n";
    }
    return ::testing::AssertionFailure() << out.str();
}

std::string TypedText(const std::vector<sim::Event>& events) {
    std::string text;
    for (const sim::Event& e : events) {
        if (e.kind != sim::Kind::Post) continue;
        if (e.message == WM_CHAR) {
            text += static_cast<char>(e.wParam);
        } else if (e.message == WM_KEYDOWN || e.message == WM_SYSKEYDOWN) {
            if (e.wParam == VK_SPACE) {
                text += ' ';
            } else {
                char key[8];
                std::snprintf(key, sizeof key, "<%02X>", static_cast<unsigned>(e.wParam));
                text += key;
            }
        }
    }
    return text;
}

// ---- SimTest ----------------------------------------------------------------------

void SimTest::SetUp() {
    sim::Reset();
    previousFolder = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "kvunit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::current_path(folder);
}

void SimTest::TearDown() {
    sim::Reset();  // closes a script the test left open
    std::filesystem::current_path(previousFolder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string SimTest::WriteScript(const std::string& text, const std::string& name) {
    std::ofstream file(folder / name, std::ios::binary);
    file << text;
    return name;
}

// ---- StepTest ---------------------------------------------------------------------

void StepTest::SetUp() {
    SimTest::SetUp();
    editor = sim::AddWindow({.title = "Editor", .className = "Edit", .module = "C:\\APPS\\EDITOR.EXE"});
    other = sim::AddWindow({.title = "Other"});
    sim::SetFocus(editor);
}

void StepTest::Open(const std::string& script) {
    std::string name = WriteScript(script);
    std::snprintf(core::ThePlayer.shell.scriptName, sizeof core::ThePlayer.shell.scriptName, "%s", name.c_str());
    core::ThePlayer.shell.lock = {.cursorHidden = 0, .hookInstalled = 0, .inputLockAllowed = 1, .cursorHideAllowed = 1,
                 .cursorClipOn = 0};
    core::ThePlayer.desk.mouseOptions = MO_SCREEN | MO_WINDOW;
    core::ThePlayer.shell.screenSize = {1024, 768};
    core::ThePlayer.desk.designSize = core::ThePlayer.shell.screenSize;
    core::ThePlayer.shell.state = STATE_START;
    shell::OpenScript(core::ThePlayer);
    ASSERT_EQ(core::ThePlayer.shell.state, STATE_NEXT) << core::ThePlayer.shell.errorText;
    mark = sim::LogSize();
}

void StepTest::Step() {
    script::ScriptStep(core::ThePlayer);
    sim::Note("step");
}

int StepTest::StepToEnd(int limit) {
    int steps = 0;
    while (core::ThePlayer.shell.state == STATE_NEXT && steps < limit) {
        script::ScriptStep(core::ThePlayer);
        ++steps;
        // The step that meets the end of the script gets no mark of its own.
        if (!(core::ThePlayer.shell.state == STATE_FINISH && !core::ThePlayer.reader.open)) sim::Note("step");
    }
    EXPECT_LT(steps, limit) << "the script did not end";
    return steps;
}

std::vector<sim::Event> StepTest::Events(std::initializer_list<sim::Kind> kinds) const {
    return sim::Since(mark, kinds);
}

std::string StepTest::Typed() const { return TypedText(Events({sim::Kind::Post})); }

void StepTest::MakePlayerWindow() {
    ASSERT_TRUE(shell::RegisterPlayerClass(core::ThePlayer.shell, 0x1000));
    core::ThePlayer.shell.window = SysCreateWindow(core::ThePlayer.shell.className, core::ThePlayer.shell.title, WS_OVERLAPPEDWINDOW_MAXIMIZE, 0, 0, 1024, 768);
    ASSERT_NE(core::ThePlayer.shell.window, 0u);
}

// ---- RunTest ------------------------------------------------------------------------

int RunTest::Run(const char* script, const std::string& commandLine) {
    if (script) WriteScript(script);
    std::string failure;
    int code = sim::RunPlayer(commandLine.c_str(), &failure);
    EXPECT_EQ(failure, "") << "the run did not end normally";
    return code;
}

}  // namespace kvtest

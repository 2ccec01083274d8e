// Never locking the viewer out: the way out (Escape twice while the input is
// locked) ends any run as a panel's Stop does; programs that have stopped
// handling messages cost a bounded wait; device names are no scripts.
#include <string>

#include "resources/korvel.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

const sim::Program kLedger{.module = "C:\\APPS\\LEDGER.EXE", .title = "Ledger", .appearAfterMs = 50};

class WayOut : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        Arrange();
    }
    // The desktop of every case: a window that is not active (the launch
    // would take an active one for the program's), the cursor, Ledger to launch.
    void Arrange(const sim::Program& program = kLedger) {
        desk = sim::AddWindow({.title = "Desk", .module = "C:\\WINDOWS\\DESK.EXE"});
        sim::SetCursorPos(300, 200);
        sim::RegisterProgram(program);
    }
    // The virtual time of the first event of a kind after the mark, or 0.
    static std::uint64_t FirstAfter(std::size_t mark, sim::Kind kind) {
        const auto events = sim::Since(mark, {kind});
        return events.empty() ? 0 : events.front().time;
    }
    Hwnd desk = 0;
};

struct WayOutCase {
    const char* what;
    const char* script;
    bool launches;  // the script launches Ledger, which the way out closes
};

// Pressed at 500 virtual ms, while each of these plays.
const WayOutCase kWayOutCases[] = {
    {"typing with Shift held", ":KS1\n:=40\n" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false},
    {"an endless go-to loop", ":LLoop\n:GLoop\n", false},
    {"an endless loop through a variable", ":$1:GLoop\n:LLoop\n$1\n", false},
    {"a 65-second step", ":=65000\nab\n", false},
    {"typing into a launched program", ":(ledger.exe\n:=40\n"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", true},
    {"a launch that waits for a window", ":(ledger.exe\n", false},  // Ledger appears after the press
};

TEST_F(WayOut, EndsTheRunAsStopDoes) {
    for (const WayOutCase& c : kWayOutCases) {
        SCOPED_TRACE(c.what);
        sim::Reset();
        // In the last case Ledger appears only after the press.
        Arrange(c.launches || c.script[1] != '(' ? kLedger : sim::Program{.module = "C:\\APPS\\LEDGER.EXE", .title = "Ledger", .appearAfterMs = 2000});
        sim::PressWayOutAt(500);
        EXPECT_EQ(Run(c.script), 0);
        const auto pressed = sim::Since(0, {sim::Kind::WayOut});
        ASSERT_EQ(pressed.size(), 1u) << [] {
            std::string all;
            for (const sim::Event& e : sim::Log()) all += std::to_string(e.time) + " " + sim::Describe(e) + "\n";
            return all;
        }();
        EXPECT_EQ(pressed[0].value, 1) << "the input was not locked";
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
        EXPECT_TRUE(sim::QuitPosted() || sim::OwnWindows().empty());
        // Ended within a few ms of the press, everything given back.
        EXPECT_LT(sim::Now(), 520u);
        EXPECT_FALSE(sim::KeyDown(VK_SHIFT));
        EXPECT_TRUE(sim::HardwareInputEnabled());
        EXPECT_GE(sim::DisplayCount(), 0);
        EXPECT_EQ(sim::CursorPos().x, 300);
        EXPECT_EQ(sim::CursorPos().y, 200);
        // Nothing typed after the press.
        for (const sim::Event& post : sim::Since(0, {sim::Kind::Post})) {
            if (post.message == WM_CHAR) {
                EXPECT_LT(post.time, 501u);
            }
        }
        const Hwnd ledger = sim::StartedPrograms().empty() ? 0 : sim::StartedPrograms()[0].window;
        if (c.launches) {
            ASSERT_NE(ledger, 0u);
            bool closed = false;
            for (const sim::Event& post : Posts()) closed = closed || (post.window == ledger && post.message == WM_DESTROY);
            EXPECT_TRUE(closed) << "the launched program was not closed";
        }
    }
}

TEST_F(WayOut, EveryEndLetsGoOfTheKeysTheScriptHeld) {
    EXPECT_EQ(Run(":KS1:KC1:KA1:KI1\nab\n"), 0);
    for (unsigned key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_INSERT}) EXPECT_FALSE(sim::KeyDown(key)) << key;
    EXPECT_EQ(TypedText(Posts()), "<10><11><12><2D>ab");  // the key-downs of ":K", then the text
}

TEST_F(WayOut, DoesNothingWhileTheInputIsNotLocked) {
    sim::PressWayOutAt(100);
    EXPECT_EQ(Run(":I11\n:=40\nabcdefgh\n"), 0);
    const auto pressed = sim::Since(0, {sim::Kind::WayOut});
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].value, 0);
    EXPECT_EQ(TypedText(Posts()), "abcdefgh");
}

TEST_F(WayOut, OutranksAnErrorSetInTheSameStep) {
    // The way out arrives inside the bounded wait on a hung window, whose
    // step then reports it: the run still ends without the message.
    const Hwnd ledger = sim::AddWindow({.title = "Ledger", .module = "C:\\APPS\\LEDGER.EXE"});
    sim::SetHung(ledger, true);
    sim::PressWayOutAt(1000);
    EXPECT_EQ(Run(":<Ledger\nab\n"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(TypedText(Posts()), "");
}

class HungProgram : public WayOut {
protected:
    // Ledger's window appears at once: the launch then takes it, not the
    // window that was active before.
    void ArrangeHungLedger() {
        sim::Reset();
        Arrange({.module = "C:\\APPS\\LEDGER.EXE", .title = "Ledger", .appearAfterMs = 0});
        ledger = sim::AddWindow({.title = "Ledger", .module = "C:\\APPS\\LEDGER.EXE"});
        sim::SetHung(ledger, true);
    }
    // The desk stops handling messages once it has been typed to.
    void HangDeskWhenTypedTo() {
        sim::SetReaction([this](Hwnd window, unsigned message, WParam, LParam) {
            if (window == desk && message == WM_CHAR) sim::SetHung(desk, true);
        });
    }
    Hwnd ledger = 0;
};

TEST_F(HungProgram, FindingItReportsItAfterTheBoundedWait) {
    for (const char* digit : {"", "|0", "|1", "|2", "|3"}) {
        SCOPED_TRACE(digit);
        ArrangeHungLedger();
        EXPECT_EQ(Run((std::string(":<Ledger") + digit + "\nab\n").c_str()), 1);  // after an error
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Can't show Ledger: its program C:\\APPS\\LEDGER.EXE is not responding");
        EXPECT_GE(Boxes()[0].time, sim::kHungWaitMs);
        EXPECT_LE(Boxes()[0].time, sim::kHungWaitMs + 20);
        EXPECT_TRUE(Boxes()[0].inputEnabled);
        EXPECT_EQ(sim::Window(ledger)->lastShowCommand, -1) << "a hung window was shown";
        EXPECT_TRUE(sim::Since(0, {sim::Kind::SetActive}).empty());
        EXPECT_TRUE(Posts().empty());
    }
}

TEST_F(HungProgram, ClosingItPostsAndGoesOn) {
    ArrangeHungLedger();
    EXPECT_EQ(Run(":<Ledger|4\n:<Desk\nab\n"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_LT(sim::Now(), 100u);
    EXPECT_FALSE(sim::Exists(ledger));  // it goes once it runs again; here at once
    EXPECT_EQ(TypedText(Posts()), "ab");
}

TEST_F(HungProgram, CloseTopLeavesTheFocusOfAHungWindowAlone) {
    // Desk was active before the launch and hangs meanwhile.
    ArrangeHungLedger();
    HangDeskWhenTypedTo();
    EXPECT_EQ(Run(":<Desk\nx:(ledger.exe\nab:)\ncd\n"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(TypedText(Posts()), "xabcd");
    EXPECT_TRUE(sim::Since(0, {sim::Kind::SetFocus}).empty());
    EXPECT_LT(sim::Now(), sim::kHungWaitMs + 1000);
}

TEST_F(HungProgram, TheEndOfARunClosesTheProgramsWithoutActivatingAHungOne) {
    ArrangeHungLedger();
    HangDeskWhenTypedTo();
    EXPECT_EQ(Run(":<Desk\nx:(ledger.exe\nab\n:GNoSuchLabel\n"), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't find label: <:LNoSuchLabel>");
    const auto activations = sim::Since(0, {sim::Kind::SetActive});
    ASSERT_EQ(activations.size(), 1u);  // the ":<Desk"
    EXPECT_LT(activations[0].time, Boxes()[0].time);
    EXPECT_FALSE(sim::Exists(sim::StartedPrograms()[0].window));
}

// A panel in front of a program that hangs before it opens, or while it is
// open: the panel opens and continues, the focus goes back to the program
// after one bounded wait, and the text after the panel is posted to it.
struct HungPanelCase {
    const char* what;
    bool hangsWhileOpen;
};

TEST_F(HungProgram, APanelInFrontContinuesAndTheTextAfterItGoesToTheProgram) {
    for (const HungPanelCase c : {HungPanelCase{"hung before the panel", false},
                                  HungPanelCase{"hangs while the panel is open", true}}) {
        SCOPED_TRACE(c.what);
        sim::Reset();
        Arrange();
        sim::SetFocus(desk);
        if (!c.hangsWhileOpen) sim::SetHung(desk, true);
        std::uint64_t shownAt = 0;
        sim::SetViewer([&](Hwnd panel) {
            if (shownAt) return false;
            shownAt = sim::Now();
            if (c.hangsWhileOpen) sim::SetHung(desk, true);
            return sim::Click(panel, IDC_CONTINUE);
        });
        EXPECT_EQ(Run(":#\nThe program hangs.\n#\ncd\n"), 0);
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
        EXPECT_LT(shownAt, 100u);
        const auto posts = Posts();
        EXPECT_EQ(TypedText(posts), "cd");
        for (const sim::Event& post : posts) EXPECT_EQ(post.window, desk);
        EXPECT_LT(sim::Now(), shownAt + sim::kHungWaitMs + 500);
    }
}

class DeviceNames : public RunTest {};

TEST_F(DeviceNames, AreRefusedAsScriptsThatCannotBeOpened) {
    // Each written as a real file: on this system it is one, and still no script.
    for (const char* name : {"con.txt", "NUL.txt", "nul", "Con", "aux.log", "prn", "com1.txt", "LPT9",
                             "conin$", "CONOUT$.txt", "sub/nul.txt", "c:con"}) {
        SCOPED_TRACE(name);
        sim::Reset();
        if (std::string(name).find('/') != std::string::npos) std::filesystem::create_directory(folder / "sub");
        if (std::string(name) != "c:con") WriteScript("ab\n", name);
        EXPECT_EQ(Run(nullptr, name), 1);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, std::string("Can't open script: ") + name);
        EXPECT_TRUE(Posts().empty());
    }
}

TEST_F(DeviceNames, NamesThatOnlyLookLikeThemArePlayed) {
    for (const char* name : {"console.txt", "nul2.txt", "com0.txt", "com10.txt", "lpt.txt", "xcon.txt",
                             "con_demo.txt"}) {
        SCOPED_TRACE(name);
        sim::Reset();
        sim::SetFocus(sim::AddWindow({.title = "Editor"}));
        WriteScript("ab\n", name);
        EXPECT_EQ(Run(nullptr, name), 0);
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
        EXPECT_EQ(TypedText(Posts()), "ab");
    }
}

}  // namespace
}  // namespace kvtest

// The dry run: whole traces of two examples, panels described from their
// content with the menu's choice, errors with the player's message, and a
// run that would never end.
#include <fstream>
#include <sstream>
#include <string>

#include <algorithm>
#include <set>

#include "author/dry_run.h"
#include "author/viewer_paths.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

class DryRunTest : public SimTest {
protected:
    int Play(const std::string& path, const author::DryRunOptions& options = {}) {
        author::ScriptText text;
        std::string why;
        EXPECT_TRUE(author::ReadScriptText(path, &text, &why)) << why;
        trace.clear();
        return author::DryRun(path, text, options, &trace, &summary);
    }
    int PlayScript(const std::string& script, const author::DryRunOptions& options = {}) {
        return Play((folder / WriteScript(script)).string(), options);
    }
    std::string trace;
    author::DryRunSummary summary;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The expected traces live in tests/unit/traces/; KORVEL_UPDATE_TRACES=1
// writes them from the run instead (then read the difference before
// committing it).
class ExampleTrace : public DryRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExampleTrace, MatchesTheExpectedText) {
    const std::string example = std::string(KORVEL_SOURCE_DIR) + "/examples/" + GetParam() + ".txt";
    const std::string expected = std::string(KORVEL_SOURCE_DIR) + "/tests/unit/traces/" + GetParam() + ".trace";
    EXPECT_EQ(Play(example), 0);
    if (const char* update = std::getenv("KORVEL_UPDATE_TRACES"); update && *update == '1') {
        std::ofstream(expected, std::ios::binary) << trace;
        return;
    }
    EXPECT_EQ(trace, ReadFile(expected));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTrace, ::testing::Values("notepad-hello", "variables-and-labels"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST_F(DryRunTest, EndlessLoopStopsWithItsMessage) {
    // The second time round the go-to finds everything as it was.
    EXPECT_EQ(PlayScript(":LA\nx\n:GA\n"), 3);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.steps, 5);
    EXPECT_NE(trace.find("3:1       stopped: this go-to comes back to line 1 with every variable as it was the last "
                         "time, so the run goes round for ever\n"),
              std::string::npos)
        << trace;
    // A round longer than the step limit stops at the limit.
    author::DryRunOptions options;
    options.maxSteps = 500;
    EXPECT_EQ(PlayScript(":LA\n" + std::string(600, 'x') + "\n:GA\n", options), 3);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.steps, 500);
    EXPECT_NE(trace.find("2:499     stopped: the step limit is reached, 500 steps played (--max-steps), and the "
                         "script has not ended; the last step played was at line 2, column 499\n"),
              std::string::npos)
        << trace;
    // Where a go-to played: how many, and the last.
    EXPECT_EQ(PlayScript(":LA\n:GB\n:LB\n" + std::string(600, 'x') + "\n:GA\n", options), 3);
    EXPECT_NE(trace.find("line 4, column 498; 1 go-to played, the last at 2:1\n"), std::string::npos) << trace;
}

// The first line behind a byte-order mark is played, at its place, also
// after a go-to has gone back to it; a name with blanks is played as the
// player takes it, in double quotes.
TEST_F(DryRunTest, ByteOrderMarkAndNameWithBlanks) {
    const std::string script = "\xEF\xBB\xBF:LTop\nab\n:$1x\n:GTop\n";
    for (const char* name : {"script.txt", "my demo.txt"}) {
        EXPECT_EQ(Play((folder / WriteScript(script, name)).string()), 3) << name;  // a loop
        EXPECT_NE(trace.find("1:1       label \"Top\"\n2:1       type \"ab\" -> no window\n3:1       $1 := \"x\"\n"
                             "4:1       go to \"Top\": goes on after line 1\n2:1       type \"ab\""),
                  std::string::npos)
            << name << "\n"
            << trace;
    }
    EXPECT_EQ(Play((folder / WriteScript("ab\n", "a\"b.txt")).string()), 1);
    EXPECT_NE(trace.find("error: the player's command line cannot name a file with a double quote"), std::string::npos)
        << trace;
}

TEST_F(DryRunTest, MovesStartWhereTheScriptsWayStartsAndTypedTextIsUtf8) {
    // The cursor waits on the bottom-right pixel, but the first move's way
    // starts at the frame's origin, as the player moves it.
    EXPECT_EQ(PlayScript(":M50|50|4\n:M90|10|2\nGr\xC3\xB6\xC3\x9F" "e \xE4\xB8\xAD\xF0\x9D\x84\x9E\n"), 0);
    EXPECT_NE(trace.find("1:1       mouse move (0,0) -> (50,50) in 4 steps"), std::string::npos) << trace;
    EXPECT_NE(trace.find("2:1       mouse move (50,50) -> (90,10) in 2 steps"), std::string::npos) << trace;
    EXPECT_NE(trace.find("3:1       type \"Gr\xC3\xB6\xC3\x9F" "e \xE4\xB8\xAD\xF0\x9D\x84\x9E\""), std::string::npos)
        << trace;
}

// The trace is UTF-8 whatever the script's encoding: an 8-bit script's text
// (Windows-1252) is told as the same characters as its UTF-8 twin, and the
// window it finds by an 8-bit title is there.
TEST_F(DryRunTest, ScriptTextIsToldInUtf8InEitherEncoding) {
    const struct {
        const char* encoding;
        const char* script;
    } cases[] = {
        {"Windows-1252", ":<Gr\xF6\xDF" "e\nGr\xF6\xDF" "e \x80\n:$1\xE9t\xE9\n:#M\nCaf\xE9\n#\n"},
        {"UTF-8", ":<Gr\xC3\xB6\xC3\x9F" "e\nGr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC\n:$1\xC3\xA9t\xC3\xA9\n:#M\nCaf\xC3\xA9\n#\n"},
    };
    const std::string expected =
        "-         assumed on the desktop: a window titled \"Gr\xC3\xB6\xC3\x9F" "e\", found by \":<\"\n"
        "1:1       find window \"Gr\xC3\xB6\xC3\x9F" "e\": restored, activated\n"
        "2:1       type \"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC\" -> \"Gr\xC3\xB6\xC3\x9F" "e\" (Edit)\n"
        "3:1       $1 := \"\xC3\xA9t\xC3\xA9\"\n"
        "4:1       text panel DLGTEXT_MEDIUM at centre, centre: \"Caf\xC3\xA9 \"\n";
    for (const auto& c : cases) {
        EXPECT_EQ(PlayScript(c.script), 0) << c.encoding;
        EXPECT_NE(trace.find(expected), std::string::npos) << c.encoding << "\n" << trace;
    }
}

TEST_F(DryRunTest, ButtonCaptionsAreTold) {
    EXPECT_EQ(PlayScript(":N&Weiter\n:N\n"), 0);
    EXPECT_NE(trace.find("1:1       panels: Continue is \"&Weiter\", Stop is \"&Stop\" (the template's own)"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("2:1       panels: Continue is \"&Continue\" (the template's own)"), std::string::npos) << trace;
}

TEST_F(DryRunTest, MissingLabelEndsWithThePlayersMessage) {
    EXPECT_EQ(PlayScript(":(notepad.exe\nab\n:GIntro\nnever\n"), 1);
    EXPECT_NE(trace.find("3:1       error: the player shows \"Can't find label: <:LIntro>\" and the run ends"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("closes \"Untitled - Notepad\", still recorded after the error"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("never"), std::string::npos) << trace;
}

// The launched program's window is its own, with or without the extension.
TEST_F(DryRunTest, LaunchWithoutExtensionStartsTheProgramAsThePlayerDoes) {
    EXPECT_EQ(PlayScript(":(editor\nab\n"), 0);
    EXPECT_NE(trace.find("launch \"editor\" (normal) -> window \"editor\""), std::string::npos) << trace;
}

// A quoted program path with blanks is launched as the player launches it,
// its arguments after the closing quote; a menu after it is reached.
TEST_F(DryRunTest, QuotedLaunchWithBlanksStartsTheProgram) {
    EXPECT_EQ(PlayScript(":(\"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe\" letter.txt\nab\n"), 0)
        << trace;
    EXPECT_NE(trace.find("-> window \"wordpad.exe\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("type \"ab\" -> \"wordpad.exe\" (Edit)"), std::string::npos) << trace;
}

// Only the commands the player reads set up the desktop: none in a comment
// line, none behind the escape "]".
TEST_F(DryRunTest, CommandsInCommentsAndEscapedColonsAssumeNoWindow) {
    EXPECT_EQ(PlayScript("// then :WSave As waits\n:(notepad.exe\nab]:WTyped\n"), 0) << trace;
    EXPECT_EQ(trace.find("assumed on the desktop"), std::string::npos) << trace;
    EXPECT_NE(trace.find("type \"ab:WTyped\""), std::string::npos) << trace;
}

// A wait for a window the author expects: assumed on the desktop, in front
// when the script waits for it, and the text goes there.
TEST_F(DryRunTest, WaitForAWindowIsFollowed) {
    EXPECT_EQ(PlayScript(":(notepad.exe\nab\n:WSave As|5\nname]!\n"), 0);
    EXPECT_NE(trace.find("assumed on the desktop: a window titled \"Save As\", in front when \":W\" waits for it"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("3:1       wait for window \"Save As\": in front after"), std::string::npos) << trace;
    EXPECT_NE(trace.find("type \"name\" -> \"Save As\""), std::string::npos) << trace;
}

// A control named by ":>" or ":^" is there once the script waits for it,
// and the click after the move lands on it, not on the program's text.
TEST_F(DryRunTest, ControlsByNameAreThereAndTakeTheClick) {
    EXPECT_EQ(PlayScript(":(notepad.exe\n:>Search|4\n:BL1:BL0\n:>#404|6|9|2\n:^Go To\n:#\nPress Go To.\n#\n"), 0);
    for (const char* told : {"2:1       moves onto \"Search\" (Button 1)",
                             "3:1       mouse left down at (54,64) on \"Untitled - Notepad\" (Button)",
                             "4:1       moves onto \"Button\" (Button 404) at 6,9 inside it",
                             "5:1       the next panel stands beside \"Go To\" (Button 3), framed"})
        EXPECT_NE(trace.find(told), std::string::npos) << told << "\n" << trace;
}

TEST_F(DryRunTest, PanelsAreDescribedAndTheMenuChoiceIsFollowed) {
    const std::string script =
        ":(notepad.exe\n"
        ":#SRD\nRead this\n.Nand this.\n#\n"
        ":*M\nWhere to?\n1One|First\n2Two|Second\n7Two|Not offered\n*\n"
        ":LOne\none]!\n:GEnd\n"
        ":LTwo\ntwo]!\n"
        ":LEnd\n";
    EXPECT_EQ(PlayScript(script), 0);
    EXPECT_NE(trace.find("2:1       text panel DLGTEXT_SMALL at right, bottom: \"Read this \\nand this. \""),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("6:1       menu panel DLGMENU_5 at centre, centre: \"Where to? \""), std::string::npos) << trace;
    EXPECT_NE(trace.find("  item 2 \"Second\" -> label \"Two\""), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Not offered"), std::string::npos) << trace;
    EXPECT_NE(trace.find("type \"one\""), std::string::npos) << trace;
    EXPECT_EQ(summary.panels, 2);

    author::DryRunOptions second;
    second.choices = {2};
    EXPECT_EQ(PlayScript(script, second), 0);
    EXPECT_NE(trace.find("Continue with item 2: go to \"Two\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("type \"two\""), std::string::npos) << trace;
    EXPECT_EQ(trace.find("type \"one\""), std::string::npos) << trace;

    author::DryRunOptions stop;
    stop.stopAtPanel = 1;
    EXPECT_EQ(PlayScript(script, stop), 0);
    EXPECT_NE(trace.find("Stop: the run ends"), std::string::npos) << trace;
    EXPECT_EQ(summary.panels, 1);
}

// A Stop is no error: the programs still recorded are closed without one.
TEST_F(DryRunTest, StopClosesTheProgramsWithoutSpeakingOfAnError) {
    author::DryRunOptions stop;
    stop.stopAtPanel = 1;
    EXPECT_EQ(PlayScript(":(notepad.exe\nab\n:#\nStop here\n#\nnever\n", stop), 0);
    EXPECT_NE(trace.find("closes \"Untitled - Notepad\", still recorded when the run stopped"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("error"), std::string::npos) << trace;
}

TEST_F(DryRunTest, FormFieldsTakeWhatTheViewerTypes) {
    const std::string script =
        ":$1Ada\n"
        ":%M\nWho are you?\n1Name\n2Company\n%\n"
        ":(notepad.exe\n$1 of $2]!\n";
    // Without --fill the fields keep what they show: $2 stays empty.
    EXPECT_EQ(PlayScript(script), 0);
    EXPECT_NE(trace.find("  field 1 \"Name\" = $1 \"Ada\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("Continue: the fields keep the variables' values"), std::string::npos) << trace;
    EXPECT_NE(trace.find("$2: types the viewer's text as written \"\"\n"), std::string::npos) << trace;

    author::DryRunOptions filled;
    filled.fills = {{2, "Example Ltd"}, {7, "nowhere"}};
    EXPECT_EQ(PlayScript(script, filled), 0);
    EXPECT_NE(trace.find("  typed into field 2: \"Example Ltd\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("  field 7 is not offered; nothing typed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Continue: the fields as typed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("type \"Example Ltd\" -> \"Untitled - Notepad\" (Edit) (from $2)"), std::string::npos)
        << trace;

    // What the viewer types is text, also where it reads as a command.
    author::DryRunOptions commands;
    commands.fills = {{1, "#a:(winemine.exe]!$2"}};
    EXPECT_EQ(PlayScript(script, commands), 0);
    EXPECT_NE(trace.find("$1: types the viewer's text as written \"#a:(winemine.exe]!$2\""), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("type \"#a:(winemine.exe]!$2\" -> \"Untitled - Notepad\" (Edit) (from $1)"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("winemine.exe\" ("), std::string::npos) << trace;
    EXPECT_EQ(summary.characters, static_cast<long>(std::string("#a:(winemine.exe]!$2 of ").size()));
}

// A variable met inside its own text ends the dry run with the player's
// error, long before the step limit.
TEST_F(DryRunTest, SelfFeedingVariableEndsWithThePlayersError) {
    EXPECT_EQ(PlayScript(":$1a]!$1\n:(notepad.exe\n$1\n"), 1);
    EXPECT_NE(trace.find("error: the player shows \"The variable $1 expands into itself without end on line 3\""),
              std::string::npos)
        << trace;
    EXPECT_LT(summary.steps, 20);
}

TEST_F(DryRunTest, EstimateFollowsThePace) {
    author::DryRunOptions options;
    options.launchMs = 400;
    EXPECT_EQ(PlayScript(":(notepad.exe\n:=100\nabcdefghij\n", options), 0);
    EXPECT_EQ(summary.characters, 10);
    // The launch step at the start pace of 1 ms and the launch itself,
    // ":=100" (re-armed at 100 ms from then on), the letters, and the step
    // that finds the end.
    EXPECT_EQ(summary.estimateMs, 1u + 400u + 100u + 10u * 100u + 100u);
    // A typing step lasts at least as long as the program takes its keys.
    options.typingMs = 150;
    EXPECT_EQ(PlayScript(":(notepad.exe\n:=100\nabcdefghij\n", options), 0);
    EXPECT_EQ(summary.estimateMs, 1u + 400u + 100u + 10u * 150u + 100u);
}

// A panel continued by itself waits the script's delay, in the estimate too.
TEST_F(DryRunTest, AutomaticContinueWaitsTheDelay) {
    const std::string script = ":+3\n:#\nWait.\n#\n";
    EXPECT_EQ(PlayScript(script), 0);
    const std::uint64_t atOnce = summary.estimateMs;
    author::DryRunOptions wait;
    wait.autoContinue = true;
    EXPECT_EQ(PlayScript(script, wait), 0);
    EXPECT_EQ(summary.estimateMs, atOnce + 3000);
    EXPECT_NE(trace.find("  continues by itself after 3 s"), std::string::npos) << trace;
    // With Continue hidden the panel waits even without the option.
    EXPECT_EQ(PlayScript(":+3\n:Y0\n:#\nWait.\n#\n"), 0);
    EXPECT_NE(trace.find("Continue is hidden or disabled; the panel continues by itself after 3 s"), std::string::npos)
        << trace;
}

// A menu that leads back to itself with the first item taken each time goes
// round for ever: the run stops at the second round, not at the step limit.
TEST_F(DryRunTest, MenuLoopStopsAtTheSecondRound) {
    const std::string script =
        ":(notepad.exe\n:LMenu\n:*S\nChoose\n1Again|Once more\n2End|Enough\n*\n"
        ":LAgain\nagain]!\n:GMenu\n:LEnd\nbye\n";
    EXPECT_EQ(PlayScript(script), 3);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.panels, 2);
    EXPECT_NE(trace.find("3:1       stopped: this go-to comes back to line 8 with every variable as it was the last "
                         "time, so the run goes round for ever; --choose takes other menu items"),
              std::string::npos)
        << trace;
    author::DryRunOptions choose;
    choose.choices = {1, 2};
    EXPECT_EQ(PlayScript(script, choose), 0);
    EXPECT_NE(trace.find("type \"bye\""), std::string::npos) << trace;
}

// A loop whose variable changes is no proven loop until the variable
// comes back: here it alternates, so the third round repeats the first.
TEST_F(DryRunTest, LoopWithAChangingVariableStopsWhenItRepeats) {
    EXPECT_EQ(PlayScript(":$1b\n:LA\n$1\n:$2:$1a\n:$3:$1b\n:GA\n"), 3);
    EXPECT_NE(trace.find("stopped: this go-to comes back to line 2"), std::string::npos) << trace;
}

}  // namespace
// The dry run counts a rhythm's times: the same seed the same estimate, and
// the mean kept against the plain pace within half the spread.
TEST_F(DryRunTest, EstimateCountsTheRhythm) {
    const std::string letters(200, 'k');
    auto estimate = [&](const std::string& rhythm) {
        EXPECT_EQ(PlayScript(":=100\n" + rhythm + letters + "\n"), 0);
        return summary.estimateMs;
    };
    const auto plain = estimate("");
    const auto varied = estimate(":~40|7\n");
    EXPECT_LE(std::llabs(static_cast<long long>(varied) - static_cast<long long>(plain) - 100), 20);
    EXPECT_EQ(estimate(":~40|7\n"), varied);
    EXPECT_NE(trace.find("rhythm: typed characters vary by up to 40% of the pace, the mean kept"), std::string::npos)
        << trace;
}

}  // namespace kvtest

namespace kvtest {
namespace {

class ViewerPathsTest : public DryRunTest {
protected:
    author::ViewerPaths Paths(const std::string& script) {
        const std::string path = (folder / WriteScript(script)).string();
        author::ScriptText text;
        std::string why;
        EXPECT_TRUE(author::ReadScriptText(path, &text, &why)) << why;
        return author::FindViewerPaths(path, text, {});
    }
    // Every plan, played, must end the script (0, or 1 with an error).
    void EachPlanEnds(const std::string& script, const author::ViewerPaths& paths) {
        for (const auto& plan : paths.plans) {
            author::DryRunOptions options;
            options.choices = plan;
            const int code = PlayScript(script, options);
            EXPECT_TRUE(code == 0 || code == 1) << code << "\n" << trace;
        }
    }
};

TEST_F(ViewerPathsTest, LoopsAreCutAndEveryItemIsTaken) {
    // The tutorial's shape: two items lead back to the menu, one on.
    const std::string loop =
        ":LMenu\n:*MRU\nWhere?\n1A|First\n2B|Second\n3End|Done\n*\n:LA\na\n:GMenu\n:LB\nb\n:GMenu\n:LEnd\nend\n";
    author::ViewerPaths paths = Paths(loop);
    ASSERT_EQ(paths.plans.size(), 1u);  // each round item once, then the end
    std::vector<int> plan = paths.plans[0];
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan.back(), 3);
    std::sort(plan.begin(), plan.end());
    EXPECT_EQ(plan, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(paths.untaken.empty());
    EachPlanEnds(loop, paths);

    // Nested menus, one branch ending in the player's error.
    const std::string nested =
        ":LTop\n:*MRU\nTop\n1Inner|Inner\n2Out|Out\n3Bad|Bad\n*\n"
        ":LInner\n:*MRU\nInner\n1Top|Back\n2Out|Out\n*\n"
        ":LBad\n:GNowhere\n:LOut\nbye\n";
    paths = Paths(nested);
    EXPECT_TRUE(paths.untaken.empty());
    // The outer menu's items 2 (Out) and 3 (Bad) each end a run: two plans at least.
    EXPECT_GE(paths.plans.size(), 2u);
    EachPlanEnds(nested, paths);
    // The plan through Bad carries its error's line; the others none.
    ASSERT_EQ(paths.errors.size(), paths.plans.size());
    int failing = 0;
    for (std::size_t k = 0; k < paths.plans.size(); ++k) {
        const bool bad = !paths.plans[k].empty() && paths.plans[k].back() == 3;
        if (bad) {
            ++failing;
            EXPECT_NE(paths.errors[k].find("15:1 error: the player shows \"Can't find label: <:LNowhere>\""),
                      std::string::npos)
                << paths.errors[k];
        } else {
            EXPECT_EQ(paths.errors[k], "");
        }
    }
    EXPECT_EQ(failing, 1);

    // An item that only goes round is said, and no plan takes it.
    const std::string trap = ":LM\n:*MRU\nM\n1M|Again\n2End|End\n*\n:LEnd\nx\n";
    paths = Paths(trap);
    ASSERT_EQ(paths.plans.size(), 1u);
    EXPECT_EQ(paths.plans[0], (std::vector<int>{1, 2}));
    EXPECT_TRUE(paths.untaken.empty());
}

TEST_F(ViewerPathsTest, AnItemThatNeverLeadsToAnEndIsNamed) {
    const std::string script = ":LM\n:*MRU\nM\n1Spin|Spin\n2End|End\n*\n:LSpin\n:GSpin\n:LEnd\nx\n";
    const author::ViewerPaths paths = Paths(script);
    ASSERT_EQ(paths.plans.size(), 1u);
    EXPECT_EQ(paths.plans[0], (std::vector<int>{2}));
    ASSERT_EQ(paths.untaken.size(), 1u);
    EXPECT_EQ(paths.untaken[0], "item 1 of the menu at 2:1");
}

}  // namespace
}  // namespace kvtest

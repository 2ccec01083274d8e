// The plans' job matrix: JSON strings for any bytes, the tutorials a folder
// holds, the snapshot and job names, and the document's shape.
#include <fstream>
#include <string>
#include <vector>

#include "author/plan_matrix.h"
#include "tests/unit/support.h"

namespace kvtest {
namespace {

TEST(PlanMatrix, JsonStringsEscapeEveryCharacterThatNeedsIt) {
    struct Case {
        std::string text, json;
        bool valid;
    } cases[] = {
        {"plain text 1,2", "\"plain text 1,2\"", true},
        {"say \"hi\" \\ then", "\"say \\\"hi\\\" \\\\ then\"", true},
        {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\"", true},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\"", true},
        {std::string("nul\0in", 6), "\"nul\\u0000in\"", true},
        {"/ stays", "\"/ stays\"", true},
        {"Zo\xc3\xab M\xc3\xbcller", "\"Zo\\u00eb M\\u00fcller\"", true},            // two bytes
        {"50\xe2\x82\xac", "\"50\\u20ac\"", true},                                   // three: the euro
        {"\xe2\x80\xa8", "\"\\u2028\"", true},                                       // a line separator
        {"\xf0\x9f\x98\x80!", "\"\\ud83d\\ude00!\"", true},                          // beyond the BMP: a pair
        {"\xff", "\"\\ufffd\"", false},                                              // no lead byte
        {"\x80x", "\"\\ufffdx\"", false},                                            // a stray continuation
        {"\xe2\x82", "\"\\ufffd\\ufffd\"", false},                                   // cut short by the end
        {"\xe2\x82x", "\"\\ufffd\\ufffdx\"", false},                                 // cut short by a letter
        {"\xc0\xaf", "\"\\ufffd\\ufffd\"", false},                                   // an overlong "/"
        {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\"", false},                        // overlong in three
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", false},                        // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", false},             // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        std::string out = "x";
        EXPECT_EQ(author::AppendJsonString(c.text, &out), c.valid) << c.json;
        EXPECT_EQ(out, "x" + c.json);
    }
}

TEST(PlanMatrix, SnapshotAndJobNames) {
    EXPECT_EQ(author::SnapshotFile("examples/tutorial.txt", "2,1,3"), "examples/tutorial-2-1-3.snap");
    EXPECT_EQ(author::SnapshotFile("examples/hello.txt", "0"), "examples/hello.snap");
    EXPECT_EQ(author::SnapshotFile("course/Intro.TXT", "1"), "course/Intro-1.snap");
    EXPECT_EQ(author::SnapshotFile("demo.kvs", "2"), "demo.kvs-2.snap");
    EXPECT_EQ(author::SnapshotFile("a.txt.d/b", "0"), "a.txt.d/b.snap");  // the folder's name keeps its .txt

    // Names as a job's or artifact's: the characters they may not hold
    // (and those beyond ASCII) each one "_"; made unique.
    const std::vector<author::MatrixEntry> entries = {
        {"one/tutorial.txt", "2,1", {}, ""},
        {"two/tutorial.txt", "2,1", {}, ""},
        {"three/tutorial.txt", "2,1", {}, ""},
        {"d/Zo\xc3\xab a:b|c*d?e\"f<g>h\\i.txt", "0", {}, ""},
    };
    std::string out;
    ASSERT_TRUE(author::MatrixJson(entries, &out));
    EXPECT_NE(out.find("{\"name\": \"tutorial-2-1\", \"script\": \"one/tutorial.txt\""), std::string::npos) << out;
    EXPECT_NE(out.find("{\"name\": \"tutorial-2-1-2\", \"script\": \"two/tutorial.txt\""), std::string::npos) << out;
    EXPECT_NE(out.find("{\"name\": \"tutorial-2-1-3\", \"script\": \"three/tutorial.txt\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("{\"name\": \"Zo__a_b_c_d_e_f_g_h_i\", "), std::string::npos) << out;
}

TEST(PlanMatrix, TheDocumentHoldsEachPlanWithItsOptions) {
    const std::vector<author::MatrixEntry> entries = {
        {"t/a.txt", "2,1", {"1=Ann \"Lee\"", "2=50% off"}, ""},
        {"t/b.txt", "0", {}, "11:1 error: the player shows \"Can't find label: <:LX>\" and the run ends"},
    };
    std::string out;
    ASSERT_TRUE(author::MatrixJson(entries, &out));
    EXPECT_EQ(out,
              "{\"include\": ["
              "{\"name\": \"a-2-1\", \"script\": \"t/a.txt\", \"plan\": \"2,1\", "
              "\"args\": [\"--choose\", \"2,1\", \"--fill\", \"1=Ann \\\"Lee\\\"\", \"--fill\", \"2=50% off\"], "
              "\"snapshot\": \"t/a-2-1.snap\", \"error\": null}, "
              "{\"name\": \"b\", \"script\": \"t/b.txt\", \"plan\": \"0\", \"args\": [\"--choose\", \"0\"], "
              "\"snapshot\": \"t/b.snap\", "
              "\"error\": \"11:1 error: the player shows \\\"Can't find label: <:LX>\\\" and the run ends\"}"
              "]}\n");

    // A script's name or a fill that is no UTF-8 cannot be given back as
    // written: refused (the document still shows where, as U+FFFD).
    for (const author::MatrixEntry& bad : {author::MatrixEntry{"t/\xe9t\xe9.txt", "0", {}, ""},
                                           author::MatrixEntry{"t/a.txt", "0", {"1=caf\xe9"}, ""}}) {
        out.clear();
        EXPECT_FALSE(author::MatrixJson({bad}, &out));
        EXPECT_NE(out.find("\\ufffd"), std::string::npos) << out;
    }
    // An error line in a script's code page is shown as well as it can be.
    out.clear();
    EXPECT_TRUE(author::MatrixJson({{"t/a.txt", "0", {}, "2:1 error: \xe9"}}, &out));
    EXPECT_NE(out.find("\"error\": \"2:1 error: \\ufffd\""), std::string::npos) << out;
    // No plan at all: an empty list, still a document.
    out.clear();
    EXPECT_TRUE(author::MatrixJson({}, &out));
    EXPECT_EQ(out, "{\"include\": []}\n");
}

class TutorialFolder : public SimTest {};

TEST_F(TutorialFolder, AFolderGivesItsTxtFilesSorted) {
    namespace fs = std::filesystem;
    const fs::path dir = folder / "course";
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "folder.txt");  // a folder, not a tutorial
    for (const char* name : {"b.txt", "A.TXT", "c.txt", ".hidden.txt", "notes.md", "b.txt.snap", "sub/d.txt", "txt"})
        std::ofstream(dir / name) << "x\n";
    std::vector<std::string> scripts;
    std::string why;
    ASSERT_TRUE(author::TutorialScripts(dir.string(), &scripts, &why)) << why;
    EXPECT_EQ(scripts, (std::vector<std::string>{dir.string() + "/A.TXT", dir.string() + "/b.txt",
                                                 dir.string() + "/c.txt"}));
    // Written with a slash at its end, the folder is joined without a second one.
    scripts.clear();
    ASSERT_TRUE(author::TutorialScripts(dir.string() + "/", &scripts, &why));
    EXPECT_EQ(scripts.front(), dir.string() + "/A.TXT");
    // A file is itself, whatever its name; a missing one too (its reading says why).
    scripts.clear();
    ASSERT_TRUE(author::TutorialScripts((dir / "notes.md").string(), &scripts, &why));
    ASSERT_TRUE(author::TutorialScripts((dir / "missing.txt").string(), &scripts, &why));
    EXPECT_EQ(scripts.size(), 2u);
    // A folder without a tutorial is refused, with the reason.
    scripts.clear();
    EXPECT_FALSE(author::TutorialScripts((dir / "sub" / "..").string() + "/folder.txt", &scripts, &why));
    EXPECT_NE(why.find("holds no tutorial"), std::string::npos) << why;
    EXPECT_TRUE(scripts.empty());
}

}  // namespace
}  // namespace kvtest

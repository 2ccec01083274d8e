// The script's encoding: UTF-8 (with or without a byte-order mark) and the
// platform's 8-bit code page, and what each character of each is typed as.
#include <string>
#include <vector>

#include "tests/unit/support.h"

namespace kvtest {
namespace {

// Each character message as (code, posted as Unicode); key-downs as
// (0x10000 + key code, false).
using CharList = std::vector<std::pair<std::uint32_t, bool>>;

CharList Chars(const std::vector<sim::Event>& events) {
    std::vector<std::pair<std::uint32_t, bool>> out;
    for (const sim::Event& e : events) {
        if (e.message == WM_CHAR) out.emplace_back(static_cast<std::uint32_t>(e.wParam), e.value == 1);
        if (e.message == WM_KEYDOWN) out.emplace_back(0x10000 + static_cast<std::uint32_t>(e.wParam), false);
    }
    return out;
}



TEST_F(StepTest, EncodingDecidesHowEachCharacterIsTyped) {
    static const struct {
        const char* what;
        std::string script;
        std::uint16_t encoding;
        CharList typed;
        int steps;
    } cases[] = {
        {"ASCII as ever", "ab", ENCODING_UTF8, {{'a', false}, {'b', false}}, 2},
        {"UTF-8, one step per character of 2, 3 and 4 bytes", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80",
         ENCODING_UTF8, {{'a', false}, {0xFC, true}, {0x20AC, true}, {0x1F600, true}}, 4},
        {"the byte-order mark is not typed", "\xEF\xBB\xBF\xCE\xB1\xD0\xB6", ENCODING_UTF8,
         {{0x3B1, true}, {0x436, true}}, 2},
        {"a mark before plain ASCII", "\xEF\xBB\xBFok", ENCODING_UTF8, {{'o', false}, {'k', false}}, 2},
        {"an 8-bit script: the bytes as they stand", "caf\xE9 \xFC", ENCODING_ANSI,
         {{'c', false}, {'a', false}, {'f', false}, {0xE9, false}, {0x10020, false}, {0xFC, false}}, 6},
        {"one stray byte makes the whole script 8-bit", "\xC3\xBC and \xFC", ENCODING_ANSI,
         {{0xC3, false}, {0xBC, false}}, 2},
        {"a prefix or escape before a UTF-8 character presses key 0, the character is consumed whole",
         "#\xC3\xBC]\xE2\x82\xAC" "b", ENCODING_UTF8,
         {{0x10000 + VK_SHIFT, false}, {0x10000, false}, {0x10000, false}, {'b', false}}, 3},
        {"a UTF-8 variable", ":$1\xE4\xB8\xAD\n$1!", ENCODING_UTF8, {{0x4E2D, true}, {'!', false}}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script::CloseScript(core::ThePlayer.reader);
        Open(c.script);
        EXPECT_EQ(core::ThePlayer.reader.encoding, c.encoding);
        for (int i = 0; i < c.steps; ++i) Step();
        EXPECT_EQ(Chars(Events({sim::Kind::Post})), c.typed);
    }
}

TEST_F(StepTest, LongUtf8LineIsCutBetweenCharacters) {
    // 254 letters and then a two-byte character that a cut at 255 bytes
    // would split: the character goes whole with the second piece.
    Open(std::string(254, 'a') + "\xC3\xA9z\nnext");
    EXPECT_EQ(StepToEnd(), 254 + 2 + 4 + 1);
    const CharList typed = Chars(Events({sim::Kind::Post}));
    ASSERT_EQ(typed.size(), 254u + 2 + 4);
    EXPECT_EQ(typed[254], std::make_pair(std::uint32_t{0xE9}, true));
    EXPECT_EQ(typed[255], std::make_pair(std::uint32_t{'z'}, false));
    EXPECT_EQ(core::ThePlayer.reader.lineNumber, 2);
}

TEST_F(StepTest, GoToInAScriptWithAByteOrderMarkFindsALabelOnTheFirstLine) {
    Open("\xEF\xBB\xBF:LTop\n:GTop\n");
    Step();  // the label line
    Step();  // the go-to: back to the first line, read without the mark
    EXPECT_EQ(core::ThePlayer.shell.state, STATE_NEXT);
    EXPECT_EQ(core::ThePlayer.reader.lineNumber, 1);
}

}  // namespace
}  // namespace kvtest

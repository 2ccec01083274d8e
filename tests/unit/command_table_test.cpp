// The command table: one entry per command, in the order of its ids, each
// dispatched by ExecuteCommand, and in agreement with the command reference
// of docs/script-language.md (character and consumption).
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "author/command_rows.h"
#include "script/command_table.h"
#include "tests/unit/support.h"

namespace {

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            const std::size_t first = cell.find_first_not_of(' ');
            const std::size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The reference's command rows: character -> consumption, for every row of
// four cells whose first names a command ("`:=n`", "`:R0` / `:R1`").
std::map<char, std::string> DocumentedCommands() {
    std::ifstream in(KORVEL_SOURCE_DIR "/docs/script-language.md");
    EXPECT_TRUE(in) << "docs/script-language.md";
    std::map<char, std::string> out;
    std::string row;
    while (std::getline(in, row)) {
        if (row.rfind("| `:", 0) != 0) continue;
        const std::vector<std::string> cells = Cells(row);
        if (cells.size() != 4 || cells[0].size() < 3) continue;
        out.emplace(cells[0][2], cells[3]);
    }
    return out;
}

TEST(CommandTable, EntriesInTheOrderOfTheirIdsWithDistinctCharacters) {
    std::set<char> characters;
    for (int i = 0; i < script::kCommandCount; ++i) {
        const script::CommandInfo& command = script::CommandTable[i];
        EXPECT_EQ(static_cast<int>(command.id), i) << command.name;
        EXPECT_TRUE(characters.insert(command.character).second) << "twice: " << command.character;
        EXPECT_NE(command.run, nullptr) << command.name;
        EXPECT_EQ(script::FindCommand(command.character), &command) << command.name;
    }
    for (char c : std::string("AaZz019 :]!\\\0", 14)) EXPECT_EQ(script::FindCommand(c), nullptr) << int(c);
}

// Each command's authoring row stands at its entry's place: the dry run
// tells every command, and a check the checker does not run it for has a
// check to run.
TEST(CommandTable, EveryCommandHasItsAuthoringRow) {
    for (int i = 0; i < script::kCommandCount; ++i) {
        const author::CommandRow& row = author::CommandRows::Rows[i];
        EXPECT_EQ(row.id, script::CommandTable[i].id) << script::CommandTable[i].name;
        EXPECT_NE(row.narrate, nullptr) << script::CommandTable[i].name;
        EXPECT_TRUE(!row.checkedUnrun || row.check) << script::CommandTable[i].name;
    }
}

TEST(CommandTable, AgreesWithTheReference) {
    const std::map<char, std::string> documented = DocumentedCommands();
    ASSERT_GT(documented.size(), 20u);
    for (const script::CommandInfo& command : script::CommandTable) {
        auto it = documented.find(command.character);
        if (it == documented.end()) {
            ADD_FAILURE() << "\":" << command.character << "\" (" << command.name << ") is not in the reference";
            continue;
        }
        EXPECT_EQ(it->second, script::ConsumptionName(command.consumption)) << "\":" << command.character << "\"";
    }
    for (const auto& [character, consumption] : documented)
        EXPECT_NE(script::FindCommand(character), nullptr) << "the reference's \":" << character << "\" is not in the table";
}

}  // namespace

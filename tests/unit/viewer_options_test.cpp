// The viewer's options against the table of cases that tools/play's own
// parser is tested against as well.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "author/viewer_options.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        parts.push_back(line.substr(from, tab - from));
    parts.push_back(line.substr(from));
    return parts;
}

std::string Parse(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("dry-run")};
    for (std::string& a : args) argv.push_back(a.data());
    author::DryRunOptions options;
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        std::string why;
        const int taken = author::TakeViewerOption(argc, argv.data(), &i, &options, &why);
        if (taken < 0) return why.empty() ? "refused without a reason" : "refused";
        if (taken == 0) return "not a viewer option: " + std::string(argv[i]);
    }
    return author::DescribeViewerPlan(options);
}

TEST(ViewerOptions, EveryCaseOfTheSharedTable) {
    std::ifstream in(KORVEL_SOURCE_DIR "/tests/author/viewer-options.cases");
    ASSERT_TRUE(in) << "no table of cases";
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts = Split(line);
        ASSERT_GE(parts.size(), 3u) << line;
        ASSERT_EQ(parts[parts.size() - 2], "=>") << line;
        const std::string expected = parts.back();
        parts.resize(parts.size() - 2);
        EXPECT_EQ(Parse(parts), expected) << line;
        ++cases;
    }
    EXPECT_GT(cases, 10);
}

}  // namespace

#include "author/viewer_options.h"

#include <cstdlib>

namespace author {

namespace {

bool WholeNumber(const char* text, long* value) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return *end == '\0' && *value >= 0 && *value <= 1000000000;
}

}  // namespace

int TakeViewerOption(int argc, char** argv, int* i, DryRunOptions* options, std::string* why) {
    const std::string arg = argv[*i];
    if (arg != "--choose" && arg != "--fill" && arg != "--stop-at-panel") return 0;
    if (*i + 1 >= argc) {
        *why = arg + " needs a value";
        return -1;
    }
    const char* value = argv[++*i];
    if (arg == "--choose") {
        // "2,1,0": one item number 0 to 9 per menu panel in turn.
        std::vector<int> choices;
        const char* p = value;
        for (;;) {
            if (*p < '0' || *p > '9' || (p[1] != ',' && p[1] != '\0')) {
                *why = "--choose takes item numbers 0 to 9 separated by commas";
                return -1;
            }
            choices.push_back(*p - '0');
            if (p[1] == '\0') break;
            p += 2;
        }
        options->choices.insert(options->choices.end(), choices.begin(), choices.end());
        return 1;
    }
    if (arg == "--fill") {
        // "N=TEXT", N 1 to 9; TEXT may be empty and may hold "=".
        if (value[0] < '1' || value[0] > '9' || value[1] != '=') {
            *why = std::string("--fill takes a field number 1 to 9, \"=\" and the text: ") + value;
            return -1;
        }
        options->fills[value[0] - '0'] = value + 2;
        return 1;
    }
    long n = 0;
    if (!WholeNumber(value, &n)) {
        *why = std::string("--stop-at-panel takes a panel number (1 is the first; 0: none): ") + value;
        return -1;
    }
    options->stopAtPanel = static_cast<int>(n);
    return 1;
}

std::string DescribeViewerPlan(const DryRunOptions& options) {
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (!options.choices.empty()) {
        std::string list;
        for (int c : options.choices) list += (list.empty() ? "" : ",") + std::to_string(c);
        add("choose " + list);
    }
    for (const auto& [field, value] : options.fills) add("fill " + std::to_string(field) + "=" + value);
    if (options.stopAtPanel) add("stop " + std::to_string(options.stopAtPanel));
    return text.empty() ? "none" : text;
}

}  // namespace author

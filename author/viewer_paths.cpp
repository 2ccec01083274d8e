#include "author/viewer_paths.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

namespace author {

namespace {

using Item = std::pair<std::string, int>;  // a menu (where its command stands) and one of its items

constexpr int kRunLimit = 2000;  // dry runs the search may make

struct Ending {
    std::vector<int> taken;
    std::set<Item> items;
    std::string error;  // the trace's line of the error the run ends with, or empty
};

// The trace's first line that tells an error, without its line feed and
// with the blanks that align the trace's columns made one.
std::string ErrorLine(const std::string& trace) {
    for (std::size_t at = 0; at < trace.size();) {
        std::size_t end = trace.find('\n', at);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(at, end - at);
        if (line.find(" error: ") != std::string::npos) {
            std::string squeezed;
            for (char c : line)
                if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
            return squeezed;
        }
        at = end + 1;
    }
    return "error: the run ends with the player's error";
}

}  // namespace

ViewerPaths FindViewerPaths(const std::string& path, const ScriptText& script, const DryRunOptions& given) {
    ViewerPaths result;
    std::vector<Ending> endings;
    std::set<Item> offered;
    std::set<std::vector<int>> tried;
    std::deque<std::vector<int>> queue{{}};
    int runs = 0;
    while (!queue.empty()) {
        if (++runs > kRunLimit) {
            result.searchCut = true;
            break;
        }
        const std::vector<int> prefix = queue.front();
        queue.pop_front();
        DryRunOptions options = given;
        options.choices = prefix;
        options.stream = nullptr;
        std::string out;
        DryRunSummary summary;
        const int code = DryRun(path, script, options, &out, &summary);
        // Where the run went at each menu, up to the first item taken again.
        std::set<Item> taken;
        std::vector<int> items;
        std::size_t loopAt = summary.menus.size();
        for (std::size_t k = 0; k < summary.menus.size(); ++k) {
            const auto& menu = summary.menus[k];
            for (int n : menu.offered) offered.insert({menu.at, n});
            if (!taken.insert({menu.at, menu.taken}).second) {
                loopAt = k;
                break;
            }
            items.push_back(menu.taken);
        }
        if ((code == 0 || code == 1) && loopAt == summary.menus.size())
            endings.push_back({items, taken, code == 1 ? ErrorLine(out) : std::string()});
        // Other items, at each menu from the first not chosen by the prefix
        // to the first taken again.
        std::set<Item> before;
        for (std::size_t k = 0; k < summary.menus.size(); ++k) {
            const auto& menu = summary.menus[k];
            if (k >= prefix.size()) {
                for (int n : menu.offered) {
                    if (k < loopAt && n == menu.taken) continue;  // the run just made
                    if (before.count({menu.at, n})) continue;     // round the loop again
                    std::vector<int> next(items.begin(), items.begin() + static_cast<long>(k));
                    next.push_back(n);
                    if (tried.insert(next).second) queue.push_back(next);
                }
            }
            if (k == loopAt) break;
            before.insert({menu.at, menu.taken});
        }
    }
    // As few plans as cover the items that ending runs take: the one that
    // takes the most items not yet taken, then the shorter, first.
    std::set<Item> covered, reachable;
    for (const Ending& e : endings) reachable.insert(e.items.begin(), e.items.end());
    while (covered.size() < reachable.size()) {
        const Ending* best = nullptr;
        std::size_t bestNew = 0;
        for (const Ending& e : endings) {
            std::size_t fresh = 0;
            for (const Item& item : e.items) fresh += covered.count(item) ? 0 : 1;
            if (fresh > bestNew || (fresh == bestNew && fresh > 0 && best && e.taken.size() < best->taken.size())) {
                best = &e;
                bestNew = fresh;
            }
        }
        if (!best) break;
        covered.insert(best->items.begin(), best->items.end());
        result.plans.push_back(best->taken);
        result.errors.push_back(best->error);
    }
    if (result.plans.empty() && !endings.empty()) {
        result.plans.push_back(endings.front().taken);
        result.errors.push_back(endings.front().error);
    }
    for (const Item& item : offered)
        if (!covered.count(item))
            result.untaken.push_back("item " + std::to_string(item.second) + " of the menu at " + item.first);
    return result;
}

}  // namespace author

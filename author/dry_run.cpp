// The dry run's entry: the script handed to the player by name, the run started and ended.
#include "author/dry_run_runner.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>
#endif

namespace author {

namespace dryrun {

int DryRunner::Run(const std::string& name) {
    sim::Reset();
    sim::SetGuards(UINT64_MAX, UINT64_MAX);
    sim::SetScreenSize(options_.screenWidth, options_.screenHeight);
    SetUpDesktop();
    sim::SetDispatchHook([this](const SysMsg& msg, bool after) { Hook(msg, after); });
    sim::SetViewer([this](Hwnd dialog) { return Viewer(dialog); });
    std::string failure;
    sim::RunPlayer(name.c_str(), &failure);
    sim::SetDispatchHook(nullptr);
    Flush();
    if (!failure.empty() && !summary_.stopped) {
        Line("-", "the simulated desktop could not go on: " + failure);
        summary_.error = true;
    }
    if (!summary_.stopped && failure.empty()) LookForLeftovers();
    Summary();
    sim::Reset();
    return summary_.stopped ? 3 : summary_.error ? 1 : 0;
}

}  // namespace dryrun

namespace {

// The script's name as the first word of the player's command line: in
// double quotes when it holds a blank, as the player reads it.
bool CommandLineName(const std::string& name, std::string* word) {
    if (name.find('"') != std::string::npos) return false;
    *word = name.find_first_of(" \t\n") == std::string::npos ? name : '"' + name + '"';
    return true;
}

// A script that came from a pipe, a device or standard input: its bytes in
// a file of its own, which the player opens; removed when the run is over.
class PlayableCopy {
public:
    bool Make(const std::string& bytes, std::string* error) {
        namespace fs = std::filesystem;
        std::error_code failed;
        const fs::path folder = fs::temp_directory_path(failed);
        if (failed) {
            *error = failed.message();
            return false;
        }
#ifdef _WIN32
        static int made = 0;
        path_ = (folder / ("korvel-dry-run-" + std::to_string(_getpid()) + "-" + std::to_string(++made) + ".txt")).string();
        std::FILE* file = std::fopen(path_.c_str(), "wb");
#else
        std::string pattern = (folder / "korvel-dry-run-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        path_ = fd >= 0 ? pattern : std::string();
        std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
#endif
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const bool closed = file && std::fclose(file) == 0;
        if (!written || !closed) {
            *error = std::strerror(errno);
            return false;
        }
        return true;
    }
    ~PlayableCopy() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int DryRun(const std::string& path, const ScriptText& script, const DryRunOptions& options, std::string* out,
           DryRunSummary* summary) {
    *summary = {};
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    std::error_code ignored;
    std::string name, word, failure;
    PlayableCopy copy;
    if (script.regularFile) {
        // The player opens its script by the first word of its command line,
        // from the current directory, as tools/play runs it.
        const fs::path file(path);
        if (file.has_parent_path()) fs::current_path(file.parent_path(), ignored);
        name = file.filename().string();
    } else if (copy.Make(script.bytes(), &failure)) {
        name = copy.path();  // played from the current directory
    }
    int code;
    if (!failure.empty()) {
        *out += "-         error: the script could not be kept for the player: " + failure + "\n";
        summary->error = true;
        code = 1;
    } else if (!CommandLineName(name, &word)) {
        *out += "-         error: the player's command line cannot name a file with a double quote in its name\n";
        summary->error = true;
        code = 1;
    } else {
        code = dryrun::DryRunner(script, options, out, summary).Run(word);
    }
    fs::current_path(previous, ignored);
    if (options.stream) dryrun::WriteOut(options.stream, *out);
    return code;
}

}  // namespace author

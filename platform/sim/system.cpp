// Resources and the system on the simulated desktop: strings, measures, the
// current directory of each drive, the standard streams.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/state.h"
#include "platform/winconst.h"
#include "resources/strings.h"

using namespace sim::detail;

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A path made absolute against the drive's current directory, with "." and
// ".." resolved, in upper case, without a trailing backslash (except a root).
std::string Absolute(const std::string& path, char* driveOut) {
    Desk& d = D();
    std::string rest = path;
    char drive = d.currentDrive;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
    }
    *driveOut = drive;
    std::string base;
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        auto it = d.driveDirectory.find(drive);
        base = it != d.driveDirectory.end() ? it->second : std::string(1, drive) + ":\\";
        base = base.substr(2);  // without the drive
    }
    std::string joined = base + "\\" + rest;
    std::vector<std::string> parts;
    std::string part;
    for (char c : joined + "\\") {
        if (c == '\\' || c == '/') {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(Upper(part));
            }
            part.clear();
        } else {
            part += c;
        }
    }
    std::string out = std::string(1, drive) + ":";
    if (parts.empty()) return out + "\\";
    for (const std::string& p : parts) out += "\\" + p;
    return out;
}

}  // namespace

int SysLoadString(int id, char* buffer, int size) {
    if (size <= 0) return 0;
    const char* text = id == 1000   ? KV_STR_PRODUCT
                       : id == 1002 ? KV_STR_CONTACT
                       : id == 1006 ? KV_STR_SCRIPT
                       : id == 1010 ? KV_STR_WAIT_TIMEOUT
                       : id == 1011 ? KV_STR_ENDLESS_VARIABLE
                       : id == 1012 ? KV_STR_CONTROL_TIMEOUT
                                    : "";
    int n = std::min<int>(static_cast<int>(std::strlen(text)), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

int SysGetSystemMetrics(int index) {
    return index == SM_CXSCREEN ? D().screenWidth : index == SM_CYSCREEN ? D().screenHeight : 0;
}

int SysGetDisplayCaps(int index) {
    return index == HORZRES ? D().screenWidth : index == VERTRES ? D().screenHeight : 0;
}

void SysWriteStdErr(const char* text) {
    sim::Event e = Make(sim::Kind::StdErr);
    e.text = FromEngine(text);
    Record(e);
}

void SysWriteStdOut(const char* text) {
    sim::Event e = Make(sim::Kind::StdOut);
    e.text = text ? text : "";
    Record(e);
}

bool SysChangeDirectory(const char* path) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::ChangeDir);
    const std::string held = FromEngine(path);
    e.text = held;
    bool entered = false;
    if (!held.empty()) {
        char drive = 0;
        std::string target = Absolute(held, &drive);
        bool known = target.size() == 3;  // every drive has a root
        for (const std::string& dir : d.directories) {
            char ignored = 0;
            if (Absolute(dir, &ignored) == target) known = true;
        }
        if (known) {
            d.driveDirectory[drive] = target;
            entered = true;
        }
    }
    e.value = entered ? 1 : 0;
    Record(e);
    return entered;
}

// The tutorials' plans as a CI engine's job matrix: a folder's scripts, the
// snapshot names and the JSON document with its escaping.
#include "author/plan_matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

namespace author {

namespace {

// The code point of the UTF-8 sequence at text[*at], moving *at behind it;
// -1 (and *at one byte on) for a byte that starts no valid sequence: a
// stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a value beyond U+10FFFF.
long NextCodePoint(std::string_view text, std::size_t* at) {
    // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
    // as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(*at);
    if (lead < 0x80) {
        ++*at;
        return lead;
    }
    int more = 0;
    long value = 0, least = 0;
    // `least` is the smallest value that needs this many bytes; the check at the end refuses
    // smaller ones as overlong. 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards
    // only values beyond U+10FFFF, so they fall to the last branch with the stray continuation
    // bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, value = lead & 0x07, least = 0x10000;
    } else {
        ++*at;
        return -1;
    }
    // Tested before the loop, which may then read all `more` bytes without leaving the text.
    if (*at + static_cast<std::size_t>(more) >= text.size()) {  // cut short by the end
        ++*at;
        return -1;
    }
    for (int k = 1; k <= more; ++k) {
        const unsigned char next = byte(*at + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            // Only the lead is passed over, so the byte that broke the sequence is read again as a
            // start: E2 41 42 gives -1, then "A", then "B".
            ++*at;
            return -1;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++*at;
        return -1;
    }
    *at += static_cast<std::size_t>(more) + 1;
    return value;
}

// `unit` must be at most 0xFFFF: the backslash, the "u", four digits and the closing NUL take
// seven of the eight bytes.
void AppendEscape(unsigned unit, std::string* out) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    *out += buffer;
}

bool EndsInTxt(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return tail == ".txt";
}

// The job's name: the snapshot's name without ".snap", with "_" for each
// character a job or artifact name may not hold, and for each beyond ASCII.
std::string JobName(const std::string& snapshot) {
    std::string base = std::filesystem::path(snapshot).filename().string();
    // Relies on the name ending in ".snap", as everything SnapshotFile returns does.
    base.resize(base.size() - 5);  // ".snap"
    std::string name;
    for (std::size_t at = 0; at < base.size();) {
        const long c = NextCodePoint(base, &at);
        // An invalid byte comes as -1 and is refused by the first test. The cast to char is
        // reached only for printable ASCII. A valid character of several bytes becomes one "_",
        // not one for each byte.
        const bool refused = c < 0x21 || c > 0x7E || std::string_view("\":<>|*?\\/").find(static_cast<char>(c)) !=
                                                          std::string_view::npos;
        name += refused ? '_' : static_cast<char>(c);
    }
    // A script named just ".txt" leaves nothing before ".snap".
    return name.empty() ? "_" : name;
}

}  // namespace

bool AppendJsonString(std::string_view text, std::string* out) {
    bool valid = true;
    *out += '"';
    for (std::size_t at = 0; at < text.size();) {
        long c = NextCodePoint(text, &at);
        if (c < 0) {
            valid = false;
            c = 0xFFFD;
        }
        switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                *out += static_cast<char>(c);
            } else if (c < 0x10000) {
                AppendEscape(static_cast<unsigned>(c), out);  // a control character, DEL or beyond ASCII
            } else {
                // A surrogate pair: U+1F600 leaves v = 0xF600, whose upper bits 0x3D give D83D and
                // lower ten bits 0x200 give DE00.
                const long v = c - 0x10000;
                AppendEscape(static_cast<unsigned>(0xD800 + (v >> 10)), out);
                AppendEscape(static_cast<unsigned>(0xDC00 + (v & 0x3FF)), out);
            }
        }
    }
    *out += '"';
    return valid;
}

// Names are added to *scripts only on success, behind whatever it already holds.
bool TutorialScripts(const std::string& arg, std::vector<std::string>* scripts, std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A path that does not exist or cannot be examined counts as a script too; no error is
    // reported here.
    if (!fs::is_directory(arg, ec)) {
        scripts->push_back(arg);
        return true;
    }
    std::vector<std::string> names;
    fs::directory_iterator it(arg, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // An error code of its own: an entry that cannot be examined is skipped, while `ec` stays
        // for errors that end the listing.
        std::error_code fileEc;
        if (name.empty() || name[0] == '.' || !EndsInTxt(name) || !it->is_regular_file(fileEc)) continue;
        names.push_back(name);
    }
    // Reached with `ec` set when opening or advancing failed; the names found so far are dropped
    // rather than passed off as the whole folder.
    if (ec) {
        *why = "the folder cannot be read: " + ec.message();
        return false;
    }
    if (names.empty()) {
        *why = "the folder holds no tutorial (no file whose name ends in .txt)";
        return false;
    }
    // A directory is listed in no particular order; sorting keeps the jobs' order and their "-2"
    // suffixes the same from run to run.
    std::sort(names.begin(), names.end());
    const bool slash = !arg.empty() && (arg.back() == '/' || arg.back() == '\\');
    for (const std::string& name : names) scripts->push_back(arg + (slash ? "" : "/") + name);
    return true;
}

std::string SnapshotFile(const std::string& script, const std::string& plan) {
    std::string base = script;
    if (EndsInTxt(std::filesystem::path(script).filename().string())) base.resize(base.size() - 4);
    if (plan != "0") {
        base += '-';
        for (char c : plan) base += c == ',' ? '-' : c;
    }
    return base + ".snap";
}

// Appends to *out and writes the whole document even when the result is false.
bool MatrixJson(const std::vector<MatrixEntry>& entries, std::string* out) {
    bool valid = true;
    std::set<std::string> names;
    *out += "{\"include\": [";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const MatrixEntry& e = entries[k];
        const std::string snapshot = SnapshotFile(e.script, e.plan);
        std::string name = JobName(snapshot);
        // insert both tests and claims the name. Each try starts from the plain name, so a third
        // "intro" becomes "intro-3", not "intro-2-3"; a snapshot itself called "intro-2.snap"
        // becomes "intro-2-2" if that name is taken.
        for (int n = 2; !names.insert(name).second; ++n) name = JobName(snapshot) + "-" + std::to_string(n);
        *out += k ? ", {" : "{";
        *out += "\"name\": ";
        AppendJsonString(name, out);
        *out += ", \"script\": ";
        // The call stands left of && so that the string is still written once `valid` is false.
        valid = AppendJsonString(e.script, out) && valid;
        *out += ", \"plan\": ";
        AppendJsonString(e.plan, out);
        *out += ", \"args\": [\"--choose\", ";
        AppendJsonString(e.plan, out);
        for (const std::string& fill : e.fills) {
            *out += ", \"--fill\", ";
            valid = AppendJsonString(fill, out) && valid;
        }
        *out += "], \"snapshot\": ";
        // The result needs no check: the name is built from the script's, whose bytes were judged
        // above.
        AppendJsonString(snapshot, out);
        *out += ", \"error\": ";
        if (e.error.empty())
            *out += "null";
        else
            AppendJsonString(e.error, out);  // a script's own bytes may be in its code page: U+FFFD for them
        *out += "}";
    }
    *out += "]}\n";
    return valid;
}

}  // namespace author

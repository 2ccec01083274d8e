// korvel.exe /spy [--design WxH]: the coordinate picker.  While it runs, a
// status line on the terminal shows the window under the cursor and the
// cursor's place in the design units of that window's client area, as the
// ":S", ":O" and ":M" lines that move the player's cursor back onto it; a
// click prints those lines, ready to paste.  Escape twice within a second
// ends it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/script.h"
#include "shell/scheduler.h"
#include "core/core.h"

namespace shell {

namespace {

struct Picker {
    int designWidth = 1000, designHeight = 1000;
    std::size_t shown = 0;  // the length of the status line on the terminal
};

// At most `most` bytes of the UTF-8 text, not cut inside a character.
std::string Shortened(const std::string& text, std::size_t most) {
    if (text.size() <= most) return text;
    std::size_t end = most - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

std::string WindowName(const SysPointerSample& s) {
    const std::string title(s.title, strnlen(s.title, sizeof s.title));
    const std::string module(s.module, strnlen(s.module, sizeof s.module));
    if (title.empty() && module.empty()) return "(no window)";
    return (module.empty() ? std::string("?") : module) + " \"" + title + "\"";
}

void StatusLine(Picker& p, const SysPointerSample& s) {
    std::string line = Shortened(WindowName(s), 60) + "  " + PickedMove(s, p.designWidth, p.designHeight, " ");
    const std::string control = PickedControl(s);
    if (!control.empty()) line += "  " + Shortened(control, 40);
    const std::size_t length = line.size();
    if (length < p.shown) line.append(p.shown - length, ' ');
    p.shown = length;
    line.insert(line.begin(), '\r');
    SysWriteStdErr(line.c_str());
}

void TakeSample(const SysPointerSample& s, void* context) {
    auto& p = *static_cast<Picker*>(context);
    if (!s.click) {
        StatusLine(p, s);
        return;
    }
    // The status line gives way to the picked lines and comes back below them.
    std::string blank(p.shown + 2, ' ');
    blank.front() = blank.back() = '\r';
    SysWriteStdErr(blank.c_str());
    p.shown = 0;
    std::string picked = "// " + WindowName(s) + "\n" + PickedMove(s, p.designWidth, p.designHeight, "\n") + "\n";
    if (const std::string control = PickedControl(s); !control.empty()) picked += "// or by the control's name:\n" + control + "\n";
    if (const std::string outside = OutsideClientArea(s); !outside.empty()) picked += "// " + outside + "\n";
    SysWriteStdOut(picked.c_str());
    StatusLine(p, s);
}

int Fail(const std::string& message) {
    SysWriteStdErr(("korvel /spy: " + message + "\n").c_str());
    return 1;
}

}  // namespace

std::string PickedMove(const SysPointerSample& s, int designWidth, int designHeight, const char* between) {
    const int width = s.client.right - s.client.left;
    const int height = s.client.bottom - s.client.top;
    const int x = script::PixelToDesign(s.point.x - s.client.left, width, designWidth);
    const int y = script::PixelToDesign(s.point.y - s.client.top, height, designHeight);
    return ":S" + std::to_string(designWidth) + "|" + std::to_string(designHeight) + between + ":OFC" + between +
           ":M" + std::to_string(x) + "|" + std::to_string(y);
}

std::string PickedControl(const SysPointerSample& s) {
    char name[LINE_SIZE];
    if (script::TargetName(s.under, name, sizeof name))
        return std::string(":>") + name + (std::strchr(name, '|') ? "|1" : "");
    if (script::PlaceInsideTarget(s.under, s.point, name, sizeof name)) return std::string(":>") + name + "|1";
    return "";
}

std::string OutsideClientArea(const SysPointerSample& s) {
    if (!s.title[0] && !s.module[0]) return "";
    const SysPoint p = s.point;
    if (p.x >= s.client.left && p.x < s.client.right && p.y >= s.client.top && p.y < s.client.bottom) return "";
    const char* part = p.y < s.client.top ? "above the client area (the title bar or the menu bar)"
                                          : "outside the client area (a border)";
    return std::string(part) + ": the :M position counts from the client area's corner, so it is negative or "
                               "beyond the design size; it still lands here while the window keeps its size";
}

bool AsksForPicker(const char* commandLine) {
    if (!commandLine) return false;
    const char* word = commandLine + std::strspn(commandLine, " \t");
    return std::strncmp(word, "/spy", 4) == 0 && (word[4] == '\0' || word[4] == ' ' || word[4] == '\t');
}

int RunPicker(const char* commandLine) {
    Picker picker;
    const char* rest = commandLine + std::strspn(commandLine, " \t") + 4;
    rest += std::strspn(rest, " \t");
    if (std::strncmp(rest, "--design", 8) == 0 && (rest[8] == ' ' || rest[8] == '\t')) {
        const char* size = rest + 8 + std::strspn(rest + 8, " \t");
        int w = 0, h = 0, used = 0;
        if (std::sscanf(size, "%dx%d%n", &w, &h, &used) != 2 || w <= 0 || h <= 0 || w > 32767 || h > 32767 ||
            (size[used] != '\0' && size[used] != ' ' && size[used] != '\t'))
            return Fail("--design wants WIDTHxHEIGHT, such as 1000x1000");
        picker.designWidth = w;
        picker.designHeight = h;
        rest = size + used;
        rest += std::strspn(rest, " \t");
    }
    if (*rest) return Fail("usage: korvel.exe /spy [--design WxH]");
    SysWriteStdErr("Move the cursor over a window; a click prints its :S, :O and :M lines. "
                   "Escape twice ends.\n");
    if (!SysWatchPointer(TakeSample, &picker)) return Fail("can't watch the mouse");
    SysWriteStdErr("\n");
    return 0;
}

}  // namespace shell

// Input, the cursor, the hook library, message boxes, resources, programs
// and the current directory of the simulated desktop.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "platform/sim/state.h"
#include "platform/winconst.h"
#include "resources/strings.h"

using namespace sim::detail;

namespace {

sim::Event Make(sim::Kind kind) {
    sim::Event e;
    e.kind = kind;
    return e;
}

SysPoint Clamped(SysPoint p) {
    const Desk& d = D();
    int left = 0, top = 0, right = d.screenWidth - 1, bottom = d.screenHeight - 1;
    if (d.clip) {
        // The clip's right and bottom edges are exclusive; an empty rectangle
        // pins the cursor to its corner.
        left = std::max(left, d.clip->left);
        top = std::max(top, d.clip->top);
        right = std::min(right, std::max(d.clip->left, d.clip->right - 1));
        bottom = std::min(bottom, std::max(d.clip->top, d.clip->bottom - 1));
    }
    p.x = std::clamp(p.x, left, std::max(left, right));
    p.y = std::clamp(p.y, top, std::max(top, bottom));
    return p;
}

// US keyboard: scan code of each character, and whether Shift makes it.
struct KeyEntry {
    char character;
    std::uint16_t scan;
    bool shift;
};

constexpr KeyEntry kUsKeys[] = {
    {'1', 0x02, false}, {'2', 0x03, false}, {'3', 0x04, false}, {'4', 0x05, false},
    {'5', 0x06, false}, {'6', 0x07, false}, {'7', 0x08, false}, {'8', 0x09, false},
    {'9', 0x0A, false}, {'0', 0x0B, false}, {'-', 0x0C, false}, {'=', 0x0D, false},
    {'!', 0x02, true},  {'@', 0x03, true},  {'#', 0x04, true},  {'$', 0x05, true},
    {'%', 0x06, true},  {'^', 0x07, true},  {'&', 0x08, true},  {'*', 0x09, true},
    {'(', 0x0A, true},  {')', 0x0B, true},  {'_', 0x0C, true},  {'+', 0x0D, true},
    {'q', 0x10, false}, {'w', 0x11, false}, {'e', 0x12, false}, {'r', 0x13, false},
    {'t', 0x14, false}, {'y', 0x15, false}, {'u', 0x16, false}, {'i', 0x17, false},
    {'o', 0x18, false}, {'p', 0x19, false}, {'[', 0x1A, false}, {']', 0x1B, false},
    {'{', 0x1A, true},  {'}', 0x1B, true},  {'a', 0x1E, false}, {'s', 0x1F, false},
    {'d', 0x20, false}, {'f', 0x21, false}, {'g', 0x22, false}, {'h', 0x23, false},
    {'j', 0x24, false}, {'k', 0x25, false}, {'l', 0x26, false}, {';', 0x27, false},
    {'\'', 0x28, false}, {'`', 0x29, false}, {':', 0x27, true}, {'"', 0x28, true},
    {'~', 0x29, true},  {'\\', 0x2B, false}, {'|', 0x2B, true}, {'z', 0x2C, false},
    {'x', 0x2D, false}, {'c', 0x2E, false}, {'v', 0x2F, false}, {'b', 0x30, false},
    {'n', 0x31, false}, {'m', 0x32, false}, {',', 0x33, false}, {'.', 0x34, false},
    {'/', 0x35, false}, {'<', 0x33, true},  {'>', 0x34, true},  {'?', 0x35, true},
    {' ', 0x39, false}, {'\t', 0x0F, false}, {'\r', 0x1C, false}, {'\b', 0x0E, false},
    {'\x1B', 0x01, false},
};

std::string FileNamePart(const std::string& path) {
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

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

// ---- resources and the system ---------------------------------------------------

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

// Real files of the machine that runs the simulation, named as they are.
std::FILE* SysOpenFile(const char* name, const char* mode) {
    return name && *name ? std::fopen(name, mode) : nullptr;
}

bool SysReplaceFile(const char* from, const char* to) {
    return from && to && *from && *to && std::rename(from, to) == 0;
}

bool SysDeleteFile(const char* name) { return name && *name && std::remove(name) == 0; }

bool SysIsFolder(const char* name) {
    struct stat info;
    return name && *name && ::stat(name, &info) == 0 && S_ISDIR(info.st_mode);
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

// ---- input ------------------------------------------------------------------------

void SysGetKeyboardState(std::uint8_t state[256]) { std::memcpy(state, D().keys.data(), 256); }

void SysSetKeyboardState(const std::uint8_t state[256]) {
    Desk& d = D();
    for (int vk = 0; vk < 256; ++vk) {
        if ((d.keys[vk] ^ state[vk]) & 0x80) {
            sim::Event e = Make(sim::Kind::KeyState);
            e.value = vk;
            e.down = (state[vk] & 0x80) != 0;
            Record(e);
        }
    }
    std::memcpy(d.keys.data(), state, 256);
}

std::uint32_t SysOemKeyScan(unsigned char character) {
    unsigned char lower = character;
    bool shift = false;
    if (character >= 'A' && character <= 'Z') {
        lower = static_cast<unsigned char>(character - 'A' + 'a');
        shift = true;
    }
    for (const KeyEntry& k : kUsKeys) {
        if (static_cast<unsigned char>(k.character) == lower)
            return k.scan | ((shift || k.shift) ? 0x10000u : 0u);
    }
    return 0xFFFFFFFFu;
}

void SysEnableHardwareInput(bool enable) {
    sim::Event e = Make(sim::Kind::HardwareInput);
    e.value = enable ? 1 : 0;
    Record(e);
    D().hardwareInput = enable;
}

int SysShowCursor(bool show) {
    Desk& d = D();
    d.displayCount += show ? 1 : -1;
    sim::Event e = Make(sim::Kind::ShowCursor);
    e.value = d.displayCount;
    e.down = show;
    Record(e);
    return d.displayCount;
}

void SysGetCursorPos(SysPoint* point) { *point = D().cursor; }

// The simulated programs draw no caret.
bool SysGetCaretRect(Hwnd, SysRect*) { return false; }

void SysSetCursorPos(int x, int y) {
    sim::Event e = Make(sim::Kind::CursorMove);
    e.point = {x, y};
    Record(e);
    D().cursor = Clamped({x, y});
}

void SysClipCursor(const SysRect* rect) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::Clip);
    if (rect) e.rect = *rect;
    Record(e);
    d.clip = e.rect;
    d.cursor = Clamped(d.cursor);
}

void SysGetClipCursor(SysRect* rect) {
    const Desk& d = D();
    *rect = {0, 0, d.screenWidth, d.screenHeight};
    if (!d.clip) return;
    rect->left = std::clamp(d.clip->left, 0, d.screenWidth);
    rect->top = std::clamp(d.clip->top, 0, d.screenHeight);
    rect->right = std::clamp(d.clip->right, rect->left, d.screenWidth);
    rect->bottom = std::clamp(d.clip->bottom, rect->top, d.screenHeight);
}

void SysSetWayOut(SysWayOutHandler handler) { D().wayOut = handler; }

// ---- the hook library ----------------------------------------------------------------

void SysHookInput(Hwnd window) {
    sim::Event e = Make(sim::Kind::Hook);
    e.window = window;
    Record(e);
    D().hooked = true;
    D().hookWindow = window;
}

void SysUnhookInput() {
    Record(Make(sim::Kind::Unhook));
    D().hooked = false;
    D().hookWindow = 0;
}

// ---- message boxes -----------------------------------------------------------------------

// The user answers at once with OK.
int SysMessageBox(Hwnd owner, const char* text, const char* caption, unsigned flags) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::MessageBox);
    e.window = owner;
    e.text = FromEngine(text);
    if (caption) e.caption = FromEngine(caption);
    e.value = static_cast<int>(flags);
    e.inputEnabled = d.hardwareInput;
    e.displayCount = d.displayCount;
    Record(e);
    return IDOK;
}

// ---- other applications --------------------------------------------------------------------

// The program part (up to the first blank) names the program by its file
// name; a name without extension means ".EXE", as the system's loader has it.
unsigned SysWinExec(const char* commandLine, int showCommand) {
    Desk& d = D();
    std::string line = FromEngine(commandLine);
    sim::Event e = Make(sim::Kind::Launch);
    e.text = line;
    e.value = showCommand;
    Record(e);
    std::string program = line.substr(0, line.find(' '));
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    std::string file = FileNamePart(program);
    if (file.empty()) return 2;
    if (file.find('.') == std::string::npos) file += ".EXE";
    for (const sim::Program& p : d.programs) {
        if (!EqualNoCase(FileNamePart(p.module), file)) continue;
        if (p.denied) return 5;  // access denied
        d.started.push_back({line, p.module, showCommand, 0});
        if (p.appearAfterMs >= 0) {
            Appearance a{d.now + static_cast<std::uint64_t>(p.appearAfterMs), d.started.size() - 1};
            auto at = std::upper_bound(d.appearances.begin(), d.appearances.end(), a,
                                       [](const Appearance& x, const Appearance& y) { return x.at < y.at; });
            d.appearances.insert(at, a);
        }
        return 33;
    }
    return 2;  // file not found
}

namespace {
std::vector<SysInputEvent>& RecordedInput() {
    static std::vector<SysInputEvent> events;
    return events;
}
}  // namespace

void sim::SetRecordedInput(const std::vector<SysInputEvent>& events) { RecordedInput() = events; }

bool SysRecordInput(SysInputHandler handler, void* context) {
    for (const SysInputEvent& e : RecordedInput()) {
        if (e.timeMs > D().now) sim::Advance(e.timeMs - D().now);
        if (!handler(e, context)) break;
    }
    return true;
}

namespace {
std::vector<SysPointerSample>& PointerSamples() {
    static std::vector<SysPointerSample> samples;
    return samples;
}
}  // namespace

void sim::SetPointerSamples(const std::vector<SysPointerSample>& samples) { PointerSamples() = samples; }

bool SysWatchPointer(SysPointerHandler handler, void* context) {
    for (const SysPointerSample& s : PointerSamples()) handler(s, context);
    return true;
}

bool SysWindowOfLastLaunch(Hwnd window) {
    const Desk& d = D();
    return window && !d.started.empty() && d.started.back().window == window;
}

bool SysLaunchHandedOn() {
    const Desk& d = D();
    if (d.started.empty() || d.started.back().window) return false;
    for (const sim::Program& p : d.programs)
        if (EqualNoCase(p.module, d.started.back().module)) return p.handsOn;
    return false;
}

// ---- the controls for tests -------------------------------------------------------------------

namespace sim {

SysPoint CursorPos() { return D().cursor; }
void SetCursorPos(int x, int y) { D().cursor = Clamped({x, y}); }
std::optional<SysRect> CursorClip() { return D().clip; }
void SetCursorClip(std::optional<SysRect> clip) {
    Desk& d = D();
    d.clip = clip;
    d.cursor = Clamped(d.cursor);
}
int DisplayCount() { return D().displayCount; }
void SetDisplayCount(int count) { D().displayCount = count; }
bool HardwareInputEnabled() { return D().hardwareInput; }
bool HookInstalled() { return D().hooked; }
Hwnd HookWindow() { return D().hookWindow; }
bool KeyDown(unsigned virtualKey) { return (D().keys[virtualKey & 0xFF] & 0x80) != 0; }
void SetKeyboardByte(unsigned virtualKey, std::uint8_t value) { D().keys[virtualKey & 0xFF] = value; }

void SetScreenSize(int width, int height) {
    D().screenWidth = width;
    D().screenHeight = height;
}

void RegisterProgram(const Program& program) { D().programs.push_back(program); }
const std::vector<Started>& StartedPrograms() { return D().started; }

void AddDirectory(const std::string& path) { D().directories.push_back(path); }

std::string CurrentDirectory() {
    auto it = D().driveDirectory.find(D().currentDrive);
    return it != D().driveDirectory.end() ? it->second : std::string(1, D().currentDrive) + ":\\";
}

// ---- descriptions -------------------------------------------------------------------------------

std::string MessageName(unsigned message) {
    static const struct {
        unsigned code;
        const char* name;
    } names[] = {
        {WM_DESTROY, "WM_DESTROY"}, {WM_PAINT, "WM_PAINT"}, {WM_QUIT, "WM_QUIT"},
        {WM_GETTEXT, "WM_GETTEXT"}, {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"}, {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
        {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"}, {WM_NCRBUTTONDOWN, "WM_NCRBUTTONDOWN"},
        {WM_NCRBUTTONUP, "WM_NCRBUTTONUP"}, {WM_NCRBUTTONDBLCLK, "WM_NCRBUTTONDBLCLK"},
        {WM_NCMBUTTONDOWN, "WM_NCMBUTTONDOWN"}, {WM_NCMBUTTONUP, "WM_NCMBUTTONUP"},
        {WM_NCMBUTTONDBLCLK, "WM_NCMBUTTONDBLCLK"}, {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"}, {WM_COMMAND, "WM_COMMAND"},
        {WM_TIMER, "WM_TIMER"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
    };
    for (const auto& n : names)
        if (n.code == message) return n.name;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", message);
    return buffer;
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Post: return "Post";
        case Kind::PostOwn: return "PostOwn";
        case Kind::KeyState: return "KeyState";
        case Kind::Pump: return "Pump";
        case Kind::CursorMove: return "CursorMove";
        case Kind::Clip: return "Clip";
        case Kind::ShowCursor: return "ShowCursor";
        case Kind::HardwareInput: return "HardwareInput";
        case Kind::Hook: return "Hook";
        case Kind::Unhook: return "Unhook";
        case Kind::MessageBox: return "MessageBox";
        case Kind::Launch: return "Launch";
        case Kind::ShowWindow: return "ShowWindow";
        case Kind::SetActive: return "SetActive";
        case Kind::SetFocus: return "SetFocus";
        case Kind::ChangeDir: return "ChangeDir";
        case Kind::StdErr: return "StdErr";
        case Kind::StdOut: return "StdOut";
        case Kind::Note: return "Note";
        case Kind::Dialog: return "Dialog";
        case Kind::EndDialog: return "EndDialog";
        case Kind::MoveWindow: return "MoveWindow";
        case Kind::Enable: return "Enable";
        case Kind::SetProp: return "SetProp";
        case Kind::CreateFont: return "CreateFont";
        case Kind::DeleteFont: return "DeleteFont";
        case Kind::HideCaret: return "HideCaret";
        case Kind::Gdi: return "Gdi";
        case Kind::ControlProc: return "ControlProc";
        case Kind::SetWindowProc: return "SetWindowProc";
        case Kind::Invalidate: return "Invalidate";
        case Kind::WayOut: return "WayOut";
        case Kind::PostAhead: return "PostAhead";
    }
    return "?";
}

// lParam is shown as the 32 bits the message carries on the platform.
std::string Describe(const Event& e) {
    char b[512];
    switch (e.kind) {
        case Kind::Post:
        case Kind::PostOwn:
            std::snprintf(b, sizeof b, "%s to 0x%04llX %s wParam=0x%llX lParam=0x%08X", KindName(e.kind),
                          static_cast<unsigned long long>(e.window), MessageName(e.message).c_str(),
                          static_cast<unsigned long long>(e.wParam), static_cast<std::uint32_t>(e.lParam));
            return b;
        case Kind::KeyState:
            std::snprintf(b, sizeof b, "KeyState 0x%02X %s", e.value, e.down ? "down" : "up");
            return b;
        case Kind::Pump: return "Pump";
        case Kind::CursorMove:
            std::snprintf(b, sizeof b, "CursorMove (%d, %d)", e.point.x, e.point.y);
            return b;
        case Kind::Clip:
            if (!e.rect) return "Clip none";
            std::snprintf(b, sizeof b, "Clip (%d, %d, %d, %d)", e.rect->left, e.rect->top, e.rect->right,
                          e.rect->bottom);
            return b;
        case Kind::ShowCursor:
            std::snprintf(b, sizeof b, "ShowCursor(%s) -> %d", e.down ? "TRUE" : "FALSE", e.value);
            return b;
        case Kind::HardwareInput: return e.value ? "HardwareInput on" : "HardwareInput off";
        case Kind::Hook:
            std::snprintf(b, sizeof b, "Hook 0x%04llX", static_cast<unsigned long long>(e.window));
            return b;
        case Kind::Unhook: return "Unhook";
        case Kind::MessageBox:
            std::snprintf(b, sizeof b, "MessageBox owner=0x%04llX \"%s\" caption=%s flags=0x%X input=%s count=%d",
                          static_cast<unsigned long long>(e.window), e.text.c_str(),
                          e.caption ? ("\"" + *e.caption + "\"").c_str() : "default", e.value,
                          e.inputEnabled ? "on" : "off", e.displayCount);
            return b;
        case Kind::Launch:
            std::snprintf(b, sizeof b, "Launch \"%s\" show=%d", e.text.c_str(), e.value);
            return b;
        case Kind::ShowWindow:
            std::snprintf(b, sizeof b, "ShowWindow 0x%04llX %d", static_cast<unsigned long long>(e.window), e.value);
            return b;
        case Kind::SetActive:
        case Kind::SetFocus:
            std::snprintf(b, sizeof b, "%s 0x%04llX", KindName(e.kind), static_cast<unsigned long long>(e.window));
            return b;
        case Kind::ChangeDir:
            std::snprintf(b, sizeof b, "ChangeDir \"%s\" %s", e.text.c_str(), e.value ? "entered" : "refused");
            return b;
        case Kind::StdErr: return "StdErr \"" + e.text + "\"";
        case Kind::StdOut: return "StdOut \"" + e.text + "\"";
        case Kind::Note: return "-- " + e.text + " --";
        case Kind::Dialog:
            std::snprintf(b, sizeof b, "Dialog %s%s", e.text.c_str(), e.value == -1 ? " failed" : "");
            return b;
        case Kind::EndDialog: std::snprintf(b, sizeof b, "EndDialog %d", e.value); return b;
        case Kind::MoveWindow:
            std::snprintf(b, sizeof b, "MoveWindow 0x%04llX (%d, %d, %d, %d)", static_cast<unsigned long long>(e.window),
                          e.rect ? e.rect->left : 0, e.rect ? e.rect->top : 0, e.rect ? e.rect->right : 0,
                          e.rect ? e.rect->bottom : 0);
            return b;
        case Kind::Enable:
            std::snprintf(b, sizeof b, "Enable 0x%04llX %d", static_cast<unsigned long long>(e.window), e.value);
            return b;
        case Kind::SetProp:
            std::snprintf(b, sizeof b, "SetProp 0x%04llX %s=%d", static_cast<unsigned long long>(e.window),
                          e.text.c_str(), e.value);
            return b;
        case Kind::CreateFont: std::snprintf(b, sizeof b, "CreateFont %d", e.value); return b;
        case Kind::DeleteFont: return "DeleteFont";
        case Kind::HideCaret: return "HideCaret";
        case Kind::Gdi: return "Gdi " + e.text;
        case Kind::ControlProc:
            std::snprintf(b, sizeof b, "ControlProc 0x%04llX %s", static_cast<unsigned long long>(e.window),
                          MessageName(e.message).c_str());
            return b;
        case Kind::SetWindowProc:
        case Kind::Invalidate:
            std::snprintf(b, sizeof b, "%s 0x%04llX", KindName(e.kind), static_cast<unsigned long long>(e.window));
            return b;
        case Kind::WayOut: return e.value ? "WayOut taken" : "WayOut (input not locked)";
        case Kind::PostAhead: return e.value ? "PostAhead" : "PostAhead off (full wait)";
    }
    return "?";
}

}  // namespace sim

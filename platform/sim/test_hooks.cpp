// The simulated desktop's controls for tests (simdesk.h): setting up its
// windows, programs, input and dialogs, acting as the viewer in a dialog, and
// reading what the player left behind.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

namespace {

// Sends WM_COMMAND to the dialog's procedure, as a control notifies its parent.
void Notify(Hwnd dialog, int id, unsigned code, Hwnd control) {
    const sim::WindowInfo* info = Info(dialog);
    if (!info || !info->dialogProc) return;
    ++D().dispatched;
    info->dialogProc(dialog, WM_COMMAND, static_cast<WParam>((code << 16) | static_cast<unsigned>(id)),
                     static_cast<LParam>(control));
}

}  // namespace

namespace sim {

void SetReaction(Reaction reaction) { D().reaction = std::move(reaction); }
void SetDispatchHook(DispatchHook hook) { D().dispatchHook = std::move(hook); }
const std::vector<WindowInfo>& CreatedWindows() { return D().created; }
void ResetDesk() {
    D() = Desk{};
    SetRecordedInput({});
}
void SetPlayerInstance(SysInstance instance) { D().instance = instance; }
void SetCapture(Hwnd window, bool menuMode) {
    D().capture = window;
    D().captureMenuMode = menuMode;
}
std::uint64_t Now() { return D().now; }
bool FinePacing() { return D().finePacing; }
void Advance(std::uint64_t ms) { LetOthersRun(D().now + ms); }
void SetGuards(std::uint64_t maxVirtualMs, std::uint64_t maxDispatched) {
    D().maxVirtualMs = maxVirtualMs;
    D().maxDispatched = maxDispatched;
}
std::uint64_t DispatchedCount() { return D().dispatched; }
const std::vector<std::string>& PropsLeftAtDestruction() { return D().propsLeft; }
Hwnd AddWindow(const WindowSpec& wanted) {
    WindowInfo info;
    info.title = wanted.title;
    info.className = wanted.className;
    info.module = wanted.module;
    info.parent = wanted.parent;
    info.rect = wanted.rect;
    info.client = wanted.client.value_or(wanted.rect);
    info.visible = wanted.visible;
    info.style = wanted.style;
    info.enabled = wanted.enabled;
    info.thread = wanted.thread;
    info.hitParts = wanted.hitParts;
    info.id = wanted.id;
    return NewWindow(info);
}
void RemoveWindow(Hwnd window) {
    if (Exists(window)) DestroyTree(window, false);
}
const WindowInfo* Window(Hwnd window) {
    auto it = D().windows.find(window);
    return it == D().windows.end() ? nullptr : &it->second;
}
bool Exists(Hwnd window) { return SysIsWindow(window); }
std::vector<Hwnd> OwnWindows() {
    std::vector<Hwnd> out;
    for (auto& [handle, info] : D().windows)
        if (info.own) out.push_back(handle);
    return out;
}
void SetActive(Hwnd window) { D().active = window; }
void SetHung(Hwnd window, bool hung) {
    auto it = D().windows.find(window);
    if (it != D().windows.end()) it->second.hung = hung;
}
void PressWayOutAt(std::uint64_t ms) { D().wayOutAt = ms; }
void SetFocus(Hwnd window) {
    D().focus = window;
    if (window) D().active = TopLevel(window);
}
Hwnd Active() { return D().active; }
Hwnd Focus() { return D().focus; }
void SetPlayerModule(const std::string& module) { D().playerModule = module; }
std::vector<ClassInfo> Classes() { return D().classes; }
int RegisterClassCalls() { return D().registerClassCalls; }
std::vector<TimerInfo> Timers() {
    std::vector<TimerInfo> out;
    for (const Timer& t : D().timers) out.push_back({t.window, t.id, t.interval, t.due, t.paced});
    return out;
}
std::optional<TimerInfo> FindTimer(Hwnd window, unsigned id) {
    for (const Timer& t : D().timers)
        if (t.window == window && t.id == id) return TimerInfo{t.window, t.id, t.interval, t.due, t.paced};
    return std::nullopt;
}
std::size_t QueuedMessages() { return D().queue.size(); }
bool QuitPosted() { return D().quitPosted; }
const std::vector<DefProcCall>& DefWindowProcCalls() { return D().defProcCalls; }
void SetDefWindowProcResult(LResult result) { D().defProcResult = result; }
int ValidatePaintCalls() { return D().validatePaintCalls; }
void FailRegisterClass(bool fail) { D().failRegisterClass = fail; }
void FailCreateWindow(bool fail) { D().failCreateWindow = fail; }
void FailSetTimer(bool fail) { D().failSetTimer = fail; }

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

Hwnd AddControl(const ControlSpec& wanted) {
    WindowInfo info;
    info.own = true;
    info.parent = wanted.parent;
    info.className = wanted.className;
    info.module = D().playerModule;
    info.style = wanted.style;
    info.id = wanted.id;
    info.text = wanted.text;
    info.visible = (wanted.style & WS_VISIBLE) != 0;
    info.proc = ControlProc;
    SysRect r = wanted.rect;
    if (const WindowInfo* parent = Info(wanted.parent))
        r = {r.left + parent->client.left, r.top + parent->client.top, r.right + parent->client.left,
             r.bottom + parent->client.top};
    info.rect = r;
    const int f = (!wanted.parent && (wanted.style & WS_DLGFRAME)) ? kDialogFrame : 0;
    info.client = {r.left + f, r.top + f, r.right - f, r.bottom - f};
    return NewWindow(info);
}
void MakeDialogWindow(Hwnd window, SysDlgProc proc) {
    if (WindowInfo* info = Info(window)) info->dialogProc = proc;
}
void SetViewer(Viewer viewer) { D().viewer = std::move(viewer); }
Hwnd OpenDialog() { return D().dialogs.empty() ? 0 : D().dialogs.back().window; }
Hwnd Control(Hwnd dialog, int id) { return FindControl(dialog, id); }
const WindowInfo* ControlInfo(Hwnd dialog, int id) { return Info(FindControl(dialog, id)); }
void FailDialogs(bool fail) { D().failDialogs = fail; }
bool Click(Hwnd dialog, int id) {
    const Hwnd control = FindControl(dialog, id);
    WindowInfo* info = Info(control);
    if (!SysIsWindowVisible(control) || !Usable(info) || !IsButton(*info)) return false;
    if (IsRadio(*info)) {
        // An automatic radio button checks itself and clears the others of
        // its group (all the radio buttons of a panel form one group).
        for (auto& [handle, other] : D().windows)
            if (other.parent == dialog && IsRadio(other)) other.checked = handle == control;
    }
    D().focus = control;
    Notify(dialog, id, BN_CLICKED, control);
    return true;
}
bool TypeInto(Hwnd dialog, int id, const std::string& text) {
    const Hwnd control = FindControl(dialog, id);
    WindowInfo* info = Info(control);
    if (!SysIsWindowVisible(control) || !Usable(info) || !IsEdit(*info)) return false;
    D().focus = control;
    info->text = text;
    return true;
}
bool PressKey(Hwnd dialog, unsigned virtualKey) {
    if (!Info(dialog)) return false;
    if (virtualKey == VK_ESCAPE) {
        Notify(dialog, IDCANCEL, BN_CLICKED, FindControl(dialog, IDCANCEL));
        return true;
    }
    if (virtualKey != VK_RETURN) return false;
    // The default push button, if it can be pressed; IDOK otherwise.
    for (auto& [handle, info] : D().windows) {
        if (info.parent == dialog && IsButton(info) && (info.style & 0x0F) == BS_DEFPUSHBUTTON && info.enabled) {
            Notify(dialog, info.id, BN_CLICKED, handle);
            return true;
        }
    }
    Notify(dialog, IDOK, BN_CLICKED, FindControl(dialog, IDOK));
    return true;
}
std::optional<SysLogFont> Font(SysFont font) {
    auto it = D().fonts.find(font);
    if (it == D().fonts.end()) return std::nullopt;
    return it->second;
}
int LiveFontsCreated() { return static_cast<int>(D().fontCreatedByPlayer.size()); }
int BadFontDeletes() { return D().badFontDeletes; }
void FailCreateFont(bool fail) { D().failCreateFont = fail; }
void SetLogPixelsY(int dpi) { D().logPixelsY = dpi; }

const Canvas* WindowCanvas(Hwnd window) {
    auto it = D().canvases.find(window);
    return it == D().canvases.end() ? nullptr : &it->second;
}

TextLook LastTextLook(Hwnd control) {
    auto it = D().textLooks.find(control);
    return it == D().textLooks.end() ? TextLook{} : it->second;
}

std::optional<GdiInfo> Gdi(SysGdiObject object) {
    auto it = D().gdi.find(object);
    if (it == D().gdi.end()) return std::nullopt;
    return it->second;
}

int LiveGdiObjects() {
    int n = 0;
    for (const auto& [handle, info] : D().gdi)
        if (!info.stock) ++n;
    return n;
}

int BadGdiDeletes() { return D().badGdiDeletes; }
void SetVersion(std::uint32_t version) { D().version = version; }

LResult DialogMsgResult(Hwnd dialog) {
    auto it = D().msgResults.find(dialog);
    return it == D().msgResults.end() ? 0 : it->second;
}

}  // namespace sim

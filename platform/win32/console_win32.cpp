// Typing into a console window: its host takes no posted characters, so the
// keys and characters go into the console's input as the records a keyboard
// makes, written while the player is attached to a program of that console.
//
// The host turns the key presses of its window into input records itself,
// through the keyboard layout: a character no key of the layout types never
// arrives that way (nor from a VK_PACKET press).  The player is a program
// without a console of its own, so it attaches to the console of one of the
// window's programs for the moment of the write, and frees it after.  Where
// no program of the window's console can be attached to, the press of the
// key that types the character is posted to the window instead, with the
// modifiers that key needs held meanwhile.
#include "platform/win32/win32_internal.h"

#include <tlhelp32.h>

#include <cstring>

namespace {

// How long a press with modifiers held waits for the console to take it.
constexpr UINT kConsoleWaitMs = 500;

// The console last written to and the program of it attached to then.
HWND g_console = nullptr;
DWORD g_client = 0;

// A Ctrl+C or Ctrl+Break typed into the console is told to every program
// attached to it at that moment: the player is one of them for the write,
// and keeps running.
BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

bool AttachedTo(DWORD process, HWND window) {
    if (!AttachConsole(process)) return false;
    if (GetConsoleWindow() == window) return true;
    FreeConsole();
    return false;
}

// Attaches to a program whose console the window shows: the one found last
// time, else the program that started the window's host (a console program
// starts its own), else any program of that console.
bool AttachToConsoleOf(HWND window) {
    if (g_console == window && AttachedTo(g_client, window)) return true;
    g_console = nullptr;
    DWORD host = 0;
    GetWindowThreadProcessId(window, &host);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD starter = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !starter; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == host) starter = entry.th32ParentProcessID;
    DWORD found = starter && AttachedTo(starter, window) ? starter : 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        const DWORD process = entry.th32ProcessID;
        if (process != self && process != host && process != starter && process && AttachedTo(process, window))
            found = process;
    }
    CloseHandle(snapshot);
    if (!found) return false;
    g_console = window;
    g_client = found;
    return true;
}

// Writes the records into the input of the window's console; false when no
// program of that console could be attached to or the write failed.
bool WriteConsoleRecords(HWND window, const INPUT_RECORD* records, DWORD count) {
    static bool handlerSet = false;
    if (!handlerSet) handlerSet = SetConsoleCtrlHandler(KeepRunning, TRUE);
    const bool own = GetConsoleWindow() != nullptr;  // started from a console: that one stays
    if (own ? GetConsoleWindow() != window : !AttachToConsoleOf(window)) return false;
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    const bool ok = input != INVALID_HANDLE_VALUE && WriteConsoleInputW(input, records, count, &written) && written == count;
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!own) FreeConsole();
    return ok;
}

DWORD ControlKeyState(const BYTE state[256]) {
    DWORD flags = 0;
    if (state[VK_SHIFT] & 0x80) flags |= SHIFT_PRESSED;
    if (state[VK_LCONTROL] & 0x80) flags |= LEFT_CTRL_PRESSED;
    if (state[VK_RCONTROL] & 0x80) flags |= RIGHT_CTRL_PRESSED;
    if ((state[VK_CONTROL] & 0x80) && !(flags & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED))) flags |= LEFT_CTRL_PRESSED;
    if (state[VK_LMENU] & 0x80) flags |= LEFT_ALT_PRESSED;
    if (state[VK_RMENU] & 0x80) flags |= RIGHT_ALT_PRESSED;
    if ((state[VK_MENU] & 0x80) && !(flags & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED))) flags |= LEFT_ALT_PRESSED;
    if (state[VK_CAPITAL] & 0x01) flags |= CAPSLOCK_ON;
    if (state[VK_NUMLOCK] & 0x01) flags |= NUMLOCK_ON;
    if (state[VK_SCROLL] & 0x01) flags |= SCROLLLOCK_ON;
    return flags;
}

INPUT_RECORD KeyRecord(bool down, WORD key, WORD scan, wchar_t character, DWORD controls) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = key;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = controls;
    return record;
}

// The press of the key that types the character, posted to the window with
// the modifiers it needs held; false when no key of the layout types it.
bool PostCharAsKeyPress(HWND window, wchar_t character) {
    const SHORT key = VkKeyScanW(character);
    if (key == -1) return false;
    const UINT code = LOBYTE(key), scan = MapVirtualKeyW(code, 0 /* MAPVK_VK_TO_VSC */);
    static constexpr struct {
        BYTE bit, key;
    } kModifiers[] = {{1, VK_SHIFT}, {2, VK_CONTROL}, {4, VK_MENU}};
    std::uint8_t before[256], held[256];
    SysGetKeyboardState(before);
    std::memcpy(held, before, sizeof held);
    for (const auto& m : kModifiers) {
        if (HIBYTE(key) & m.bit) held[m.key] |= 0x80;
        else held[m.key] &= 0x7F;  // a character typed needs no modifier the key does not
    }
    const bool changed = std::memcmp(before, held, sizeof held) != 0;
    if (changed) SysSetKeyboardState(held);
    const LPARAM lParam = 1 | static_cast<LPARAM>(scan & 0xFF) << 16 | 0x02000000;
    const bool posted = PostMessageW(window, WM_KEYDOWN, code, lParam) &&
                        PostMessageW(window, WM_KEYUP, code, lParam | static_cast<LPARAM>(0xC0000000u));
    if (changed) {
        DWORD_PTR result;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kConsoleWaitMs, &result);
        SysSetKeyboardState(before);
    }
    if (posted) NotePost(window);
    return posted;
}

}  // namespace

bool IsConsoleWindow(HWND window) {
    wchar_t name[32];
    if (!GetClassNameW(window, name, 32)) return false;
    return wcscmp(name, L"WineConsoleClass") == 0 || wcscmp(name, L"ConsoleWindowClass") == 0;
}

bool TypeIntoConsole(HWND window, std::uint32_t character) {
    wchar_t units[2];
    int count = 1;
    if (character > 0xFFFF) {
        const std::uint32_t v = character - 0x10000;
        units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(character);
    }
    // A key of the layout that types the character is named with the
    // modifiers it takes; any other arrives as injected characters do.
    INPUT_RECORD records[4];
    for (int i = 0; i < count; ++i) {
        const SHORT key = count == 1 ? VkKeyScanW(units[i]) : -1;
        WORD code = VK_PACKET, scan = 0;
        DWORD controls = 0;
        if (key != -1) {
            code = LOBYTE(key);
            scan = static_cast<WORD>(MapVirtualKeyW(code, 0 /* MAPVK_VK_TO_VSC */));
            if (HIBYTE(key) & 1) controls |= SHIFT_PRESSED;
            if (HIBYTE(key) & 2) controls |= LEFT_CTRL_PRESSED;
            if (HIBYTE(key) & 4) controls |= LEFT_ALT_PRESSED;
        }
        records[2 * i] = KeyRecord(true, code, scan, units[i], controls);
        records[2 * i + 1] = KeyRecord(false, code, scan, units[i], controls);
    }
    if (WriteConsoleRecords(window, records, static_cast<DWORD>(2 * count))) return true;
    return count == 1 && PostCharAsKeyPress(window, units[0]);
}

bool PressInConsole(HWND window, UINT message, WPARAM key, LPARAM lParam) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (!down && message != WM_KEYUP && message != WM_SYSKEYUP) return false;
    BYTE state[256];
    SysGetKeyboardState(state);
    const WORD code = static_cast<WORD>(key & 0xFF);
    const WORD scan = static_cast<WORD>((lParam >> 16) & 0xFF);
    DWORD controls = ControlKeyState(state);
    if (lParam & 0x01000000) controls |= ENHANCED_KEY;
    // What the key types with the modifiers held, as the host's own
    // translation finds it: a carriage return for Enter, 3 for Ctrl+C.
    wchar_t typed[4] = {};
    if (down && ToUnicode(code, scan, state, typed, 4, 0) != 1) typed[0] = 0;
    INPUT_RECORD record = KeyRecord(down, code, scan, typed[0], controls);
    record.Event.KeyEvent.wRepeatCount = static_cast<WORD>(lParam & 0xFFFF ? lParam & 0xFFFF : 1);
    return WriteConsoleRecords(window, &record, 1);
}

// Typing into a console window: its host reads key presses (the key's code
// and scan code, translated with its thread's key state), not posted
// characters, so a character goes to it as the press of the key that types
// it, with the modifiers that key needs held meanwhile.
#include "platform/win32/win32_internal.h"

#include <cstring>

namespace {

// How long a press with modifiers held waits for the console to take it.
constexpr UINT kConsoleWaitMs = 500;

}  // namespace

bool IsConsoleWindow(HWND window) {
    wchar_t name[32];
    if (!GetClassNameW(window, name, 32)) return false;
    return wcscmp(name, L"WineConsoleClass") == 0 || wcscmp(name, L"ConsoleWindowClass") == 0;
}

bool PostCharToConsole(HWND window, wchar_t character) {
    const SHORT key = VkKeyScanW(character);
    if (key == -1) return false;  // no key of the layout types it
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

// The engine's text at the edge of the system: UTF-8 or the code page, to and from wide.
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"
#include "platform/win32/wide.h"

// The engine's text is UTF-8 or the system's 8-bit code page, as
// SysSetTextEncoding said; the system gets and gives it wide.

namespace {

bool g_utf8Text = true;

}  // namespace

std::wstring WideText(const char* text) {
    if (!text) return {};
    if (g_utf8Text) {
        // A wrong byte is one U+FFFD in its place: the rest of the text stays.
        std::wstring wide;
        ForEachUtf8Character(text, [&wide](std::uint32_t c) {
            if (c >= 0x10000) {
                wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
                wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                wide += static_cast<wchar_t>(c);
            }
        });
        return wide;
    }
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::string EngineText(const wchar_t* text) {
    if (!text) return {};
    if (g_utf8Text) return Utf8FromWide(text);
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), n, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(n - 1));
    return narrow;
}

// Copies at most size-1 bytes and a NUL, never cutting a UTF-8 character.
int CopyText(const std::string& text, char* buffer, int size) {
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    if (g_utf8Text && n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

UINT TextCodePage() { return g_utf8Text ? CP_UTF8 : CP_ACP; }

void SysSetTextEncoding(bool utf8) { g_utf8Text = utf8; }

// The engine's text at the edge of the simulated desktop: the desktop holds
// UTF-8, the engine gives and takes UTF-8 or the 8-bit code page.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/sim/state.h"
#include "platform/utf8.h"

namespace sim::detail {

namespace {

// Windows-1252's characters 0x80-0x9F; the rest of its upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

std::string FromEngine(const char* text) {
    if (!text) return {};
    if (D().utf8Text) {
        // As the wide calls get it: a wrong byte is one U+FFFD in its place.
        std::string out;
        ForEachUtf8Character(text, [&out](std::uint32_t c) { AppendUtf8(out, c); });
        return out;
    }
    return Utf8FromCp1252(text);
}

int ToEngine(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string out;
    if (D().utf8Text) {
        out = text;
    } else {
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
            for (int k = 1; k < length && i + k < text.size(); ++k) c = c << 6 | (text[i + k] & 0x3F);
            i += static_cast<std::size_t>(length);
            char byte = '?';
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) byte = static_cast<char>(c);
            for (int k = 0; k < 32; ++k)
                if (c >= 0x80 && kCp1252High[k] == c) byte = static_cast<char>(0x80 + k);
            out += byte;
        }
    }
    std::size_t n = std::min<std::size_t>(out.size(), static_cast<std::size_t>(size - 1));
    if (D().utf8Text && n < out.size())
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    out.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace sim::detail

namespace sim {

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8FromCp1252(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? detail::kCp1252High[c - 0x80] : c);
    }
    return out;
}

}  // namespace sim

using namespace sim::detail;

void SysSetTextEncoding(bool utf8) { D().utf8Text = utf8; }

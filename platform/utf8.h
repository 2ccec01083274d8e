// UTF-8 as every part of the player reads it: the well-formed sequences,
// and in place of each byte that begins none, U+FFFD.
#pragma once

#include <cstdint>

// The length of the well-formed UTF-8 sequence at text (no overlong forms,
// surrogates or values beyond 0x10FFFF) and its value in *character; 0 when
// there is none (a NUL ends the text and no sequence holds it).
inline int DecodeUtf8Sequence(const unsigned char* text, std::uint32_t* character) {
    const unsigned char lead = text[0];
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (length <= 1) {
        *character = lead;
        return length;
    }
    std::uint32_t value = lead & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (text[i] & 0x3Fu);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *character = value;
    return length;
}

// Calls each(character) for every character of the NUL-terminated text, in
// order: a byte that begins no well-formed sequence is one U+FFFD, so no
// text loses more than its own wrong bytes.
template <class Each>
void ForEachUtf8Character(const char* text, Each each) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        std::uint32_t character = 0xFFFD;
        const int length = DecodeUtf8Sequence(p, &character);
        if (length == 0) character = 0xFFFD;
        each(character);
        p += length > 0 ? length : 1;
    }
}

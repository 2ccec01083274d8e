// The dialog templates compiled into korvel.exe against the rows the
// simulated desktop reads (resources/panels.dlg): both come from one
// source, and this reads the compiled resources back out of the program
// file to show that the resource compiler saw the same panels: every
// control with its id, class, text, style bits and rectangle, in order,
// and each panel's style, place, size and font.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/simdesk.h"

namespace {

struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    // A UTF-16 string (ASCII here) or an ordinal (0xFFFF and a number, "#n").
    std::string stringOrOrdinal(std::size_t& at) const {
        if (u16(at) == 0xFFFF) {
            const std::string ordinal = "#" + std::to_string(u16(at + 2));
            at += 4;
            return ordinal;
        }
        std::string text;
        for (; u16(at) != 0; at += 2) text += static_cast<char>(u16(at));
        at += 2;
        return text;
    }
};

struct CompiledControl {
    std::uint32_t style;
    int x, y, width, height, id;
    std::string className, text;
};

struct CompiledDialog {
    std::uint32_t style;
    int x, y, width, height, points;
    std::string font;
    std::vector<CompiledControl> controls;
};

// The RT_DIALOG resources of a 64-bit PE file, by name.
std::map<std::string, CompiledDialog> ReadDialogs(const std::vector<std::uint8_t>& file) {
    const Reader r{file};
    const std::size_t pe = r.u32(0x3C);
    const int sections = r.u16(pe + 6);
    const std::size_t optional = pe + 24;
    const std::uint32_t resourceRva = r.u32(optional + 112 + 2 * 8);
    const std::size_t table = optional + r.u16(pe + 20);
    std::size_t base = 0;
    std::uint32_t baseRva = 0;
    for (int i = 0; i < sections; ++i) {
        const std::size_t s = table + 40u * static_cast<unsigned>(i);
        const std::uint32_t rva = r.u32(s + 12), size = r.u32(s + 8);
        if (resourceRva >= rva && resourceRva < rva + size) {
            baseRva = rva;
            base = r.u32(s + 20);
        }
    }
    auto offsetOf = [&](std::uint32_t rva) { return base + (rva - baseRva); };
    const std::size_t root = offsetOf(resourceRva);
    auto entries = [&](std::size_t dir) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        const int count = r.u16(dir + 12) + r.u16(dir + 14);
        for (int i = 0; i < count; ++i) out.emplace_back(r.u32(dir + 16 + 8u * i), r.u32(dir + 20 + 8u * i));
        return out;
    };
    std::map<std::string, CompiledDialog> dialogs;
    for (auto [type, typeDir] : entries(root)) {
        if (type != 5) continue;  // RT_DIALOG
        for (auto [name, nameDir] : entries(root + (typeDir & 0x7FFFFFFF))) {
            std::string dialogName;
            const std::size_t str = root + (name & 0x7FFFFFFF);
            for (int i = 0; i < r.u16(str); ++i) dialogName += static_cast<char>(r.u16(str + 2 + 2u * i));
            const auto languages = entries(root + (nameDir & 0x7FFFFFFF));
            std::size_t at = offsetOf(r.u32(root + languages.at(0).second));
            CompiledDialog d{};
            d.style = r.u32(at);
            const int count = r.u16(at + 8);
            d.x = r.s16(at + 10), d.y = r.s16(at + 12), d.width = r.s16(at + 14), d.height = r.s16(at + 16);
            at += 18;
            r.stringOrOrdinal(at);  // menu
            r.stringOrOrdinal(at);  // class
            r.stringOrOrdinal(at);  // caption
            d.points = r.u16(at);
            at += 2;
            d.font = r.stringOrOrdinal(at);
            for (int i = 0; i < count; ++i) {
                at = (at + 3) & ~std::size_t{3};
                CompiledControl c{};
                c.style = r.u32(at);
                c.x = r.s16(at + 8), c.y = r.s16(at + 10), c.width = r.s16(at + 12), c.height = r.s16(at + 14);
                c.id = r.u16(at + 16);
                at += 18;
                c.className = r.stringOrOrdinal(at);
                c.text = r.stringOrOrdinal(at);
                at += 2 + r.u16(at);  // creation data
                d.controls.push_back(c);
            }
            dialogs[dialogName] = d;
        }
    }
    return dialogs;
}

// A predefined class is stored as its ordinal or as its name in any case.
bool SameClass(const std::string& compiled, const std::string& name) {
    const std::map<std::string, std::string> ordinals = {{"button", "#128"}, {"edit", "#129"}, {"static", "#130"}};
    std::string lower;
    for (char c : compiled) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string wanted;
    for (char c : name) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == wanted || (ordinals.count(wanted) && compiled == ordinals.at(wanted));
}

TEST(Templates, CompiledIntoThePlayerAsTheSimulatedDesktopReadsThem) {
    const char* dir = std::getenv("KORVEL_WINDOWS_DIR");
    const std::string exe = std::string(dir ? dir : "build/windows") + "/korvel.exe";
    std::ifstream in(exe, std::ios::binary);
    if (!in) GTEST_SKIP() << "skipped: no " << exe << " (a build this one did not make: tools/build-windows)";
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const auto compiled = ReadDialogs(file);

    ASSERT_EQ(compiled.size(), sim::DialogTemplates().size());
    for (const sim::DialogTemplate& t : sim::DialogTemplates()) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(compiled.count(t.name));
        const CompiledDialog& d = compiled.at(t.name);
        EXPECT_EQ(d.style, t.style);
        EXPECT_EQ(d.x, t.x);
        EXPECT_EQ(d.y, t.y);
        EXPECT_EQ(d.width, t.width);
        EXPECT_EQ(d.height, t.height);
        EXPECT_EQ(d.points, 8);
        EXPECT_EQ(d.font, "Helv");
        ASSERT_EQ(d.controls.size(), t.controls.size());
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const sim::ControlTemplate& want = t.controls[i];
            const CompiledControl& got = d.controls[i];
            SCOPED_TRACE(want.id);
            EXPECT_EQ(got.id, want.id);
            EXPECT_TRUE(SameClass(got.className, want.className)) << got.className;
            EXPECT_EQ(got.text, want.iconId ? "#" + std::to_string(want.iconId) : std::string(want.text));
            EXPECT_EQ(got.style, want.style) << std::hex << got.style << " " << want.style;
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
        }
    }
}

}  // namespace

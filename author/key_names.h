// The keys' names in one table: what the dry run calls each key ("Page Up") and what a video's caption calls it ("PgUp").
//
// tools/korvel_tools/captions.py reads the same rows (through
// engine_tables.py), so each row is written as {0xCODE, "told", "caption"}
// on a line of its own, nullptr where a tool has no name of its own for the
// key.  Digits and letters are named by their character in both; any other
// key by its code ("key 0xBA" in the dry run, "key 186" in a caption).
#pragma once

struct KeyNameRow {
    unsigned code;        // the virtual-key code
    const char* told;     // in the dry run's narration
    const char* caption;  // in a recording's captions
};

inline constexpr KeyNameRow KeyNames[] = {
    {0x00, "key code 0 (no key)", nullptr},
    {0x01, "left button key", nullptr},
    {0x02, "right button key", nullptr},
    {0x04, "middle button key", nullptr},
    {0x08, "Backspace", "Backspace"},
    {0x09, "Tab", "Tab"},
    {0x0D, "Enter", "Enter"},
    {0x10, "Shift", nullptr},
    {0x11, "Control", nullptr},
    {0x12, "Alt", nullptr},
    {0x1B, "Escape", "Esc"},
    {0x20, "Space", nullptr},
    {0x21, "Page Up", "PgUp"},
    {0x22, "Page Down", "PgDn"},
    {0x23, "End", "End"},
    {0x24, "Home", "Home"},
    {0x25, "Left", "Left"},
    {0x26, "Up", "Up"},
    {0x27, "Right", "Right"},
    {0x28, "Down", "Down"},
    {0x2D, "Insert", "Ins"},
    {0x2E, "Delete", "Del"},
    {0x6A, nullptr, "*"},
    {0x6B, nullptr, "+"},
    {0x6D, nullptr, "-"},
    {0x70, "F1", "F1"},
    {0x71, "F2", "F2"},
    {0x72, "F3", "F3"},
    {0x73, "F4", "F4"},
    {0x74, "F5", "F5"},
    {0x75, "F6", "F6"},
    {0x76, "F7", "F7"},
    {0x77, "F8", "F8"},
    {0x78, "F9", "F9"},
    {0x79, "F10", "F10"},
    {0x7A, nullptr, "F11"},
    {0x7B, nullptr, "F12"},
    {0xBA, nullptr, ";"},
    {0xBB, nullptr, "="},
    {0xBC, nullptr, ","},
    {0xBD, nullptr, "-"},
    {0xBE, nullptr, "."},
    {0xBF, nullptr, "/"},
    {0xC0, nullptr, "`"},
    {0xDB, nullptr, "["},
    {0xDC, nullptr, "\\"},
    {0xDD, nullptr, "]"},
    {0xDE, nullptr, "'"},
};

// The row of `code`; nullptr when the table has none.
constexpr const KeyNameRow* FindKeyName(unsigned code) {
    for (const KeyNameRow& row : KeyNames)
        if (row.code == code) return &row;
    return nullptr;
}

// GDI of the simulated desktop, as far as the panels and the look need it:
// display contexts with a font, a pen and colours, fonts, brushes, pens and
// bitmaps that it tracks, lines drawn into a pixel canvas per window, and the
// log of every drawing call.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sim/state.h"
#include "platform/winconst.h"

using namespace sim::detail;

namespace {

// The platform's default palette.
constexpr SysColor kDefaultPalette[20] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
    0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};
constexpr SysColor kBlack = 0x000000;
// Fixed numbers, unlike the handles Add counts up from nextGdi, so the stock entries can be
// recognised before anything else is known about them.
constexpr SysGdiObject kStockWhite = 0xA000, kStockLightGrey = 0xA001, kStockBlackPen = 0xA002;
// This font has no entry in D().fonts, which is why the font functions below test for it
// separately.
constexpr SysFont kSystemFont = 0x10;  // selected in a new display context
constexpr int kSystemFontHeight = 16;

// The attribute lets the compiler check the arguments from the third on against the format in the
// second.
void Log(SysDc dc, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Records one drawing call as a Gdi event under the window of its DC. Calls that involve no DC
// pass 0, and a handle that is not in dcs gives window 0. Text beyond 159 characters is cut.
void Log(SysDc dc, const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sim::Event e;
    e.kind = sim::Kind::Gdi;
    // Uses find, since indexing the map would create a DC for an unknown handle.
    auto it = D().dcs.find(dc);
    e.window = it == D().dcs.end() ? 0 : it->second.window;
    e.text = text;
    Record(e);
}

const char* TypeName(sim::GdiInfo::Type type) {
    switch (type) {
        case sim::GdiInfo::Type::Brush: return "brush";
        case sim::GdiInfo::Type::Pen: return "pen";
        case sim::GdiInfo::Type::Bitmap: return "bitmap";
    }
    return "?";
}

// Takes over the description and files it under the next handle. The counter only goes up here, so
// a deleted object's number is not handed out again.
SysGdiObject Add(sim::GdiInfo info) {
    const SysGdiObject handle = D().nextGdi++;
    D().gdi[handle] = std::move(info);
    return handle;
}

// Creates the three stock objects on first use. They are added together, so finding the white
// brush proves the others were made too. The stock flag is what makes SysDeleteObject refuse them.
void EnsureStock() {
    Desk& d = D();
    if (d.gdi.count(kStockWhite)) return;
    d.gdi[kStockWhite] = {.type = sim::GdiInfo::Type::Brush, .color = 0xFFFFFF, .stock = true};
    d.gdi[kStockLightGrey] = {.type = sim::GdiInfo::Type::Brush, .color = 0xC0C0C0, .stock = true};
    d.gdi[kStockBlackPen] = {.type = sim::GdiInfo::Type::Pen, .color = 0x000000, .stock = true};
}

// The window's canvas, of its window rectangle's size (a new size starts it afresh).
sim::Canvas& CanvasOf(Hwnd window) {
    sim::Canvas& c = D().canvases[window];
    auto it = D().windows.find(window);
    // A window that is no longer known counts as 0 by 0, so its canvas is emptied and Plot drops
    // whatever is drawn to it.
    int w = 0, h = 0;
    if (it != D().windows.end()) {
        // An inverted rectangle gives 0; a negative size would turn into a huge one in the
        // conversion to size_t below.
        w = std::max(0, it->second.rect.right - it->second.rect.left);
        h = std::max(0, it->second.rect.bottom - it->second.rect.top);
    }
    if (c.width != w || c.height != h) {
        c.width = w;
        c.height = h;
        // Earlier drawing is discarded, not scaled or moved, so after a resize the pixels read
        // kUnpainted until something draws again.
        c.pixels.assign(static_cast<std::size_t>(w) * h, sim::kUnpainted);
    }
    return c;
}

// The DC's origin in its window's coordinates.
SysPoint Origin(const Dc& dc) {
    if (dc.wholeWindow) return {0, 0};
    auto it = D().windows.find(dc.window);
    if (it == D().windows.end()) return {0, 0};
    // With the window's left edge at 100 and its client area starting at 104, x in the DC is
    // shifted by 4 on the canvas.
    return {it->second.client.left - it->second.rect.left, it->second.client.top - it->second.rect.top};
}

void Plot(sim::Canvas& c, int x, int y, SysColor color) {
    // All drawing is clipped here, so callers may pass points outside the canvas. Pixels lie row
    // by row: in a canvas 10 wide, (3, 2) is index 23.
    if (x >= 0 && y >= 0 && x < c.width && y < c.height) c.pixels[y * c.width + x] = color;
}

}  // namespace

namespace sim::detail {

// Paints an area of the client rectangle's size with a solid or pattern brush. An unknown DC,
// brush or window leaves the canvas untouched, and nothing is logged.
void FillClient(SysDc dcHandle, SysGdiObject brush) {
    auto dcIt = D().dcs.find(dcHandle);
    auto brushIt = D().gdi.find(brush);
    if (dcIt == D().dcs.end() || brushIt == D().gdi.end()) return;
    const Dc& dc = dcIt->second;
    auto win = D().windows.find(dc.window);
    if (win == D().windows.end()) return;
    sim::Canvas& c = CanvasOf(dc.window);
    const SysPoint o = Origin(dc);
    const int w = win->second.client.right - win->second.client.left;
    const int h = win->second.client.bottom - win->second.client.top;
    const sim::GdiInfo& b = brushIt->second;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A pattern repeats from the DC's origin.
            const SysColor color = b.pattern ? b.pixels[(y % b.height) * b.width + (x % b.width)]
                                             : sim::ResolveColor(b.color);
            Plot(c, o.x + x, o.y + y, color);
        }
}

// Draws a frame one pixel wide along the edge of the whole window, in canvas coordinates and so
// without Origin. The colour is stored as given, not passed through ResolveColor.
void DrawBorder(Hwnd window, SysColor color) {
    sim::Canvas& c = CanvasOf(window);
    for (int x = 0; x < c.width; ++x) {
        Plot(c, x, 0, color);
        Plot(c, x, c.height - 1, color);
    }
    for (int y = 0; y < c.height; ++y) {
        Plot(c, 0, y, color);
        Plot(c, c.width - 1, y, color);
    }
}

}  // namespace sim::detail

// ---- GDI objects and drawing ---------------------------------------------------------

SysDc SysGetWindowDC(Hwnd window) {
    const SysDc dc = SysGetDC(window);
    // Origin reads this flag and then leaves coordinates relative to the window's corner instead
    // of the client area's.
    D().dcs[dc].wholeWindow = true;
    return dc;
}

// Unpacks a one-bit bitmap into one SysColor per pixel, top row first, which is the layout
// FillClient expects of a pattern. The header must be followed directly by its two four-byte
// colour entries.
SysGdiObject SysCreateDIBitmap(SysDc dc, const void* info, const void* bits) {
    if (!info || !bits) return 0;
    const auto* header = static_cast<const std::uint8_t*>(info);
    // Assembles the number byte by byte, lowest first, so neither the alignment of info nor the
    // host's byte order matters. The top byte is widened to unsigned before its shift so that it
    // can't overflow a signed int.
    auto i32 = [header](int at) {
        return static_cast<std::int32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                         static_cast<std::uint32_t>(header[at + 3]) << 24);
    };
    const int headerSize = i32(0), width = i32(4), height = i32(8);
    const int planes = header[12] | header[13] << 8, bitCount = header[14] | header[15] << 8;
    // Logged before the checks, so a bitmap that is refused still shows up.
    Log(dc, "CreateDIBitmap %dx%d", width, height);
    // One bit per pixel, uncompressed: all the look asks for.
    if (headerSize != 40 || planes != 1 || bitCount != 1 || i32(16) != 0 || width <= 0 || height == 0) return 0;
    const int rows = std::abs(height);
    // Stored rows are padded to a multiple of four bytes: a width of 8 takes 4 bytes, a width of
    // 33 takes 8.
    const int stride = ((width + 31) / 32) * 4;
    sim::GdiInfo bitmap{.type = sim::GdiInfo::Type::Bitmap, .width = width, .height = rows};
    const std::uint8_t* table = header + headerSize;
    const auto* data = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < rows; ++y) {
        const int stored = height > 0 ? rows - 1 - y : y;  // a positive height: bottom row first
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1,
            // shifted right by 5.
            const int bit = (data[stored * stride + x / 8] >> (7 - x % 8)) & 1;
            const std::uint8_t* q = table + 4 * bit;  // blue, green, red, reserved
            // The table has blue first while SysColor keeps red in the low byte, so the order is
            // swapped: bytes 80 00 00 become 0x800000.
            bitmap.pixels.push_back(static_cast<SysColor>(q[2] | q[1] << 8 | q[0] << 16));
        }
    }
    return Add(std::move(bitmap));
}

SysGdiObject SysCreatePatternBrush(SysGdiObject bitmap) {
    auto it = D().gdi.find(bitmap);
    Log(0, "CreatePatternBrush");
    if (it == D().gdi.end() || it->second.type != sim::GdiInfo::Type::Bitmap) return 0;
    sim::GdiInfo brush = it->second;  // its own copy
    brush.type = sim::GdiInfo::Type::Brush;
    // Makes FillClient take its colours from the copied pixels instead of the color member.
    // Deleting the bitmap later does not affect the brush.
    brush.pattern = true;
    return Add(std::move(brush));
}

// The colour is stored as given; a palette index is resolved only when the brush paints.
SysGdiObject SysCreateSolidBrush(SysColor color) {
    const SysGdiObject brush = Add({.type = sim::GdiInfo::Type::Brush, .color = color});
    Log(0, "CreateSolidBrush %08X", color);
    return brush;
}

SysGdiObject SysCreatePen(int style, int width, SysColor color) {
    Log(0, "CreatePen %d %d %06X", style, width, color);
    if (style != PS_SOLID || width != 1) return 0;  // the one kind the simulation draws
    return Add({.type = sim::GdiInfo::Type::Pen, .color = color});
}

SysGdiObject SysGetStockObject(int index) {
    // The handles returned below must already have entries, or a later lookup in gdi would not
    // find them.
    EnsureStock();
    switch (index) {
        case WHITE_BRUSH: return kStockWhite;
        case LTGRAY_BRUSH: return kStockLightGrey;
        default: return 0;
    }
}

// Selects a font or a pen and returns the one it replaces, so the caller can put it back. Brushes,
// bitmaps and unknown handles fail with 0 and leave the DC as it was.
SysGdiObject SysSelectObject(SysDc dc, SysGdiObject object) {
    EnsureStock();
    auto dcIt = D().dcs.find(dc);
    // Fonts live in a map of their own and are passed on before gdi is searched. The 0x10 is
    // kSystemFont, which is not in that map.
    if (D().fonts.count(object) || object == 0x10) return SysSelectFont(dc, object);
    auto it = D().gdi.find(object);
    if (dcIt == D().dcs.end() || it == D().gdi.end() || it->second.type != sim::GdiInfo::Type::Pen) {
        Log(dc, "SelectObject %llX failed", static_cast<unsigned long long>(object));
        return 0;
    }
    Log(dc, "SelectObject pen %06X", it->second.color);
    const SysGdiObject previous = dcIt->second.pen;
    dcIt->second.pen = object;
    return previous ? previous : kStockBlackPen;  // a new DC has the black pen
}

bool SysDeleteObject(SysGdiObject object) {
    Desk& d = D();
    auto it = d.gdi.find(object);
    if (it == d.gdi.end() || it->second.stock) {
        Log(0, "DeleteObject %llX failed", static_cast<unsigned long long>(object));
        // Counts deletions of stock, unknown or already deleted objects, so such mistakes can be
        // seen in the desktop's state.
        ++d.badGdiDeletes;
        return false;
    }
    // The entry must be read for the log before it is erased.
    Log(0, "DeleteObject %s", TypeName(it->second.type));
    d.gdi.erase(it);
    return true;
}

bool SysMoveTo(SysDc dc, int x, int y) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return false;
    Log(dc, "MoveTo %d,%d", x, y);
    it->second.position = {x, y};
    return true;
}

// Draws from the DC's current position with its pen and moves the position to the end. An unknown
// DC returns false without a log entry.
bool SysLineTo(SysDc dc, int x, int y) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return false;
    Dc& d = it->second;
    Log(dc, "LineTo %d,%d", x, y);
    auto pen = D().gdi.find(d.pen);
    // A DC with no pen selected, or whose pen has since been deleted, draws in black.
    const SysColor color = pen == D().gdi.end() ? kBlack : sim::ResolveColor(pen->second.color);
    sim::Canvas& c = CanvasOf(d.window);
    const SysPoint o = Origin(d);
    // Bresenham from the current position, the end point left out.
    int x0 = d.position.x, y0 = d.position.y;
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // dx is positive and dy negative, so this one sum tracks the drift on both axes and the loop
    // serves all directions.
    int error = dx + dy;
    // Plotting comes before stepping, so a line from (0, 0) to (3, 0) sets x = 0, 1 and 2, and a
    // line of no length sets nothing.
    while (x0 != x || y0 != y) {
        Plot(c, o.x + x0, o.y + y0, color);
        // Both tests use the error from before either step, so a diagonal move is possible. From
        // (0, 0) to (2, 1) the error starts at 1 and the pixels are (0, 0) and (1, 1).
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
    // The next line starts here and plots the point this one left out, so joined lines have no
    // gap.
    d.position = {x, y};
    return true;
}

// Returns the colour it replaces. 0xFFFFFFFF reports an unknown DC.
SysColor SysSetTextColor(SysDc dc, SysColor color) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return 0xFFFFFFFF;
    Log(dc, "SetTextColor %08X", color);
    return std::exchange(it->second.text, color);
}

int SysSetBkMode(SysDc dc, int mode) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return 0;
    Log(dc, "SetBkMode %d", mode);
    return std::exchange(it->second.bkMode, mode);
}

SysColor SysSetBkColor(SysDc dc, SysColor color) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return 0xFFFFFFFF;
    Log(dc, "SetBkColor %08X", color);
    return std::exchange(it->second.background, color);
}

// ---- display contexts and fonts ----------------------------------------------------

SysDc SysGetDC(Hwnd window) {
    Desk& d = D();
    const SysDc dc = d.nextDc++;
    d.dcs[dc] = {window, kSystemFont};
    return dc;
}

void SysReleaseDC(Hwnd, SysDc dc) { D().dcs.erase(dc); }

int SysGetDeviceCaps(SysDc dc, int index) {
    if (!D().dcs.count(dc)) return 0;
    switch (index) {
        case HORZRES: return D().screenWidth;
        case VERTRES: return D().screenHeight;
        case LOGPIXELSY: return D().logPixelsY;
        default: return 0;
    }
}

SysFont SysSelectFont(SysDc dc, SysFont font) {
    auto it = D().dcs.find(dc);
    // A font that does not exist leaves the current selection in place.
    if (it == D().dcs.end() || (font != kSystemFont && !D().fonts.count(font))) return 0;
    const SysFont previous = it->second.selected;
    it->second.selected = font;
    return previous;
}

int SysGetTextHeight(SysDc dc) {
    auto it = D().dcs.find(dc);
    if (it == D().dcs.end()) return 0;
    return it->second.selected == kSystemFont ? kSystemFontHeight : sim::TextHeight(it->second.selected);
}

bool SysGetLogFont(SysFont font, SysLogFont* logFont) {
    auto it = D().fonts.find(font);
    if (it == D().fonts.end() || !logFont) return false;
    *logFont = it->second;
    return true;
}

SysFont SysCreateFontIndirect(const SysLogFont* logFont) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::CreateFont);
    e.value = logFont ? logFont->height : 0;
    // Recorded before the failure test, so a refused attempt is in the log too, with height 0 when
    // no description was given.
    Record(e);
    if (d.failCreateFont || !logFont) return 0;
    const SysFont font = d.nextFont++;
    d.fonts[font] = *logFont;
    if (d.fonts[font].faceName[0] == '\0') std::strcpy(d.fonts[font].faceName, "Helv");  // the mapper's choice
    d.fontCreatedByPlayer[font] = true;
    return font;
}

bool SysDeleteFont(SysFont font) {
    Desk& d = D();
    sim::Event e = Make(sim::Kind::DeleteFont);
    e.value = static_cast<int>(font);
    Record(e);
    if (!d.fonts.count(font)) {
        // Deleting a font twice, or the system font, ends up here because neither has an entry in
        // fonts.
        ++d.badFontDeletes;
        return false;
    }
    d.fonts.erase(font);
    d.fontCreatedByPlayer.erase(font);
    return true;
}

// Multiplies and divides with rounding to the nearest integer, halves away from zero: 5 * 1 / 2
// gives 3 and -5 * 1 / 2 gives -3. A zero denominator gives -1.
int SysMulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Widened first, since the product of two ints may not fit in an int.
    const long long product = static_cast<long long>(number) * numerator;
    const long long divisor = denominator < 0 ? -static_cast<long long>(denominator) : denominator;
    // Works on magnitudes, because integer division truncates toward zero and adding half the
    // divisor rounds correctly only for positive numbers. 10 * 96 / 72 becomes (960 + 36) / 72 =
    // 13.
    const long long quotient = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    return static_cast<int>((product < 0) != (denominator < 0) ? -quotient : quotient);
}

// ---- the palette ------------------------------------------------------------------

namespace sim {

SysColor ResolveColor(SysColor color) {
    // A top byte of 1 marks a palette index in the low 16 bits: 0x01000007 gives 0xC0C0C0, and
    // index 20 or above gives entry 0, black.
    if ((color >> 24) == 0x01) {
        const unsigned index = color & 0xFFFF;
        return index < 20 ? kDefaultPalette[index] : kDefaultPalette[0];
    }
    // Any other top byte is dropped, leaving the plain 24-bit colour.
    return color & 0xFFFFFF;
}

}  // namespace sim

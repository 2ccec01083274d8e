// GDI: display contexts, fonts, objects and drawing.
#include "platform/win32/win32_internal.h"

#include <cstring>

// ---- display contexts and fonts ------------------------------------------------------------

static_assert(sizeof(SysLogFont) == sizeof(LOGFONTA), "SysLogFont mirrors LOGFONTA");
static_assert(sizeof(SysRect) == sizeof(RECT), "EM_GETRECT fills a SysRect as a RECT");

SysDc SysGetDC(Hwnd window) { return reinterpret_cast<SysDc>(GetDC(H(window))); }
void SysReleaseDC(Hwnd window, SysDc dc) { ReleaseDC(H(window), reinterpret_cast<HDC>(dc)); }
int SysGetDeviceCaps(SysDc dc, int index) { return GetDeviceCaps(reinterpret_cast<HDC>(dc), index); }

SysFont SysSelectFont(SysDc dc, SysFont font) {
    return reinterpret_cast<SysFont>(SelectObject(reinterpret_cast<HDC>(dc), reinterpret_cast<HGDIOBJ>(font)));
}

int SysGetTextHeight(SysDc dc) {
    TEXTMETRICA metrics{};
    return GetTextMetricsA(reinterpret_cast<HDC>(dc), &metrics) ? metrics.tmHeight : 0;
}

bool SysGetLogFont(SysFont font, SysLogFont* logFont) {
    LOGFONTA lf{};
    if (!font || GetObjectA(reinterpret_cast<HGDIOBJ>(font), sizeof lf, &lf) != sizeof lf) return false;
    std::memcpy(logFont, &lf, sizeof lf);
    return true;
}

SysFont SysCreateFontIndirect(const SysLogFont* logFont) {
    LOGFONTA lf;
    std::memcpy(&lf, logFont, sizeof lf);
    return reinterpret_cast<SysFont>(CreateFontIndirectA(&lf));
}

bool SysDeleteFont(SysFont font) { return DeleteObject(reinterpret_cast<HGDIOBJ>(font)); }
int SysMulDiv(int number, int numerator, int denominator) { return MulDiv(number, numerator, denominator); }

// ---- GDI objects and drawing ------------------------------------------------------------------

namespace {
HDC Dc(SysDc dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ Obj(SysGdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }
SysGdiObject Out(HGDIOBJ object) { return reinterpret_cast<SysGdiObject>(object); }
}  // namespace

SysDc SysGetWindowDC(Hwnd window) { return reinterpret_cast<SysDc>(GetWindowDC(H(window))); }

SysGdiObject SysCreateDIBitmap(SysDc dc, const void* info, const void* bits) {
    return Out(CreateDIBitmap(Dc(dc), static_cast<const BITMAPINFOHEADER*>(info), CBM_INIT, bits,
                              static_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS));
}

SysGdiObject SysCreatePatternBrush(SysGdiObject bitmap) {
    return Out(CreatePatternBrush(reinterpret_cast<HBITMAP>(bitmap)));
}
SysGdiObject SysCreateSolidBrush(SysColor color) { return Out(CreateSolidBrush(color)); }
SysGdiObject SysCreatePen(int style, int width, SysColor color) { return Out(CreatePen(style, width, color)); }
SysGdiObject SysGetStockObject(int index) { return Out(GetStockObject(index)); }
SysGdiObject SysSelectObject(SysDc dc, SysGdiObject object) { return Out(SelectObject(Dc(dc), Obj(object))); }
bool SysDeleteObject(SysGdiObject object) { return object && DeleteObject(Obj(object)); }
bool SysMoveTo(SysDc dc, int x, int y) { return MoveToEx(Dc(dc), x, y, nullptr); }
bool SysLineTo(SysDc dc, int x, int y) { return LineTo(Dc(dc), x, y); }
SysColor SysSetTextColor(SysDc dc, SysColor color) { return SetTextColor(Dc(dc), color); }
int SysSetBkMode(SysDc dc, int mode) { return SetBkMode(Dc(dc), mode); }
SysColor SysSetBkColor(SysDc dc, SysColor color) { return SetBkColor(Dc(dc), color); }

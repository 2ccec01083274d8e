// What the look's three files share: the procedures kept in pairs of
// 32-bit halves, and the passing on to a control's previous procedure.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace look {

void SetHalves(Hwnd window, const char* high, const char* low, std::uintptr_t value);
std::uintptr_t Halves(Hwnd window, const char* high, const char* low);
// To the procedure in "PrHI"/"PrLO" (the default one when there is none).
LResult PassOn(Hwnd control, unsigned message, WParam wParam, LParam lParam);
// WM_NCDESTROY: the previous procedure hears it first, then is installed
// again, and the four "Pr" properties go.
LResult Unsubclass(Hwnd control, unsigned message, WParam wParam, LParam lParam);

}  // namespace look

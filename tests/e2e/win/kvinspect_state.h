// kvinspect's state reader for the fidelity table (kvinspect_state.cpp).
#pragma once

#include <windows.h>

#include <string>

// A window's text (WM_GETTEXT, which reads another process's controls too)
// and its class name; kvinspect.cpp holds them.
std::wstring windowText(HWND window);
std::wstring className(HWND window);

// kvinspect fidstate TITLE [pixels]: the window in front, TITLE's title and
// focused control, and the state of each visible control of TITLE (or
// TITLE's client pixels, folded into one number).
int fidelityState(int argc, wchar_t** argv);

// kvinspect fiditem TITLE CLASS[:N] INDEX: the screen rectangle of item INDEX
// of TITLE's first (or N+1st) visible child of CLASS: a list box, list view,
// toolbar or tree view (a tree's items counted in the order shown).
int fidelityItem(int argc, wchar_t** argv);

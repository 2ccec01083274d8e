// Dialogs and message boxes, their controls, and the window calls of the 3-D look.
#include "platform/win32/win32_internal.h"

#include <map>
#include <string>
#include <utility>

int SysMessageBox(Hwnd owner, const char* text, const char* caption, unsigned flags) {
    LeaveSharedInput();
    HandKeysToPlayer();
    ++g_ownWindowInFront;
    const std::wstring wideText = WideText(text), wideCaption = WideText(caption);
    const int result = MessageBoxW(H(owner), wideText.c_str(), caption ? wideCaption.c_str() : nullptr, flags);
    --g_ownWindowInFront;
    return result;
}

namespace {

constexpr UINT kFramePainted = WM_APP + 0x4B1;
constexpr UINT kTakeForeground = WM_APP + 0x4B2;
constexpr UINT kPanelShown = WM_APP + 0x4B3;

// A panel reaches the screen whole.  Painted where the viewer sees it, it
// would show unpainted, then in parts: each control paints in turn, and
// Wine puts what has been painted so far on the screen whenever the player
// waits.  So the panel is made a layered window, which stays off the screen
// until its attributes are set: it paints there completely, its picture is
// kept, and only then is it shown.  Shown, it is painted again; that paint
// starts from the kept picture, so that the screen shows the whole panel
// from its first frame on.
HWND g_pictureOf;
HDC g_picture;
HBITMAP g_pictureBits;
HGDIOBJ g_pictureKept;

void DropPanelPicture() {
    if (!g_pictureOf) return;
    SelectObject(g_picture, g_pictureKept);
    DeleteObject(g_pictureBits);
    DeleteDC(g_picture);
    g_pictureOf = nullptr;
}

void ShowPanelWhole(HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
    DropPanelPicture();
    RECT r{};
    GetWindowRect(dialog, &r);
    if (const HDC window = GetWindowDC(dialog)) {
        g_picture = CreateCompatibleDC(window);
        g_pictureBits = CreateCompatibleBitmap(window, r.right - r.left, r.bottom - r.top);
        if (g_picture && g_pictureBits) {
            g_pictureKept = SelectObject(g_picture, g_pictureBits);
            BitBlt(g_picture, 0, 0, r.right - r.left, r.bottom - r.top, window, 0, 0, SRCCOPY);
            g_pictureOf = dialog;
        } else {
            if (g_pictureBits) DeleteObject(g_pictureBits);
            if (g_picture) DeleteDC(g_picture);
        }
        ReleaseDC(dialog, window);
    }
    SetLayeredWindowAttributes(dialog, 0, 255, LWA_ALPHA);
}

// The first erase of the panel once it is shown paints the kept picture over
// the whole client area, the controls' places included.
bool ErasePanelFromPicture(HWND dialog, HDC dc) {
    if (dialog != g_pictureOf) return false;
    RECT r{}, client{};
    GetWindowRect(dialog, &r);
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    BitBlt(dc, 0, 0, client.right, client.bottom, g_picture, origin.x - r.left, origin.y - r.top, SRCCOPY);
    DropPanelPicture();
    return true;
}

// One procedure for every dialog: the engine's procedure arrives with
// WM_INITDIALOG and is kept in the dialog's user slot.  Messages before it
// get the default handling.
INT_PTR CALLBACK DialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto proc = reinterpret_cast<SysDlgProc>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(proc));
        SetWindowLongPtrW(dialog, GWL_EXSTYLE, GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYERED);
        return proc(W(dialog), message, wParam, 0);
    }
    const auto proc = reinterpret_cast<SysDlgProc>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!proc) return FALSE;
    if (message == WM_NCPAINT) {
        // The procedure hears of the frame's paint once the paint is over,
        // from the dialog's own loop: a procedure that lets messages through
        // here (the text panel shows the cursor, which pumps) would make the
        // window lose the first paints of its frame and controls while it is
        // being put on the screen.
        DefWindowProcW(dialog, message, wParam, lParam);
        PostMessageA(dialog, kFramePainted, 0, 0);
        return TRUE;
    }
    if (message == kFramePainted) return proc(W(dialog), WM_NCPAINT, 0, 0);
    if (message == kPanelShown) {
        ShowPanelWhole(dialog);
        return TRUE;
    }
    if (message == WM_ERASEBKGND && ErasePanelFromPicture(dialog, reinterpret_cast<HDC>(wParam))) return TRUE;
    if (message == WM_NCDESTROY) DropPanelPicture();
    if (message == kTakeForeground) {
        if (IsWindowVisible(dialog) && GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
        return TRUE;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        // The open panel is the one window the viewer can use: when the
        // foreground goes elsewhere (a late activation of the program the
        // last panel gave the focus back to, the desktop taking a key), it
        // comes back once the change is over.
        PostMessageA(dialog, kTakeForeground, 0, 0);
    }
    const INT_PTR result = proc(W(dialog), message, wParam, lParam);
    // A dialog of a process in the background does not come to the front by
    // itself: the panel takes the foreground as it is shown.
    if (message == WM_SHOWWINDOW && wParam && GetForegroundWindow() != dialog) {
        SetForegroundWindow(dialog);
        SetActiveWindow(dialog);
    }
    if (message == WM_SHOWWINDOW && wParam) PostMessageA(dialog, kPanelShown, 0, 0);
    return result;
}

}  // namespace

std::intptr_t SysDialogBox(const char* templateName, Hwnd owner, SysDlgProc proc) {
    // The dialog takes the activation and the focus as it is made.  On the
    // input we share with the program in front, that deactivation is ours to
    // do: its WM_NCACTIVATE, WM_ACTIVATE and WM_KILLFOCUS are sent from our
    // thread and wait for that program, for ever when it hangs.  A program
    // that does not answer is therefore left first: on our own input the
    // system only notifies it, and the dialog opens whatever it does (as a
    // message box does).  One that answers keeps the input shared, so that
    // the foreground, the focus and the clip stay on one input while the
    // panel is open.  The pumps of the opening, while the program is still
    // in front, must not join its input again.
    if (g_attachedThread && !Responds(GetForegroundWindow())) LeaveSharedInput();
    if (!g_attachedThread) HandKeysToPlayer();
    ++g_ownWindowInFront;
    const INT_PTR result =
        DialogBoxParamW(Module(), WideText(templateName).c_str(), H(owner), DialogTrampoline,
                        reinterpret_cast<LPARAM>(proc));
    --g_ownWindowInFront;
    // The viewer's last keys at the dialog (the release of the Enter that
    // pressed Continue) can still wait in the input the player shares with
    // the demonstrated program; once the focus goes back there, they would
    // reach it.  They were meant for the dialog: drop them.
    MSG stray;
    while (PeekMessageW(&stray, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    return result;
}

bool SysEndDialog(Hwnd dialog, std::intptr_t result) { return EndDialog(H(dialog), result); }
Hwnd SysGetDlgItem(Hwnd dialog, int id) { return W(GetDlgItem(H(dialog), id)); }
bool SysSetDlgItemText(Hwnd dialog, int id, const char* text) {
    return SetDlgItemTextW(H(dialog), id, WideText(text).c_str());
}

int SysGetDlgItemText(Hwnd dialog, int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    HWND item = GetDlgItem(H(dialog), id);
    if (!item) return 0;
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
    GetWindowTextW(item, wide.data(), static_cast<int>(wide.size()));
    return CopyText(EngineText(wide.c_str()), buffer, size);
}

bool SysCheckRadioButton(Hwnd dialog, int firstId, int lastId, int checkId) {
    return CheckRadioButton(H(dialog), firstId, lastId, checkId);
}

bool SysEnableWindow(Hwnd window, bool enable) { return EnableWindow(H(window), enable); }
bool SysIsWindowVisible(Hwnd window) { return IsWindowVisible(H(window)); }
bool SysIsWindowEnabled(Hwnd window) { return IsWindowEnabled(H(window)); }

bool SysMoveWindow(Hwnd window, int x, int y, int width, int height, bool repaint) {
    return MoveWindow(H(window), x, y, width, height, repaint);
}

LResult SysSendMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    return SendMessageW(H(window), message, wParam, lParam);
}

bool SysHideCaret(Hwnd window) { return HideCaret(H(window)); }

// The value lives in the property's handle itself.
bool SysSetProp(Hwnd window, const char* name, std::uint16_t value) {
    return SetPropA(H(window), name, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)));
}

std::uint16_t SysGetProp(Hwnd window, const char* name) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(GetPropA(H(window), name)));
}

void SysRemoveProp(Hwnd window, const char* name) { RemovePropA(H(window), name); }
// ---- the 3-D look: properties of any size, window procedures, children ------------------

bool SysSetPropValue(Hwnd window, const char* name, std::uintptr_t value) {
    return SetPropA(H(window), name, reinterpret_cast<HANDLE>(value));
}

std::uintptr_t SysGetPropValue(Hwnd window, const char* name) {
    return reinterpret_cast<std::uintptr_t>(GetPropA(H(window), name));
}

// The engine's window procedures have the platform's own signature on a
// 64-bit system (one calling convention), so they are installed as they are.
static_assert(sizeof(void*) == 8, "the engine's procedures are window procedures only on 64-bit Windows");

SysProc SysSetWindowProc(Hwnd window, SysProc proc) {
    return static_cast<SysProc>(SetWindowLongPtrW(H(window), GWLP_WNDPROC, static_cast<LONG_PTR>(proc)));
}

LResult SysCallWindowProc(SysProc proc, Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    return CallWindowProcW(reinterpret_cast<WNDPROC>(proc), H(window), message, wParam, lParam);
}

std::uint32_t SysGetWindowStyle(Hwnd window) { return static_cast<std::uint32_t>(GetWindowLongA(H(window), GWL_STYLE)); }
void SysSetWindowStyle(Hwnd window, std::uint32_t style) { SetWindowLongA(H(window), GWL_STYLE, static_cast<LONG>(style)); }

int SysGetClassName(Hwnd window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return GetClassNameA(H(window), buffer, size);
}

namespace {
struct EnumCall {
    SysEnumProc proc;
    LParam value;
};
BOOL CALLBACK EnumTrampoline(HWND child, LPARAM data) {
    const auto* call = reinterpret_cast<const EnumCall*>(data);
    return call->proc(W(child), call->value) ? TRUE : FALSE;
}
}  // namespace

void SysEnumChildWindows(Hwnd parent, SysEnumProc proc, LParam value) {
    EnumCall call{proc, value};
    EnumChildWindows(H(parent), EnumTrampoline, reinterpret_cast<LPARAM>(&call));
}

std::uint32_t SysGetVersion() { return static_cast<std::uint32_t>(GetVersion()); }

SysInstance SysGetWindowInstance(Hwnd window) {
    return static_cast<SysInstance>(GetWindowLongPtrA(H(window), GWLP_HINSTANCE));
}

void SysSetDlgMsgResult(Hwnd dialog, LResult result) { SetWindowLongPtrA(H(dialog), DWLP_MSGRESULT, result); }
bool SysInvalidateRect(Hwnd window, bool erase) { return InvalidateRect(H(window), nullptr, erase); }

// Dialog units in pixels of a panel, and the panel icon at a given size:
// what keeps the panels' shape at any dots per inch.
bool SysMapDialogRect(Hwnd dialog, SysRect* rect) {
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    if (!MapDialogRect(H(dialog), &r)) return false;
    *rect = {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)};
    return true;
}

bool SysSetIconImage(Hwnd control, int iconId, int size) {
    // Each size is loaded once and kept for the run: a static control does
    // not release an icon it is given, and a panel opens many times.
    static std::map<std::pair<int, int>, HICON> loaded;
    HICON& icon = loaded[{iconId, size}];
    if (!icon)
        icon = static_cast<HICON>(
            LoadImageW(Module(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!icon) return false;
    SendMessageW(H(control), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    // The control takes the icon's size on its own; set it all the same, in
    // case it keeps the size it had.
    return SetWindowPos(H(control), nullptr, 0, 0, size, size, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

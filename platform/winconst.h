// Numeric values of the platform's messages, flags and key codes that the
// engine uses.  They are part of the binary interface between programs, so
// both desktops (Win32 and the simulated one) see exactly these numbers.
// Only engine code includes this file; code that includes windows.h must not.
#pragma once

// Window messages
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_MOVE = 0x0003;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_SETFONT = 0x0030;
constexpr unsigned WM_GETFONT = 0x0031;
constexpr unsigned WM_NCDESTROY = 0x0082;
constexpr unsigned WM_NCHITTEST = 0x0084;
constexpr unsigned WM_NCPAINT = 0x0085;
constexpr unsigned WM_GETDLGCODE = 0x0087;
constexpr unsigned WM_SETCURSOR = 0x0020;
constexpr unsigned WM_CUT = 0x0300;
constexpr unsigned WM_COPY = 0x0301;
constexpr unsigned WM_PASTE = 0x0302;
// The colour requests: one message per kind of control, the kind being the
// offset from the first (message box 0, edit 1, list box 2, button 3,
// dialog 4, scroll bar 5, static 6); lParam is the control's window.
constexpr unsigned WM_CTLCOLORMSGBOX = 0x0132;
constexpr unsigned WM_CTLCOLORSTATIC = 0x0138;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_GETTEXT = 0x000D;
constexpr unsigned WM_NCMOUSEMOVE = 0x00A0;
// lParam: the window rectangle a drag proposes (screen), which the window may change.
constexpr unsigned WM_MOVING = 0x0216;
constexpr unsigned WM_NCLBUTTONDOWN = 0x00A1;
constexpr unsigned WM_NCLBUTTONUP = 0x00A2;
constexpr unsigned WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr unsigned WM_NCRBUTTONDOWN = 0x00A4;
constexpr unsigned WM_NCRBUTTONUP = 0x00A5;
constexpr unsigned WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr unsigned WM_NCMBUTTONDOWN = 0x00A7;
constexpr unsigned WM_NCMBUTTONUP = 0x00A8;
constexpr unsigned WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_KEYUP = 0x0101;
constexpr unsigned WM_CHAR = 0x0102;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_SYSKEYUP = 0x0105;
constexpr unsigned WM_SYSCHAR = 0x0106;
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
constexpr unsigned WM_MBUTTONDOWN = 0x0207;
constexpr unsigned WM_MBUTTONUP = 0x0208;
constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;

// Edit and button messages, and the notifications the panels look at
constexpr unsigned EM_GETRECT = 0x00B2;
constexpr unsigned EM_GETLINECOUNT = 0x00BA;
constexpr unsigned EM_SETREADONLY = 0x00CF;
constexpr unsigned ES_READONLY = 0x0800;
constexpr unsigned BM_GETCHECK = 0x00F0;
constexpr unsigned EN_SETFOCUS = 0x0100;
constexpr unsigned BN_CLICKED = 0x0000;
constexpr int BST_CHECKED = 1;

// Mouse key flags and hit-test codes
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;
constexpr unsigned MK_MBUTTON = 0x0010;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTMENU = 5;
constexpr int HTVSCROLL = 7;
constexpr int HTBORDER = 18;
constexpr int HTNOWHERE = 0;
constexpr int HTTRANSPARENT = -1;
constexpr int HTERROR = -2;

// Virtual keys
constexpr unsigned VK_LBUTTON = 0x01;
constexpr unsigned VK_RBUTTON = 0x02;
constexpr unsigned VK_MBUTTON = 0x04;
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_MENU = 0x12;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_INSERT = 0x2D;
constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned VK_F1 = 0x70;
constexpr unsigned VK_F10 = 0x79;

// ShowWindow commands
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;

// Window and class styles
constexpr unsigned CS_VREDRAW = 0x0001;
constexpr unsigned CS_HREDRAW = 0x0002;
constexpr unsigned WS_OVERLAPPEDWINDOW_MAXIMIZE = 0x01CF0000;  // WS_OVERLAPPEDWINDOW | WS_MAXIMIZE
constexpr unsigned WS_POPUP = 0x80000000;
constexpr unsigned WS_CHILD = 0x40000000;
constexpr unsigned WS_VISIBLE = 0x10000000;
constexpr unsigned WS_DISABLED = 0x08000000;
constexpr unsigned WS_MINIMIZE = 0x20000000;
constexpr unsigned WS_BORDER = 0x00800000;
constexpr unsigned WS_DLGFRAME = 0x00400000;
constexpr unsigned WS_VSCROLL = 0x00200000;
constexpr unsigned WS_GROUP = 0x00020000;
constexpr unsigned WS_TABSTOP = 0x00010000;
constexpr unsigned DS_SETFONT = 0x0040;

// Control styles of the panels' templates
constexpr unsigned SS_LEFT = 0x0000;
constexpr unsigned SS_CENTER = 0x0001;
constexpr unsigned SS_RIGHT = 0x0002;
constexpr unsigned SS_ICON = 0x0003;
constexpr unsigned SS_BLACKRECT = 0x0004;
constexpr unsigned SS_BLACKFRAME = 0x0007;
constexpr unsigned SS_WHITEFRAME = 0x0009;
constexpr unsigned CBS_SIMPLE = 0x0001;
constexpr unsigned CBS_DROPDOWN = 0x0002;
constexpr unsigned CBS_DROPDOWNLIST = 0x0003;
constexpr unsigned ES_LEFT = 0x0000;
constexpr unsigned ES_MULTILINE = 0x0004;
constexpr unsigned ES_AUTOHSCROLL = 0x0080;
constexpr unsigned BS_PUSHBUTTON = 0x0000;
constexpr unsigned BS_DEFPUSHBUTTON = 0x0001;
constexpr unsigned BS_AUTORADIOBUTTON = 0x0009;
constexpr unsigned BS_GROUPBOX = 0x0007;
constexpr unsigned BS_TYPEMASK = 0x000F;
constexpr unsigned SS_NOTIFY = 0x0100;

// GDI
constexpr int PS_SOLID = 0;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;

// Message boxes
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// System metrics and device capabilities
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSY = 90;

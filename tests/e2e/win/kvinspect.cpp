// kvinspect: looks at the Wine desktop from outside the player, for the
// end-to-end tests.  One subcommand per run; results go to stdout as UTF-8
// lines, and the exit code is 1 when the thing asked about is not there.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvinspect_state.h"

namespace {

// Goes to stderr together with exit code 2, both for an unknown command and for one with too few
// arguments. TITLE is matched against a window's whole title, not a part of it.
const char usage[] =
    "usage: kvinspect COMMAND [ARGS]\n"
    "  find TITLE               window handle, or exit 1\n"
    "  wait TITLE SECONDS       wait until a window TITLE exists, print its handle\n"
    "  gone TITLE SECONDS       wait until no window TITLE exists\n"
    "  text TITLE [CLASS]       WM_GETTEXT of the window, or of its first child of CLASS\n"
    "  visible TITLE            visible or hidden\n"
    "  state TITLE              visible= iconic= zoomed= foreground=\n"
    "  dialog TITLE             CLASS|TEXT of each child of a dialog (message box)\n"
    "  list                     HANDLE VISIBLE CLASS|TITLE of every top-level window\n"
    "  fg                       title of the foreground window\n"
    "  focus                    CLASS|TEXT of the foreground thread's focus window\n"
    "  cursor                   shown|hidden X Y (GetCursorInfo)\n"
    "  keystate                 Shift, Control, Alt as the hardware has them\n"
    "  pid TITLE                process id of the window's process\n"
    "  handles TITLE            how many handles the window's process holds\n"
    "  close TITLE              post WM_CLOSE\n"
    "  kill TITLE               terminate the window's process and wait for it\n"
    "  activate TITLE           SetForegroundWindow\n"
    "  move TITLE X Y           moves the window's top left corner to screen X,Y\n"
    "  timer COUNT              re-arm a 1 ms SetTimer COUNT times, report ticks per second\n"
    "  textwatch TITLE CLASS N SECONDS  watch the text length of TITLE's first CLASS child\n"
    "                           every 2 ms until it has grown by N: first_us=.. first_len=..\n"
    "                           last_us=.. last_len=.. (performance counter, microseconds)\n"
    "  rect TITLE               window L T R B client L T R B, both in screen coordinates\n"
    "  charpos TITLE CLASS N... X Y (or none) of each character N of the first child\n"
    "                           of CLASS (EM_POSFROMCHAR), in TITLE's client coordinates\n"
    "  hittest X Y              HANDLE CLASS|TITLE HITCODE of the window at screen X,Y\n"
    "  control TITLE ID         L T R B CHECKED of the dialog's control ID: its screen\n"
    "                           rectangle and BM_GETCHECK\n"
    "  sel TITLE CLASS          START END of EM_GETSEL of TITLE's first child of CLASS\n"
    "  menumode TITLE           1 while the thread of TITLE tracks a menu, else 0\n"
    "  movesize TITLE           1 while the thread of TITLE moves or sizes a window, else 0\n"
    "  popup TITLE              L T R B of the open popup menu of TITLE's thread (screen)\n"
    "  panel                    HANDLE L T R B FOREGROUND CLIENTL CLIENTT FOCUS of the\n"
    "                           player's open panel: its window rectangle, whether it\n"
    "                           is in front, its client area's corner on the screen and\n"
    "                           the id of its control with the focus (0: none)\n"
    "  items                    ID CLASS VISIBLE ENABLED CHECKED L T R B|TEXT of each\n"
    "                           control of the panel (CR, LF in TEXT as \\r, \\n;\n"
    "                           other control characters as ?)\n"
    "  clip                     L T R B of the cursor clip (GetClipCursor)\n"
    "  clip L T R B | clip none confines the cursor (another program's clip) / frees it\n"
    "  dpi                      LOGPIXELSX LOGPIXELSY of the screen\n"
    "  fit                      the open panel's client size, font and, for each control,\n"
    "                           its place in the client area, the room its text has and\n"
    "                           the extent the text takes\n"
    "  fidstate TITLE [pixels]  the window in front, TITLE's title and focus, and the\n"
    "                           state of each visible control (text, selection, check,\n"
    "                           list, tree and toolbar state), or TITLE's client pixels\n"
    "                           folded into one number\n"
    "  fiditem TITLE CLASS[:N] INDEX  screen L T R B of item INDEX of TITLE's first\n"
    "                           (N+1st) visible list box, list view, toolbar or tree\n"
    "  redraw N                 repaints the open panel N times, frame, background and\n"
    "                           controls (RedrawWindow ... RDW_UPDATENOW), and prints the\n"
    "                           microseconds per repaint\n";

// Writes through the Win32 handle instead of stdio, so a "\n" stays a single byte and nothing
// waits in a buffer: a reader sees each line as soon as it is written, which the "watching" line
// of textWatch relies on.
void out(const std::string& text)
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Diagnostics stay apart from out, so a test can parse stdout without sorting messages from
// results.
void err(const std::string& text)
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const std::wstring& text)
{
    // WideCharToMultiByte treats a source length of 0 as an error, so empty text is answered
    // before the call.
    if (text.empty())
        return {};
    // The first call has no buffer and only returns the number of bytes needed; the second fills a
    // string of that size. One UTF-16 unit can take several bytes: a single U+00E9 gives n = 2. As
    // the source length is passed explicitly, no terminator is counted or written.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string result(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n,
                        nullptr, nullptr);
    return result;
}

// Formats a handle the same way for each command that prints one, in lower-case hex with a 0x
// prefix, so that a test can compare the handle from find with the one from list or hittest.
std::string hex(const void* handle)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle)));
    return buf;
}

}  // namespace

// Shared with the state reader (kvinspect_state.h).
std::wstring windowText(HWND window)
{
    // WM_GETTEXT rather than GetWindowText: the latter does not read the
    // text of another process's controls.
    LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // Room for the reported length, the terminator and one character more, all zero at first. The
    // text may change between the two messages; WM_GETTEXT is told the buffer size, so longer text
    // is cut and not written past the end.
    std::vector<wchar_t> buf(static_cast<size_t>(length) + 2, L'\0');
    LRESULT got = SendMessageW(window, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    // Uses the count that WM_GETTEXT returned, not the length asked for before, so text that
    // became shorter in between brings no trailing zeros along.
    return std::wstring(buf.data(), static_cast<size_t>(got));
}

// 256 characters hold the longest class name Windows allows. If the window is already gone, the
// buffer keeps its initial empty string and the result is empty.
std::wstring className(HWND window)
{
    wchar_t buf[256] = L"";
    GetClassNameW(window, buf, 256);
    return buf;
}

namespace {

// The null class matches any window class. Hidden top-level windows are found as well, which is
// why visible and state can report on them; child windows are not searched.
HWND findTop(const wchar_t* title)
{
    return FindWindowW(nullptr, title);
}

// The player's panel: a visible dialog owned by the player's window.
BOOL CALLBACK panelProc(HWND window, LPARAM data)
{
    // #32770 is the system's dialog class, shared by the dialogs of all programs, so the owner's
    // class decides whose dialog it is. rfind with position 0 tests only the beginning: "Korvel"
    // and "KorvelX" match, "MyKorvel" does not. An unowned window is passed over.
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner && IsWindowVisible(window) && className(window) == L"#32770" &&
        className(owner).rfind(L"Korvel", 0) == 0) {
        *reinterpret_cast<HWND*>(data) = window;
        // FALSE ends EnumWindows, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// EnumWindows runs the callback before it returns, so handing it the address of a local is sound.
// The result stays null when no window passes panelProc's test, and callers must check for that.
HWND findPanel()
{
    HWND found = nullptr;
    EnumWindows(panelProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The panels' font as the dialog manager makes it from the templates'
// 8-point "Helv" (another process's font handle cannot be read here).
HFONT panelFont(int dpi)
{
    // A negative height asks for the height of the characters without internal leading, which is
    // how point sizes are meant. At 96 dots per inch MulDiv(8, 96, 72) rounds 10.67 to 11, so the
    // height is -11. The caller owns the font and must delete it.
    return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Helv");
}

// The y of the top of line `line` of an edit control, in its client
// coordinates, or -100000 when it has no such line.
long editLineTop(HWND edit, int line)
{
    // EM_POSFROMCHAR wants a character index, so the line is first turned into the index of its
    // first character; a line past the end gives -1.
    const LRESULT first = SendMessageW(edit, EM_LINEINDEX, line, 0);
    if (first < 0)
        return -100000;
    const LRESULT packed = SendMessageW(edit, EM_POSFROMCHAR, first, 0);
    if (packed == -1)
        return -100000;
    // The y sits in the high word as a signed 16-bit number, because a line scrolled above the box
    // has a negative y; without the cast it would read as a large positive one. No 16-bit value
    // can equal the -100000 that stands for no line.
    return static_cast<short>(HIWORD(packed));
}

// For the open panel: "panel CW CH DPI BASEX BASEY TMHEIGHT FACE" (its
// client size, the display's dots per inch, the dialog base units and the
// text height of the panels' font), then for each control
// "ID CLASS VISIBLE L T R B ROOMW ROOMH NEEDW NEEDH LINES": its window rectangle
// in the panel's client coordinates, the room its text has and the extent
// the text takes (0 0 0 0 for a control without text to measure).  Push
// buttons: the client area less the 3-D edge; radio buttons: the client area
// right of the check mark; statics: the text drawn word-wrapped into the
// client width as the control draws it; one-line edits: the client height
// against the font's height; multi-line edits: the client height against
// the bottom of the last line, as the control has laid its text out.
// LINES: the lines of a multi-line edit after word wrapping (else 0).
std::string fitReport(HWND panel)
{
    // The screen's device context serves only for measuring; nothing is drawn on it. The font
    // selected into it has to match the one in the panel, or the needed extents would not be
    // comparable with the room.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    HFONT font = panelFont(dpi);
    HGDIOBJ kept = SelectObject(screen, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    SIZE letters{};
    const wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(screen, alphabet, 52, &letters);
    // The dialog base width is the average letter width, rounded. Dividing the width of 52 letters
    // by 26 gives twice the average; adding 1 and halving rounds it. A width of 338 gives 13, then
    // 14 / 2 = 7, for an average of 6.5.
    const int baseX = (letters.cx / 26 + 1) / 2, baseY = tm.tmHeight;
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(screen, LF_FACESIZE, face);
    RECT client{};
    GetClientRect(panel, &client);
    char buf[320];
    std::snprintf(buf, sizeof buf, "panel %ld %ld %d %d %d %ld %s\n", client.right, client.bottom, dpi, baseX, baseY,
                  tm.tmHeight, utf8(face).c_str());
    std::string lines = buf;
    // Walks the direct children only, in Z order, which for a dialog made from a template is
    // normally the order of its controls.
    for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{}, inner{};
        GetWindowRect(child, &r);
        // Treats the rectangle as two points and moves both from screen coordinates into the
        // panel's client area, so the report does not depend on where the panel stands.
        MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
        GetClientRect(child, &inner);
        const std::wstring cls = className(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        const std::wstring text = windowText(child);
        // Whatever a branch below does not set stays 0 in the output line, which is also what a
        // control of another class, or a button or static without text, reports.
        long roomW = 0, roomH = 0, needW = 0, needH = 0, count = 0;
        if (_wcsicmp(cls.c_str(), L"Button") == 0 && !text.empty()) {
            // The button kind is a number in the low style bits, not a set of flags, so it is
            // masked out and compared as a whole.
            const LONG kind = style & BS_TYPEMASK;
            RECT calc{0, 0, 0, 0};
            // DT_CALCRECT only computes the rectangle. An ampersand that marks an access key is
            // not counted, just as the button does not show it: "&Stop" measures like "Stop".
            DrawTextW(screen, text.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
            needW = calc.right;
            needH = calc.bottom;
            if (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON || kind == BS_CHECKBOX ||
                kind == BS_AUTOCHECKBOX) {
                // The mark is a square of the font's height less a little,
                // with a gap of half a character before the text.
                roomW = inner.right - (GetSystemMetrics(SM_CXMENUCHECK) + tm.tmAveCharWidth / 2);
                roomH = inner.bottom;
            } else {
                // The 3-D edge takes its width on both sides, hence twice: with an inner width of
                // 75 and an edge of 2 the text has 71.
                roomW = inner.right - 2 * GetSystemMetrics(SM_CXEDGE);
                roomH = inner.bottom - 2 * GetSystemMetrics(SM_CYEDGE);
            }
        } else if (_wcsicmp(cls.c_str(), L"Static") == 0 && !text.empty() && (style & SS_TYPEMASK) <= SS_RIGHT) {
            // Only the left, centred and right text styles get here, as SS_LEFT, SS_CENTER and
            // SS_RIGHT are the values 0 to 2. The rectangle starts with the control's width so
            // that the text wraps there; a single word wider than that widens the rectangle, and
            // needW then exceeds roomW.
            RECT calc{0, 0, inner.right, 0};
            DrawTextW(screen, text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
            roomW = inner.right;
            roomH = inner.bottom;
            needW = calc.right;
            needH = calc.bottom;
        } else if (_wcsicmp(cls.c_str(), L"Edit") == 0) {
            roomW = inner.right;
            roomH = inner.bottom;
            if (!(style & ES_MULTILINE)) {
                // Only the height is compared for a one-line edit, since its text can scroll
                // sideways; needW stays 0.
                needH = tm.tmHeight;
            } else if (style & WS_VSCROLL) {
                // With a vertical scroll bar the text may be taller than the box, so only the line
                // count is reported and needH stays 0.
                count = static_cast<long>(SendMessageW(child, EM_GETLINECOUNT, 0, 0));
            } else {
                count = static_cast<long>(SendMessageW(child, EM_GETLINECOUNT, 0, 0));
                const long top = editLineTop(child, static_cast<int>(count) - 1);
                // The control's own line pitch, taken as the distance between its first two lines;
                // with a single line there is no distance to measure and the font height stands
                // in.
                const long second = count > 1 ? editLineTop(child, 1) - editLineTop(child, 0) : tm.tmHeight;
                // The bottom of the last line is its top plus one line pitch. Three lines with
                // tops at 1, 14 and 27 give a pitch of 13 and a needed height of 40. An empty edit
                // counts one line but needs no room.
                needH = text.empty() ? 0 : top + second;
            }
        }
        std::snprintf(buf, sizeof buf, "%d %s %d %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", GetDlgCtrlID(child),
                      utf8(cls).c_str(), IsWindowVisible(child) ? 1 : 0, r.left, r.top, r.right, r.bottom, roomW,
                      roomH, needW, needH, count);
        lines += buf;
    }
    // The old font goes back in first, because a font still selected into a device context must
    // not be deleted; the context itself is released last.
    SelectObject(screen, kept);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return lines;
}

// Carries the wanted class into the enumeration and the window out of it, since the callback has
// just one LPARAM. A null found means that nothing matched.
struct ChildSearch {
    std::wstring cls;
    HWND found = nullptr;
};

// Compares without regard to case, as Windows does with class names, so "edit" finds an "Edit".
// The first match ends the enumeration.
BOOL CALLBACK findChildProc(HWND child, LPARAM data)
{
    auto* search = reinterpret_cast<ChildSearch*>(data);
    if (_wcsicmp(className(child).c_str(), search->cls.c_str()) == 0) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

// Appends to the caller's string and lets the enumeration run to its end. The text goes in as it
// is, so a child whose text has line breaks takes several lines here, unlike in items, which
// escapes them.
BOOL CALLBACK dialogChildProc(HWND child, LPARAM data)
{
    auto* lines = reinterpret_cast<std::string*>(data);
    *lines += utf8(className(child)) + "|" + utf8(windowText(child)) + "\n";
    return TRUE;
}

BOOL CALLBACK listProc(HWND window, LPARAM data)
{
    auto* lines = reinterpret_cast<std::string*>(data);
    *lines += hex(window) + (IsWindowVisible(window) ? " 1 " : " 0 ") + utf8(className(window)) +
              "|" + utf8(windowText(window)) + "\n";
    return TRUE;
}

// Returns an exit code, not a truth value: 0 means that the window is there and the command may go
// on. Callers hand a nonzero result straight back from run.
int needWindow(HWND window, const wchar_t* title)
{
    if (window)
        return 0;
    err("kvinspect: no window \"" + utf8(title) + "\"\n");
    return 1;
}

// The first child of `window` of class `cls`, or null (said on stderr).
HWND findChild(HWND window, const wchar_t* cls)
{
    ChildSearch search{cls};
    // EnumChildWindows also goes into the children of children, so a control nested deeper is
    // found too, and "first" means the first one met on that walk.
    EnumChildWindows(window, findChildProc, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        err("kvinspect: no child of class " + utf8(cls) + "\n");
    return search.found;
}

// Thread id 0 stands for no foreground window. GetGUIThreadInfo takes 0 as the foreground thread,
// so the focus command can pass the result on unchecked.
DWORD foregroundThread()
{
    HWND fg = GetForegroundWindow();
    return fg ? GetWindowThreadProcessId(fg, nullptr) : 0;
}

int timerCeiling(int count)
{
    // Re-armed like the player's step timer: killed on every tick and set
    // again, so the figure is what a one-shot 1 ms timer really delivers.
    HWND window = CreateWindowExW(0, L"STATIC", L"kvinspect timer", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    LARGE_INTEGER freq, start, end;
    QueryPerformanceFrequency(&freq);
    // Set before the clock is read, so the first tick is part of the measured time from almost its
    // beginning.
    SetTimer(window, 1, 1, nullptr);
    QueryPerformanceCounter(&start);
    int ticks = 0;
    MSG msg;
    // Ends after count ticks, or early when GetMessageW returns 0 for WM_QUIT or -1 for an error;
    // the report then shows the ticks really received.
    while (ticks < count && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window) {
            // A SetTimer timer repeats by itself. Killing it first makes each setting good for one
            // counted tick, and the next interval starts only after this one was handled.
            KillTimer(window, 1);
            ++ticks;
            if (ticks < count)
                SetTimer(window, 1, 1, nullptr);
            continue;
        }
        DispatchMessageW(&msg);
    }
    QueryPerformanceCounter(&end);
    // Counter units become milliseconds: at 10,000,000 units a second, 20,000,000 units are 2000
    // ms, and 200 ticks in that time print per_second=100.0.
    double ms = double(end.QuadPart - start.QuadPart) * 1000.0 / double(freq.QuadPart);
    char buf[128];
    std::snprintf(buf, sizeof buf, "ticks=%d ms=%.1f per_second=%.1f\n", ticks, ms,
                  ms > 0 ? ticks * 1000.0 / ms : 0.0);
    out(buf);
    DestroyWindow(window);
    return 0;
}

// How fast text arrives in another program's control, seen from outside.
int textWatch(HWND top, const wchar_t* cls, int grow, int seconds)
{
    // Looks at direct children only, unlike findChild, and says nothing on stderr when there is
    // none.
    HWND child = FindWindowExW(top, nullptr, cls, nullptr);
    if (!child)
        return 1;
    // Asks with a time limit, so a target that has stopped answering holds up one reading for
    // about a second at most instead of the whole watch. -1 marks a failed reading; a real length
    // cannot be negative.
    auto length = [&]() -> long long {
        DWORD_PTR n = 0;
        if (!SendMessageTimeoutW(child, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &n))
            return -1;
        return static_cast<long long>(n);
    };
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    // The performance counter runs for the whole machine, so these times can be set against those
    // another process takes from the same counter.
    auto micros = [&] {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return static_cast<long long>(c.QuadPart * 1000000.0 / double(freq.QuadPart));
    };
    const long long base = length();
    const long long deadline = micros() + seconds * 1000000LL;
    long long firstUs = 0, firstLen = -1, lastUs = 0, lastLen = base;
    // Written only after the starting length was read. A test that waits for this line before it
    // sends text can be sure that none of that text is already counted in base.
    out("watching\n");
    while (micros() < deadline) {
        const long long n = length();
        const long long now = micros();
        // firstLen is negative until growth is seen, so this happens once. The time is taken after
        // the length was read, so it marks when the growth was noticed, up to one polling interval
        // after it happened.
        if (n > base && firstLen < 0) {
            firstUs = now;
            firstLen = n;
        }
        // Moves on with each change above the starting length, so at the end it holds the latest
        // one. With base 10 and readings of 13 and then 20, the report says first_len=3 and
        // last_len=10.
        if (n != lastLen && n > base) {
            lastUs = now;
            lastLen = n;
        }
        if (n >= base + grow)
            break;
        Sleep(2);
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "first_us=%lld first_len=%lld last_us=%lld last_len=%lld base=%lld\n",
                  firstUs, firstLen - base, lastUs, lastLen - base, base);
    out(buf);
    // 3 tells a watch that ran out of time from a missing child (1) and from wrong arguments (2).
    return lastLen >= base + grow ? 0 : 3;
}

// Picks the command by comparing names one after the other; each branch returns the process's exit
// code itself. In general 0 means done or found, 1 that the thing asked about is missing or the
// call failed, and 2 wrong usage. A new command needs its own branch before the final usage
// message and a line in the usage text.
int run(int argc, wchar_t** argv)
{
    if (argc < 2) {
        err(usage);
        return 2;
    }
    std::wstring cmd = argv[1];
    // Gives null past the end, so a branch can test for an optional argument. Required ones have
    // to be checked with needArgs first, because the conversions and lookups take the pointer as
    // it is.
    auto arg = [&](int i) -> const wchar_t* { return i < argc ? argv[i] : nullptr; };
    auto needArgs = [&](int n) {
        // argc also counts the program and the command, hence the 2: a command with two arguments
        // needs argc of at least 4. Extra arguments are accepted.
        if (argc < 2 + n) {
            err(usage);
            return false;
        }
        return true;
    };

    // These two get the whole argument vector and do their own checking of it.
    if (cmd == L"fidstate")
        return fidelityState(argc, argv);
    if (cmd == L"fiditem")
        return fidelityItem(argc, argv);
    if (cmd == L"find") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (!w)
            return 1;
        out(hex(w) + "\n");
        return 0;
    }
    if (cmd == L"wait" || cmd == L"gone") {
        if (!needArgs(2))
            return 2;
        bool wantPresent = cmd == L"wait";
        // SECONDS may have a fraction: "0.5" becomes 500 ms.
        DWORD limit = static_cast<DWORD>(_wtof(arg(3)) * 1000.0);
        DWORD start = GetTickCount();
        for (;;) {
            HWND w = findTop(arg(2));
            // One comparison serves both commands: wait ends when a window is there, gone when
            // none is. It stands before the time check, so even a limit of 0 looks once.
            if ((w != nullptr) == wantPresent) {
                if (w)
                    out(hex(w) + "\n");
                return 0;
            }
            // The unsigned difference stays right when the tick count wraps to 0: from 0xFFFFFFF0
            // to 0x10 it is 0x20, or 32 ms.
            if (GetTickCount() - start >= limit)
                return 1;
            Sleep(20);
        }
    }
    if (cmd == L"text") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        if (arg(3)) {
            w = findChild(w, arg(3));
            if (!w)
                return 1;
        }
        // No line break is added, so the output is exactly the window's text.
        out(utf8(windowText(w)));
        return 0;
    }
    if (cmd == L"visible") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        out(IsWindowVisible(w) ? "visible\n" : "hidden\n");
        return 0;
    }
    if (cmd == L"state") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        char buf[128];
        std::snprintf(buf, sizeof buf, "visible=%d iconic=%d zoomed=%d foreground=%d\n",
                      IsWindowVisible(w) ? 1 : 0, IsIconic(w) ? 1 : 0, IsZoomed(w) ? 1 : 0,
                      GetForegroundWindow() == w ? 1 : 0);
        out(buf);
        return 0;
    }
    if (cmd == L"dialog") {
        if (!needArgs(1))
            return 2;
        // A program's main window and its message box often share a title, so a window of the
        // dialog class is preferred and any other with that title comes second.
        HWND w = FindWindowW(L"#32770", arg(2));
        if (!w)
            w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        std::string lines;
        EnumChildWindows(w, dialogChildProc, reinterpret_cast<LPARAM>(&lines));
        out(lines);
        return 0;
    }
    if (cmd == L"list") {
        std::string lines;
        EnumWindows(listProc, reinterpret_cast<LPARAM>(&lines));
        out(lines);
        return 0;
    }
    if (cmd == L"fg") {
        HWND w = GetForegroundWindow();
        // No foreground window gives an empty line and still exit code 0.
        out((w ? utf8(windowText(w)) : std::string()) + "\n");
        return 0;
    }
    if (cmd == L"focus") {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        // GetFocus would only see this process's own thread; GetGUIThreadInfo reads the focus of
        // another program's. Without a focus window the answer is an empty line and exit code 1.
        if (!GetGUIThreadInfo(foregroundThread(), &info) || !info.hwndFocus) {
            out("\n");
            return 1;
        }
        out(utf8(className(info.hwndFocus)) + "|" + utf8(windowText(info.hwndFocus)) + "\n");
        return 0;
    }
    if (cmd == L"cursor") {
        CURSORINFO info = {};
        info.cbSize = sizeof info;
        // Wine's answer can fail for a moment while the foreground changes
        // hands (seen once as a message box came up): ask again briefly.
        bool got = false;
        // 20 tries, 50 ms apart, make about a second at the longest. The call sits in the
        // condition so that the loop stops at the first success without another sleep.
        for (int tries = 0; tries < 20 && !(got = GetCursorInfo(&info)); ++tries) Sleep(50);
        if (!got)
            return 1;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %ld %ld\n",
                      (info.flags & CURSOR_SHOWING) ? "shown" : "hidden", info.ptScreenPos.x,
                      info.ptScreenPos.y);
        out(buf);
        return 0;
    }
    if (cmd == L"keystate") {
        // The keys as the hardware has them (this Wine shows a thread that
        // attaches to another none of that thread's own key state).
        char buf[96];
        // The high bit says that the key is down now. The mask drops the low bit, which can be set
        // for a key pressed earlier and already released.
        std::snprintf(buf, sizeof buf, "shift=%d control=%d menu=%d\n",
                      (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0,
                      (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1 : 0,
                      (GetAsyncKeyState(VK_MENU) & 0x8000) ? 1 : 0);
        out(buf);
        return 0;
    }
    if (cmd == L"pid" || cmd == L"kill") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (cmd == L"pid") {
            out(std::to_string(pid) + "\n");
            return 0;
        }
        // SYNCHRONIZE is asked for along with the right to terminate, because the wait below needs
        // it.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process)
            return 1;
        TerminateProcess(process, 9);
        // TerminateProcess returns before the process is really gone. Waiting here lets the next
        // test step count on its windows and files being released; more than five seconds is
        // reported as failure.
        DWORD waited = WaitForSingleObject(process, 5000);
        CloseHandle(process);
        return waited == WAIT_OBJECT_0 ? 0 : 1;
    }
    if (cmd == L"handles") {
        // GetProcessHandleCount answers 0 under Wine: count the handle values
        // that can be duplicated out of the process instead.
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
        if (!process)
            return 1;
        unsigned count = 0;
        // Handle values are multiples of 4, so the loop tries the 32767 values from 4 to 0x1FFFC.
        // The result is good for comparing two counts of the same process, for example before and
        // after a run.
        for (UINT_PTR value = 4; value < 0x20000; value += 4) {
            HANDLE copy = nullptr;
            if (DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS)) {
                ++count;
                // Closed at once, so that this process's own handle table does not fill up with
                // copies.
                CloseHandle(copy);
            }
        }
        CloseHandle(process);
        out(std::to_string(count) + "\n");
        return 0;
    }
    if (cmd == L"close") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        // Posted, not sent: the command returns before the window has acted on it, even if the
        // program first asks a question. A test that needs the window closed follows with gone.
        PostMessageW(w, WM_CLOSE, 0, 0);
        return 0;
    }
    if (cmd == L"activate") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        // Windows may refuse to change the foreground window, so the call's result becomes the
        // exit code.
        return SetForegroundWindow(w) ? 0 : 1;
    }
    if (cmd == L"move") {
        if (!needArgs(3))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        // The flags keep size, Z order and activation as they are; the two zeros for the size are
        // ignored because of SWP_NOSIZE.
        return SetWindowPos(w, nullptr, _wtoi(arg(3)), _wtoi(arg(4)), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
    }
    if (cmd == L"timer") {
        if (!needArgs(1))
            return 2;
        int count = _wtoi(arg(2));
        // _wtoi gives 0 for text that is no number, so that, 0 and negative counts all fall back
        // to 200 ticks.
        return timerCeiling(count > 0 ? count : 200);
    }
    if (cmd == L"textwatch") {
        if (!needArgs(4))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        return textWatch(w, arg(3), _wtoi(arg(4)), _wtoi(arg(5)));
    }
    if (cmd == L"control") {
        if (!needArgs(2))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        HWND control = GetDlgItem(w, _wtoi(arg(3)));
        if (!control) {
            err("kvinspect: no control " + utf8(arg(3)) + "\n");
            return 1;
        }
        RECT r;
        GetWindowRect(control, &r);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom,
                      static_cast<long>(SendMessageW(control, BM_GETCHECK, 0, 0)));
        out(buf);
        return 0;
    }
    if (cmd == L"sel") {
        if (!needArgs(2))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        HWND child = findChild(w, arg(3));
        if (!child)
            return 1;
        DWORD start = 0, end = 0;
        // The positions come back through the two pointers, not the return value, which packs them
        // into 16 bits each and cannot express positions beyond 65535.
        SendMessageW(child, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        out(std::to_string(start) + " " + std::to_string(end) + "\n");
        return 0;
    }
    if (cmd == L"rect") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        RECT window, client;
        GetWindowRect(w, &window);
        GetClientRect(w, &client);
        // The client rectangle starts at 0,0 in its own coordinates; mapping both corners to the
        // screen makes it comparable with the window rectangle printed beside it.
        MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&client), 2);
        char buf[160];
        std::snprintf(buf, sizeof buf, "window %ld %ld %ld %ld client %ld %ld %ld %ld\n",
                      window.left, window.top, window.right, window.bottom, client.left,
                      client.top, client.right, client.bottom);
        out(buf);
        return 0;
    }
    if (cmd == L"charpos") {
        if (!needArgs(3))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        HWND child = findChild(w, arg(3));
        if (!child)
            return 1;
        std::string lines;
        // Each index gives exactly one line, "none" included, so the caller can match answers to
        // arguments by their order.
        for (int i = 4; i < argc; ++i) {
            // The answer packs signed 16-bit client coordinates of the child.
            LRESULT packed = SendMessageW(child, EM_POSFROMCHAR, _wtoi(arg(i)), 0);
            if (packed == -1) {  // no such character
                lines += "none\n";
                continue;
            }
            POINT p{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
            MapWindowPoints(child, w, &p, 1);
            lines += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        out(lines);
        return 0;
    }
    if (cmd == L"hittest") {
        if (!needArgs(2))
            return 2;
        POINT p{_wtoi(arg(2)), _wtoi(arg(3))};
        HWND w = WindowFromPoint(p);
        if (!w)
            return 1;
        // WM_NCHITTEST takes screen coordinates, so the point goes in unconverted. The answer is
        // the window's own view of the place, such as 1 for HTCLIENT or 2 for HTCAPTION.
        LRESULT code = SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        out(hex(w) + " " + utf8(className(w)) + "|" + utf8(windowText(w)) + " " +
            std::to_string(static_cast<long long>(code)) + "\n");
        return 0;
    }
    if (cmd == L"popup") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        const DWORD thread = GetWindowThreadProcessId(w, nullptr);
        // An open menu is a top-level window of the system class #32768 and not a child of the
        // program's window, so it is recognised by its thread. Menu windows that are hidden or
        // belong to other threads are passed over, and the first that remains is reported.
        for (HWND p = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); p;
             p = FindWindowExW(nullptr, p, L"#32768", nullptr)) {
            if (!IsWindowVisible(p) || GetWindowThreadProcessId(p, nullptr) != thread)
                continue;
            RECT r;
            GetWindowRect(p, &r);
            char buf[100];
            std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
            out(buf);
            return 0;
        }
        return 1;
    }
    if (cmd == L"capture") {
        GUITHREADINFO a = {}, b = {};
        a.cbSize = b.cbSize = sizeof a;
        // Thread 0 means the foreground thread; the second query is for TITLE's thread and is left
        // out without a TITLE, which leaves its fields 0. The success flags are printed with the
        // values, so the exit code is 0 either way.
        BOOL okA = GetGUIThreadInfo(0, &a);
        HWND w = arg(2) ? findTop(arg(2)) : nullptr;
        BOOL okB = w && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &b);
        char buf[200];
        std::snprintf(buf, sizeof buf, "fg %d %p %lx  thread %d %p %lx\n", okA, (void*)a.hwndCapture, a.flags, okB, (void*)b.hwndCapture, b.flags);
        out(buf);
        return 0;
    }
    if (cmd == L"menumode" || cmd == L"movesize") {
        if (!needArgs(1))
            return 2;
        HWND w = findTop(arg(2));
        if (int rc = needWindow(w, arg(2)))
            return rc;
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info))
            return 1;
        out((info.flags & (cmd == L"menumode" ? GUI_INMENUMODE : GUI_INMOVESIZE)) ? "1\n" : "0\n");
        return 0;
    }
    if (cmd == L"panel" || cmd == L"items") {
        HWND panel = findPanel();
        if (!panel) {
            err("kvinspect: no panel of the player is open\n");
            return 1;
        }
        RECT r{};
        GetWindowRect(panel, &r);
        char buf[160];
        if (cmd == L"panel") {
            POINT client{0, 0};
            ClientToScreen(panel, &client);
            GUITHREADINFO info = {};
            info.cbSize = sizeof info;
            int focus = 0;
            // The focus counts only when it is on a direct child of the panel. Inside a combo box,
            // for example, it may be on the edit field, whose parent is the combo box, and then 0
            // is printed.
            if (GetGUIThreadInfo(GetWindowThreadProcessId(panel, nullptr), &info) && info.hwndFocus &&
                GetParent(info.hwndFocus) == panel)
                focus = GetDlgCtrlID(info.hwndFocus);
            std::snprintf(buf, sizeof buf, "%s %ld %ld %ld %ld %d %ld %ld %d\n", hex(panel).c_str(), r.left, r.top,
                          r.right, r.bottom, GetForegroundWindow() == panel ? 1 : 0, client.x, client.y, focus);
            out(buf);
            return 0;
        }
        for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            GetWindowRect(child, &r);
            // Only a button gives BM_GETCHECK this meaning, so the class is checked as well and
            // other controls report 0.
            const bool checked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED &&
                                 _wcsicmp(className(child).c_str(), L"Button") == 0;
            std::snprintf(buf, sizeof buf, "%d %s %d %d %d %ld %ld %ld %ld|", GetDlgCtrlID(child),
                          utf8(className(child)).c_str(), IsWindowVisible(child) ? 1 : 0,
                          IsWindowEnabled(child) ? 1 : 0, checked ? 1 : 0, r.left, r.top, r.right, r.bottom);
            std::string text;
            // Works on UTF-8 bytes. The cast matters where char is signed: bytes from 0x80 up
            // would otherwise be negative, fall below 0x20 and turn each accented letter into
            // question marks.
            for (char c : utf8(windowText(child))) {
                if (c == '\r') text += "\\r";
                else if (c == '\n') text += "\\n";
                else if (static_cast<unsigned char>(c) < 0x20) text += "?";  // an icon's resource id, say
                else text += c;
            }
            // The text is joined on as a string and not formatted into buf, whose fixed size only
            // has to hold the numbers and the class name.
            out(buf + text + "\n");
        }
        return 0;
    }
    if (cmd == L"dpi") {
        HDC screen = GetDC(nullptr);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %d\n", GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
        out(buf);
        return 0;
    }
    if (cmd == L"fit") {
        HWND panel = findPanel();
        if (!panel) {
            err("kvinspect: no panel of the player is open\n");
            return 1;
        }
        out(fitReport(panel));
        return 0;
    }
    // The argument count is part of the condition, so redraw without N runs on to the usage
    // message at the end.
    if (cmd == L"redraw" && argc >= 3) {
        HWND panel = findPanel();
        if (!panel) {
            err("kvinspect: no panel of the player is open\n");
            return 1;
        }
        const int n = _wtoi(argv[2]);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        // RDW_UPDATENOW has the painting done before each call returns, so the measured time
        // covers the repaints and not just the marking of areas as invalid.
        for (int i = 0; i < n; ++i)
            RedrawWindow(panel, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        QueryPerformanceCounter(&end);
        char buf[64];
        // Counter units become microseconds per repaint: 500,000 units at 10,000,000 a second for
        // N = 10 give 5000.0. An N of 0 or less prints 0.0 and avoids the division.
        std::snprintf(buf, sizeof buf, "%.1f\n",
                      n > 0 ? (end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / n : 0.0);
        out(buf);
        return 0;
    }
    // The three forms of clip are told apart by their arguments, so their order matters: the plain
    // query below has no test of its own and has to come last. A fifth argument implies the ones
    // before it.
    if (cmd == L"clip" && arg(2) && arg(5)) {
        const RECT r{_wtoi(arg(2)), _wtoi(arg(3)), _wtoi(arg(4)), _wtoi(arg(5))};
        return ClipCursor(&r) ? 0 : 1;
    }
    if (cmd == L"clip" && arg(2) && std::wstring(arg(2)) == L"none")
        return ClipCursor(nullptr) ? 0 : 1;
    if (cmd == L"clip") {
        RECT r{};
        GetClipCursor(&r);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        out(buf);
        return 0;
    }
    err(usage);
    return 2;
}

}  // namespace

// Takes the arguments from the wide command line instead of main's own parameters, so that titles
// with characters outside the ANSI code page reach the lookups unchanged.
int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;
    int rc = run(argc, argv);
    // CommandLineToArgvW returns the pointers and the strings in one block, freed by one
    // LocalFree. It has to wait until run is done, because the commands use these strings
    // directly.
    LocalFree(argv);
    return rc;
}

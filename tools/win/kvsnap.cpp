// kvsnap.exe HWND...: what the given windows show, for tools/play's
// --snapshot.  For each top-level window that still exists, in the order
// given (a repeated one once): "window TITLE", then for each of its edit
// controls, in the order of the window's children, "edit N" and each line
// of its text as "  | LINE".  UTF-8 on stdout, lines ended by "\n": a
// stable form that diffs well.
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// WM_GETTEXT, with a bound on a program that does not answer.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"?";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &got))
        return L"?";
    text.resize(got);
    return text;
}

BOOL CALLBACK TakeEdit(HWND child, LPARAM edits) {
    wchar_t name[64];
    if (GetClassNameW(child, name, 64) && lstrcmpiW(name, L"Edit") == 0)
        reinterpret_cast<std::vector<HWND>*>(edits)->push_back(child);
    return TRUE;
}

// A line per line of the text; CR LF, CR and LF each end one, a last
// empty line is not written.
void AddLines(std::string* out, const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (i < text.size() || !line.empty()) *out += "  | " + line + "\n";
        line.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::set<HWND> seen;
    for (int i = 1; i < argc; ++i) {
        HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[i], nullptr, 10)));
        if (!window || !IsWindow(window) || !seen.insert(window).second) continue;
        out += "window " + Utf8(TextOf(window)) + "\n";
        std::vector<HWND> edits;
        EnumChildWindows(window, TakeEdit, reinterpret_cast<LPARAM>(&edits));
        for (std::size_t n = 0; n < edits.size(); ++n) {
            out += "edit " + std::to_string(n + 1) + "\n";
            AddLines(&out, Utf8(TextOf(edits[n])));
        }
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
}

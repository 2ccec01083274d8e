// Files by their UTF-8 names: the engine keeps every name in UTF-8 and the
// system is asked through its wide-character calls, so that a name outside
// the code page of the moment opens all the same.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide.h"

std::wstring WideFromUtf8(const char* text) {
    if (!text) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));  // the terminating NUL
    return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
    if (!text) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

std::FILE* SysOpenFile(const char* name, const char* mode) {
    const std::wstring wideName = WideFromUtf8(name);
    const std::wstring wideMode = WideFromUtf8(mode);
    if (wideName.empty() || wideMode.empty()) return nullptr;  // also a name that is no UTF-8
    return _wfopen(wideName.c_str(), wideMode.c_str());
}

bool SysReplaceFile(const char* from, const char* to) {
    const std::wstring wideFrom = WideFromUtf8(from), wideTo = WideFromUtf8(to);
    return !wideFrom.empty() && !wideTo.empty() &&
           MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool SysDeleteFile(const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    return !wideName.empty() && DeleteFileW(wideName.c_str()) != FALSE;
}

bool SysIsFolder(const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    if (wideName.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wideName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

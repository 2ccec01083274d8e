// UTF-8, the engine's encoding of names, and the system's wide characters.
// Empty for null, and WideFromUtf8 also for text that is no valid UTF-8.
#pragma once

#include <string>

std::wstring WideFromUtf8(const char* text);
std::string Utf8FromWide(const wchar_t* text);

// UTF-8 <-> UTF-16 at the edge of the window system: toolkit texts are UTF-8 bytes, the wide
// Win32 functions take UTF-16. Bytes that are not UTF-8 become U+FFFD (these texts are shown,
// not used as names), and embedded NULs pass through as they are.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

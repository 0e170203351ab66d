// The conversions of Win32Text.h with MultiByteToWideChar/WideCharToMultiByte (CP_UTF8). Both
// calls fail on zero-length input and take int lengths, so empty and huge texts are handled
// before them.
#include "platform/toolkit/win32/Win32Text.h"

#include <windows.h>

#include <limits>
#include <new>

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty())
    return std::wstring();
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::bad_alloc();
  const int lengthBytes = static_cast<int>(utf8.size());
  const int lengthChars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), lengthBytes, nullptr, 0);
  if (lengthChars <= 0)
    return std::wstring();
  std::wstring wide(static_cast<std::size_t>(lengthChars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), lengthBytes, wide.data(), lengthChars);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty())
    return std::string();
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3))
    throw std::bad_alloc();
  const int lengthChars = static_cast<int>(wide.size());
  const int lengthBytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), lengthChars, nullptr, 0, nullptr, nullptr);
  if (lengthBytes <= 0)
    return std::string();
  std::string utf8(static_cast<std::size_t>(lengthBytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), lengthChars, utf8.data(), lengthBytes, nullptr,
                      nullptr);
  return utf8;
}

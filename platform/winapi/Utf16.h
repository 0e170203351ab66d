// UTF-8 <-> UTF-16 for every Windows program in the repo: our texts are UTF-8 bytes, the wide
// Win32 functions take UTF-16 (and the ANSI ones give the code page's bytes). Header-only and
// toolkit-free, like Handles.h.
//
// Two kinds of conversion, named for their error policy:
// - Widen/Narrow replace what does not convert with U+FFFD: for texts that are shown.
// - WidenExact/NarrowExact refuse it (false): for names, where a replaced character would
//   name another file.
// And CodePageToUtf8, for a text an ANSI call gave (CP_ACP), to be shown.
// Embedded NULs pass through as they are.
#pragma once

#include <windows.h>

#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace winapi {

namespace detail {
// Both calls fail on zero-length input and take int lengths, so empty and huge texts are
// handled before them.
inline bool Widen(std::string_view text, UINT codePage, DWORD flags, std::wstring& wide) {
  wide.clear();
  if (text.empty())
    return true;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::bad_alloc();
  const int lengthBytes = static_cast<int>(text.size());
  const int lengthChars =
      ::MultiByteToWideChar(codePage, flags, text.data(), lengthBytes, nullptr, 0);
  if (lengthChars <= 0)
    return false;
  wide.resize(static_cast<std::size_t>(lengthChars));
  return ::MultiByteToWideChar(codePage, flags, text.data(), lengthBytes, wide.data(),
                               lengthChars) == lengthChars;
}

inline bool Narrow(std::wstring_view wide, DWORD flags, std::string& utf8) {
  utf8.clear();
  if (wide.empty())
    return true;
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3))
    throw std::bad_alloc();
  const int lengthChars = static_cast<int>(wide.size());
  const int lengthBytes =
      ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), lengthChars, nullptr, 0, nullptr, nullptr);
  if (lengthBytes <= 0)
    return false;
  utf8.resize(static_cast<std::size_t>(lengthBytes));
  return ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), lengthChars, utf8.data(), lengthBytes,
                               nullptr, nullptr) == lengthBytes;
}
}  // namespace detail

inline std::wstring Widen(std::string_view utf8) {
  std::wstring wide;
  detail::Widen(utf8, CP_UTF8, 0, wide);
  return wide;
}

inline std::string Narrow(std::wstring_view wide) {
  std::string utf8;
  detail::Narrow(wide, 0, utf8);
  return utf8;
}

// False, and wide empty, when utf8 is not well-formed UTF-8.
inline bool WidenExact(std::string_view utf8, std::wstring& wide) {
  if (detail::Widen(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, wide))
    return true;
  wide.clear();
  return false;
}

// False, and utf8 empty, when wide holds an unpaired surrogate.
inline bool NarrowExact(std::wstring_view wide, std::string& utf8) {
  if (detail::Narrow(wide, WC_ERR_INVALID_CHARS, utf8))
    return true;
  utf8.clear();
  return false;
}

// text in codePage as UTF-8. The code page's own rules replace what it cannot carry; a text the
// call refuses outright (a code page the system does not have) comes back as it was, which is
// still better to show than nothing.
inline std::string CodePageToUtf8(std::string_view text, UINT codePage) {
  std::wstring wide;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !detail::Widen(text, codePage, 0, wide))
    return std::string(text);
  return Narrow(wide);
}

}  // namespace winapi

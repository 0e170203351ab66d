// The registry seam on Windows: a thin pass-through to advapi32. The ANSI calls hand names and
// texts out in the system's ANSI code page exactly as the registry converts them (with the code
// page's best fit); the wide ones hand out the registry's own UTF-16, char16_t here and wchar_t
// (16 bits on Windows) there. The connect takes its machine name in UTF-8 and converts it exactly.
#include <windows.h>

#include <string>

#include "platform/registry/RegistryApi.h"
#include "platform/winapi/Utf16.h"

namespace regapi {

namespace {
HKEY Native(Key key) {
  return reinterpret_cast<HKEY>(key);
}
const wchar_t* Native(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
wchar_t* Native(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}

// The value calls' type and size, in both families: through DWORDs, each only when asked for.
template <typename Call>
Status WithTypeAndSize(std::uint32_t* type, std::uint32_t* sizeBytes, Call call) {
  DWORD nativeType = 0;
  DWORD size = sizeBytes != nullptr ? *sizeBytes : 0;
  const LONG status = call(type ? &nativeType : nullptr, sizeBytes ? &size : nullptr);
  if (type != nullptr)
    *type = nativeType;
  if (sizeBytes != nullptr)
    *sizeBytes = size;
  return status;
}
}  // namespace

static_assert(sizeof(DWORD) == sizeof(std::uint32_t));
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(LONG) == sizeof(Status));

Status OpenKey(Key base, const char* subKey, std::uint32_t options, std::uint32_t sam,
               Key* result) {
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExA(Native(base), subKey, options, sam, &opened);
  *result = status == ERROR_SUCCESS ? reinterpret_cast<Key>(opened) : nullptr;
  return status;
}

Status QueryInfoKey(Key key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLenChars) {
  DWORD count = 0;
  DWORD maxLen = 0;
  const LONG status = RegQueryInfoKeyA(Native(key), nullptr, nullptr, nullptr, &count, &maxLen,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (subKeys != nullptr)
    *subKeys = count;
  if (maxSubKeyLenChars != nullptr)
    *maxSubKeyLenChars = maxLen;
  return status;
}

Status EnumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLenChars) {
  DWORD len = *nameLenChars;
  const LONG status =
      RegEnumKeyExA(Native(key), index, name, &len, nullptr, nullptr, nullptr, nullptr);
  *nameLenChars = len;
  return status;
}

Status QueryValue(Key key, const char* name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* sizeBytes) {
  return WithTypeAndSize(type, sizeBytes, [&](DWORD* nativeType, DWORD* size) {
    return RegQueryValueExA(Native(key), name, nullptr, nativeType, data, size);
  });
}

Status EnumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLenChars,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* sizeBytes) {
  DWORD nameLen = *nameLenChars;
  const Status status = WithTypeAndSize(type, sizeBytes, [&](DWORD* nativeType, DWORD* size) {
    return RegEnumValueA(Native(key), index, name, &nameLen, nullptr, nativeType, data, size);
  });
  *nameLenChars = nameLen;
  return status;
}

Status OpenKeyW(Key base, const char16_t* subKey, std::uint32_t options, std::uint32_t sam,
                Key* result) {
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExW(Native(base), Native(subKey), options, sam, &opened);
  *result = status == ERROR_SUCCESS ? reinterpret_cast<Key>(opened) : nullptr;
  return status;
}

Status QueryInfoKeyW(Key key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLenChars,
                     std::uint32_t* values, std::uint32_t* maxValueNameLenChars) {
  DWORD counts[4] = {};
  const auto ask = [&counts](const std::uint32_t* wanted, int slot) {
    return wanted != nullptr ? &counts[slot] : nullptr;
  };
  const LONG status = RegQueryInfoKeyW(Native(key), nullptr, nullptr, nullptr, ask(subKeys, 0),
                                       ask(maxSubKeyLenChars, 1), nullptr, ask(values, 2),
                                       ask(maxValueNameLenChars, 3), nullptr, nullptr, nullptr);
  std::uint32_t* const out[4] = {subKeys, maxSubKeyLenChars, values, maxValueNameLenChars};
  for (int slot = 0; slot < 4; ++slot) {
    if (out[slot] != nullptr)
      *out[slot] = counts[slot];
  }
  return status;
}

Status EnumKeyW(Key key, std::uint32_t index, char16_t* name, std::uint32_t* nameLenChars) {
  DWORD len = *nameLenChars;
  const LONG status =
      RegEnumKeyExW(Native(key), index, Native(name), &len, nullptr, nullptr, nullptr, nullptr);
  *nameLenChars = len;
  return status;
}

Status QueryValueW(Key key, const char16_t* name, std::uint32_t* type, std::uint8_t* data,
                   std::uint32_t* sizeBytes) {
  return WithTypeAndSize(type, sizeBytes, [&](DWORD* nativeType, DWORD* size) {
    return RegQueryValueExW(Native(key), Native(name), nullptr, nativeType, data, size);
  });
}

Status EnumValueW(Key key, std::uint32_t index, char16_t* name, std::uint32_t* nameLenChars,
                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* sizeBytes) {
  DWORD nameLen = *nameLenChars;
  const Status status = WithTypeAndSize(type, sizeBytes, [&](DWORD* nativeType, DWORD* size) {
    return RegEnumValueW(Native(key), index, Native(name), &nameLen, nullptr, nativeType, data,
                         size);
  });
  *nameLenChars = nameLen;
  return status;
}

bool IsExactAnsiForm(const char16_t* wide, std::uint32_t wideChars, const char* ansi,
                     std::uint32_t ansiBytes) {
  if (wideChars == 0)
    return ansiBytes == 0;
  // An ANSI code page of UTF-8 (Windows' "Use Unicode UTF-8" option) has no best fit, and there
  // the call refuses WC_NO_BEST_FIT_CHARS and a used-default flag: what UTF-8 cannot carry is a
  // lone surrogate, which WC_ERR_INVALID_CHARS makes the call fail on.
  const UINT codePage = GetACP();
  const bool utf8 = codePage == CP_UTF8;
  BOOL usedDefault = FALSE;
  // One byte more than the ANSI form: a longer exact form fails the call, and is no match.
  std::string exact(std::size_t{ansiBytes} + 1, '\0');
  const int lengthBytes =
      WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                          Native(wide), static_cast<int>(wideChars), exact.data(),
                          static_cast<int>(exact.size()), nullptr, utf8 ? nullptr : &usedDefault);
  return lengthBytes == static_cast<int>(ansiBytes) && !usedDefault &&
         exact.compare(0, ansiBytes, ansi, ansiBytes) == 0;
}

Status ConnectRegistry(const char* machineUtf8, Key predefined, Key* result) {
  *result = nullptr;
  std::wstring machine;
  // A name that is not UTF-8 names no machine we could reach; a replacement character would
  // name another one.
  if (machineUtf8 != nullptr && !winapi::WidenExact(machineUtf8, machine))
    return ERROR_BAD_NETPATH;
  HKEY connected = nullptr;
  const LONG status = RegConnectRegistryW(machine.empty() ? nullptr : machine.c_str(),
                                          Native(predefined), &connected);
  if (status == ERROR_SUCCESS)
    *result = reinterpret_cast<Key>(connected);
  return status;
}

Status CloseKey(Key key) {
  return RegCloseKey(Native(key));
}

}  // namespace regapi

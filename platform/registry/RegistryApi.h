// The registry seam: the advapi32 calls the programs read the registry with, under their Win32
// signatures, return codes and size rules (sizes in bytes unless a name says Chars).
// A program links exactly one backend: win32/ (advapi32 itself) or memory/ (an in-memory
// registry with the same semantics, for tests).
//
// Two families: the ANSI calls (char, the system's ANSI code page, what the window's scan reads
// with) and the wide calls (RegXxxW, UTF-16 as char16_t, for readers that must keep every name and
// text whole). Wide sizes follow RegXxxW: names in UTF-16 units, data in bytes.
#pragma once

#include <cstdint>

#include "platform/runtime/Win32Errors.h"

namespace regapi {

struct KeyObject;
using Key = KeyObject*;  // an HKEY
// Status and the ERROR_* codes (kSuccess, kAccessDenied, ...) are the seams' shared ones.
using namespace win32error;

// A predefined root key (HKEY_LOCAL_MACHINE...): the sign-extended 0x8000000x patterns.
inline bool IsPredefinedKey(Key key) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
  const std::uint64_t high = sizeof(Key) == 8 ? 0xFFFFFFFF80000000ull : 0x80000000ull;
  return (bits & high) == high;
}

// The predefined root keys have the same bit patterns as Windows' HKEY_* constants.
inline Key PredefinedKey(std::uint32_t id) {
  return reinterpret_cast<Key>(static_cast<std::intptr_t>(static_cast<std::int32_t>(id)));
}
inline Key LocalMachine() {
  return PredefinedKey(0x80000002u);
}
inline Key CurrentUser() {
  return PredefinedKey(0x80000001u);
}

inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kStandardRightsRead = 0x20000;
inline constexpr std::uint32_t kKeyRead = 0x20019;
// The registry view an open resolves in, added to its access mask. Without either, a 64-bit
// program opens the native (64-bit) view.
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;  // KEY_WOW64_64KEY
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;  // KEY_WOW64_32KEY

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// The longest key name the registry allows, in characters, without the terminating NUL.
inline constexpr std::uint32_t kMaxKeyNameChars = 255;

// RegOpenKeyExA(base, subKey, options, sam, result)
Status OpenKey(Key base, const char* subKey, std::uint32_t options, std::uint32_t sam, Key* result);
// RegQueryInfoKeyA(key, ...) with only the sub-key count and the longest sub-key name asked
// for; either pointer may be null.
Status QueryInfoKey(Key key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLenChars);
// RegEnumKeyExA(key, index, name, nameLenChars, NULL, NULL, NULL, NULL). On entry
// *nameLenChars is the buffer's size including room for the NUL; on success it is the name's
// length without it.
Status EnumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLenChars);
// RegQueryValueExA(key, name, NULL, type, data, sizeBytes); name may be null or empty for the
// default value.
Status QueryValue(Key key, const char* name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* sizeBytes);
// RegEnumValueA(key, index, name, nameLenChars, NULL, type, data, sizeBytes). type, data and
// sizeBytes may be null. On entry *nameLenChars is the buffer's size including the NUL; on
// success the name's length without it.
Status EnumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLenChars,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* sizeBytes);
// The wide calls, as RegXxxW. A name is NUL-terminated UTF-16; *nameLenChars counts UTF-16
// units (on entry the buffer's size with room for the NUL, on success the name's length
// without it); data sizes are bytes, and string data comes back as the registry holds it
// (UTF-16LE, an odd size or a missing NUL included).
//
// RegOpenKeyExW(base, subKey, options, sam, result)
Status OpenKeyW(Key base, const char16_t* subKey, std::uint32_t options, std::uint32_t sam,
                Key* result);
// RegQueryInfoKeyW(key, ...) with the sub-key and value counts and the longest sub-key and value
// names (UTF-16 units, without the NUL) asked for; any pointer may be null.
Status QueryInfoKeyW(Key key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLenChars,
                     std::uint32_t* values, std::uint32_t* maxValueNameLenChars);
// RegEnumKeyExW(key, index, name, nameLenChars, NULL, NULL, NULL, NULL)
Status EnumKeyW(Key key, std::uint32_t index, char16_t* name, std::uint32_t* nameLenChars);
// RegQueryValueExW(key, name, NULL, type, data, sizeBytes); name may be null or empty for the
// default value.
Status QueryValueW(Key key, const char16_t* name, std::uint32_t* type, std::uint8_t* data,
                   std::uint32_t* sizeBytes);
// RegEnumValueW(key, index, name, nameLenChars, NULL, type, data, sizeBytes); type, data and
// sizeBytes may be null. Unlike RegEnumValueA it looks at the name first: a name without room
// for its NUL is refused unwritten (the type and the data's size still told), and a name that
// fits is written even when the data then does not.
Status EnumValueW(Key key, std::uint32_t index, char16_t* name, std::uint32_t* nameLenChars,
                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* sizeBytes);

// Whether ansi (ansiBytes long) is wide (wideChars UTF-16 units) exactly, in the ANSI code page
// the ANSI calls convert with: WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, ...) gives
// those bytes and uses no default character (in a UTF-8 code page, which has no best fit: the
// conversion has no lone surrogate to fail on). RegEnumKeyExA converts with the code page's best
// fit, so a name it lacks a character for comes out as another name: "v6ā" as "v6a" in code
// page 1252, or "v6?" where there is no near letter. Such a form names another key, or none, to
// every ANSI call.
bool IsExactAnsiForm(const char16_t* wide, std::uint32_t wideChars, const char* ansi,
                     std::uint32_t ansiBytes);

// RegConnectRegistryW(machine, predefined, result), the machine's name in UTF-8 (UTF-16 at the
// backend's edge); a null or empty name is the local machine. The result is closed with
// CloseKey.
Status ConnectRegistry(const char* machineUtf8, Key predefined, Key* result);
// RegCloseKey(key)
Status CloseKey(Key key);

}  // namespace regapi

#include "survey/Reading.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/Text.h"

namespace survey::detail {

namespace {

// No registry name is longer than a counted string can hold (32767 UTF-16 units): a listing
// that still asks for more is answering nonsense. The registry's documented limits (255 for a
// key, 16383 for a value) are not relied on: the native API can write past them.
constexpr std::uint32_t kMaxNameChars = 32768;
// A value that keeps growing between the size query and the read would be chased forever; a
// handful of rounds covers any honest writer.
constexpr int kMaxReadRounds = 8;

std::string WrongType(const char* name) {
  return "Invalid registry data type: \"" + std::string(name) + "\"";
}
std::string FailedRead(const char* name) {
  return "Failed to get data for value \"" + std::string(name) + "\"";
}

// A registry type as a note names it: in words, then as Windows spells it.
std::string TypeWords(std::uint32_t type) {
  constexpr std::uint32_t kRegDwordBigEndian = 5;
  constexpr std::uint32_t kRegLink = 6;
  static constexpr std::pair<std::uint32_t, const char*> kTypes[] = {
      {regapi::kRegNone, "a value without a type (REG_NONE)"},
      {regapi::kRegSz, "a text (REG_SZ)"},
      {regapi::kRegExpandSz, "a text (REG_EXPAND_SZ)"},
      {regapi::kRegBinary, "binary data (REG_BINARY)"},
      {regapi::kRegDword, "a number (REG_DWORD)"},
      {kRegDwordBigEndian, "a big-endian value (REG_DWORD_BIG_ENDIAN)"},
      {kRegLink, "a link (REG_LINK)"},
      {regapi::kRegMultiSz, "a list of texts (REG_MULTI_SZ)"},
      {regapi::kRegQword, "a 64-bit value (REG_QWORD)"},
  };
  for (const auto& [known, words] : kTypes) {
    if (known == type)
      return words;
  }
  return "a value of type " + std::to_string(type);
}

// "Release: a text (REG_SZ), not a number (REG_DWORD)": what was found and what was wanted.
std::string NotANumber(const char* name, std::uint32_t type) {
  return std::string(name) + ": " + TypeWords(type) + ", not " + TypeWords(regapi::kRegDword);
}

bool IsStringType(std::uint32_t type) {
  return type == regapi::kRegSz || type == regapi::kRegExpandSz;
}

// Lists a key's sub-key names (values false) or value names with RegEnum*W until there are no
// more: the buffer starts at the longest name the key's information gives and grows on
// ERROR_MORE_DATA up to kMaxNameChars. Returns the status that ended the listing
// (kNoMoreItems when it went through).
regapi::Status ListNames(regapi::Key key, bool values, std::vector<std::u16string>& names) {
  std::uint32_t longestKeyChars = 0;
  std::uint32_t longestValueChars = 0;
  regapi::QueryInfoKeyW(key, nullptr, &longestKeyChars, nullptr, &longestValueChars);
  const std::uint32_t firstChars = (values ? longestValueChars : longestKeyChars) + 1;
  std::u16string buffer(std::clamp<std::uint32_t>(firstChars, 1, kMaxNameChars), u'\0');
  for (std::uint32_t index = 0;; ++index) {
    regapi::Status status = regapi::kSuccess;
    std::uint32_t lengthChars = 0;
    for (;;) {
      lengthChars = static_cast<std::uint32_t>(buffer.size());
      status = values ? regapi::EnumValueW(key, index, buffer.data(), &lengthChars, nullptr,
                                           nullptr, nullptr)
                      : regapi::EnumKeyW(key, index, buffer.data(), &lengthChars);
      if (status != regapi::kMoreData || buffer.size() >= kMaxNameChars)
        break;
      buffer.resize(std::min<std::size_t>(buffer.size() * 2, kMaxNameChars));
    }
    if (status != regapi::kSuccess)
      return status;
    names.emplace_back(buffer.data(), std::min<std::size_t>(lengthChars, buffer.size()));
  }
}

}  // namespace

void Log::Fail(const char* scope, const char* value, std::string note) {
  if (failuresDecide_)
    inventory_.failures.push_back({scope, value, note});
  inventory_.notes.push_back(std::move(note));
}

Place Place::Below(std::string_view nameUtf8) const {
  return {where + "\\" + std::string(nameUtf8), scope};
}

Place PlaceOf(const char* viewLabel, std::string_view path, const char* scope) {
  return {std::string(viewLabel) + " view: " + std::string(path), scope};
}

std::u16string Wide(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::string Shown(std::u16string_view utf16) {
  return *text::Utf16ToUtf8(utf16, text::LoneSurrogate::Replace);
}

std::string CannotOpen(regapi::Status status) {
  return "cannot be opened (error " + std::to_string(status) + ")";
}

regapi::UniqueKey OpenForReading(regapi::Key base, std::u16string_view path, std::uint32_t samView,
                                 const Place& place, Log& log) {
  regapi::UniqueKey key;
  const std::u16string terminated(path);
  const regapi::Status status =
      regapi::OpenKeyW(base, terminated.c_str(), 0, regapi::kKeyRead | samView, key.put());
  if (status == regapi::kSuccess)
    return key;
  key.release();  // an open that failed gave no key, whatever it left in the slot
  if (status != regapi::kFileNotFound)
    log.Fail(place.scope, "", place.where + ": " + CannotOpen(status));
  return key;
}

std::optional<std::string> ReadStringAt(regapi::Key base, std::u16string_view path,
                                        std::uint32_t samView, const Place& place, const char* name,
                                        Log& log) {
  const regapi::UniqueKey key = OpenForReading(base, path, samView, place, log);
  if (!key)
    return std::nullopt;
  return KeyReader(key.get(), place, log).String(name);
}

std::optional<std::int32_t> ReadIntegerAt(regapi::Key base, std::u16string_view path,
                                          std::uint32_t samView, const Place& place,
                                          const char* name, Log& log) {
  const regapi::UniqueKey key = OpenForReading(base, path, samView, place, log);
  if (!key)
    return std::nullopt;
  return KeyReader(key.get(), place, log).Integer(name);
}

void KeyReader::Fail(const char* value, const std::string& message) {
  log_.Fail(place_.scope, value, place_.where + ": " + message);
}

bool KeyReader::Has(const char* name) const {
  std::uint32_t type = 0;
  std::uint32_t sizeBytes = 0;
  const std::u16string wide = Wide(name);
  const regapi::Status status = regapi::QueryValueW(key_, wide.c_str(), &type, nullptr, &sizeBytes);
  return status == regapi::kSuccess || status == regapi::kMoreData;
}

std::optional<std::string> KeyReader::String(const char* name) {
  const std::u16string wide = Wide(name);
  std::string data;
  // The first call, without a buffer, asks the size; a value that grows before the next call
  // answers ERROR_MORE_DATA with its new size.
  for (int round = 0; round < kMaxReadRounds; ++round) {
    std::uint32_t type = 0;
    auto sizeBytes = static_cast<std::uint32_t>(data.size());
    const regapi::Status status = regapi::QueryValueW(
        key_, wide.c_str(), &type,
        data.empty() ? nullptr : reinterpret_cast<std::uint8_t*>(data.data()), &sizeBytes);
    if (status == regapi::kFileNotFound)
      return std::nullopt;
    if (status == regapi::kMoreData || (status == regapi::kSuccess && sizeBytes > data.size())) {
      data.assign(sizeBytes, '\0');
      continue;
    }
    if (status != regapi::kSuccess)
      break;
    // sizeBytes is what the call wrote; nothing past it is the value's.
    data.resize(sizeBytes);
    if (data.empty())
      return std::string();  // a value without data has no type to be wrong
    if (!IsStringType(type)) {
      Fail(name, WrongType(name));
      return std::nullopt;
    }
    // The terminating NUL, where the writer stored one, is no part of the text.
    if (data.size() % 2 == 0 && data.ends_with(std::string_view("\0\0", 2)))
      data.resize(data.size() - 2);
    return text::Utf16LeBytesToUtf8(data, text::LoneSurrogate::Replace);
  }
  Fail(name, FailedRead(name));
  return std::nullopt;
}

std::optional<std::int32_t> KeyReader::Integer(const char* name) {
  const std::u16string wide = Wide(name);
  std::uint32_t type = 0;
  std::uint8_t data[4] = {};
  std::uint32_t sizeBytes = sizeof data;
  const regapi::Status status = regapi::QueryValueW(key_, wide.c_str(), &type, data, &sizeBytes);
  if (status == regapi::kFileNotFound)
    return std::nullopt;
  // A value of another type rarely fits four bytes (a text, a QWORD): its type is asked on its
  // own, so that the note says what the value is, not only that it could not be read.
  std::uint32_t probeBytes = 0;
  const bool typeKnown =
      status == regapi::kSuccess ||
      (status == regapi::kMoreData &&
       regapi::QueryValueW(key_, wide.c_str(), &type, nullptr, &probeBytes) == regapi::kSuccess);
  if (typeKnown && type != regapi::kRegDword) {
    Fail(name, NotANumber(name, type));
    return std::nullopt;
  }
  // A REG_DWORD of another size than four bytes, or a read that failed.
  if (status != regapi::kSuccess || sizeBytes != sizeof data) {
    Fail(name, FailedRead(name));
    return std::nullopt;
  }
  const std::uint32_t value =
      static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
      static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return static_cast<std::int32_t>(value);
}

std::vector<KeyName> KeyReader::SubKeyNames() {
  std::vector<std::u16string> exact;
  const regapi::Status status = ListNames(key_, false, exact);
  if (status != regapi::kNoMoreItems)
    Fail("", "listing the sub-keys failed with error " + std::to_string(status));
  std::vector<KeyName> names;
  for (std::u16string& name : exact) {
    std::string shown = Shown(name);
    names.push_back({std::move(name), std::move(shown)});
  }
  return names;
}

std::vector<std::string> KeyReader::ValueNames() {
  std::vector<std::u16string> exact;
  const regapi::Status status = ListNames(key_, true, exact);
  if (status != regapi::kNoMoreItems)
    Fail("", "listing the values failed with error " + std::to_string(status));
  std::vector<std::string> names;
  for (const std::u16string& name : exact)
    names.push_back(Shown(name));
  return names;
}

}  // namespace survey::detail

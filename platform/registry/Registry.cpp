#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime/Exception.h"

namespace {

[[noreturn]] void RaiseWrongType(const std::string& name) {
  throw ERegistryException(FormatText("Invalid registry data type: \"%s\"", name));
}

[[noreturn]] void RaiseFailedRead(const std::string& name) {
  throw ERegistryException(FormatText("Failed to get data for value \"%s\"", name));
}

bool IsStringType(std::uint32_t type) {
  return type == regapi::kRegSz || type == regapi::kRegExpandSz;
}

// No sub-key name comes near this many bytes in its ANSI form (255 characters of at most four
// bytes each); a call that still asks for more is answering nonsense.
constexpr std::size_t kMaxNameBytes = 64 * 1024;

// A value that keeps growing between our size query and our read would make us chase it
// forever; a handful of rounds covers any honest writer.
constexpr int kMaxReadRounds = 8;

// An enumeration call into buffer, with buffer's size on entry, grown and asked again while it
// answers ERROR_MORE_DATA (a longer name than the count promised: added while we list, or an
// ANSI form longer than two bytes a character), up to maxChars.
template <typename Char, typename Call>
regapi::Status EnumGrowing(std::vector<Char>& buffer, std::size_t maxChars,
                           std::uint32_t* lengthChars, Call call) {
  while (true) {
    *lengthChars = static_cast<std::uint32_t>(buffer.size());
    const regapi::Status status = call(buffer.data(), lengthChars);
    if (status != regapi::kMoreData || buffer.size() >= maxChars)
      return status;
    buffer.resize(std::min(2 * buffer.size(), maxChars));
  }
}

}  // namespace

TRegistry::TRegistry(std::uint32_t access) : access_(access), rootKey_(regapi::CurrentUser()) {}

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(regapi::Key root) {
  CloseKey();
  rootKey_ = root;
}

std::pair<regapi::Key, std::string> TRegistry::Resolve(const std::string& path) const {
  if (!path.empty() && path.front() == '\\')
    return {rootKey_, path.substr(1)};
  return {currentKey_ != nullptr ? currentKey_ : rootKey_, path};
}

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  auto [base, relative] = Resolve(path);
  regapi::Key opened = nullptr;
  if (regapi::OpenKey(base, relative.c_str(), 0, regapi::kKeyRead | View(), &opened) !=
      regapi::kSuccess) {
    return false;
  }
  CloseKey();
  currentKey_ = opened;
  return true;
}

void TRegistry::CloseKey() noexcept {
  if (currentKey_ == nullptr)
    return;
  regapi::CloseKey(currentKey_);
  currentKey_ = nullptr;
}

void TRegistry::GetKeyNames(TStringList& list) const {
  list.Clear();
  std::uint32_t count = 0;
  std::uint32_t longestChars = 0;
  if (currentKey_ == nullptr ||
      regapi::QueryInfoKey(currentKey_, &count, &longestChars) != regapi::kSuccess) {
    return;
  }
  // The longest name comes in characters, the listing wants bytes: in a double-byte code page
  // a character takes two, so that much room is made at once and more when a call asks for it.
  std::vector<char> ansi(std::min<std::size_t>(2 * std::size_t{longestChars} + 1, kMaxNameBytes));
  std::vector<char16_t> wide(regapi::kMaxKeyNameChars + 1);
  for (std::uint32_t index = 0; index < count; ++index) {
    std::uint32_t lengthBytes = 0;
    const regapi::Status status =
        EnumGrowing(ansi, kMaxNameBytes, &lengthBytes, [&](char* name, std::uint32_t* length) {
          return regapi::EnumKey(currentKey_, index, name, length);
        });
    if (status == regapi::kNoMoreItems)
      break;  // keys went away while we listed
    // A name that cannot be read is passed over; the names after it are still listed. So is
    // one with a NUL inside: the ANSI calls would take it for the name before the NUL and
    // open another key, and no ANSI call can open it.
    if (status != regapi::kSuccess || std::memchr(ansi.data(), '\0', lengthBytes) != nullptr)
      continue;
    // And so is one the code page cannot carry exactly: its ANSI form is a best fit ("v6ā" as
    // "v6a") or has a '?', which opens another key of that name if there is one. The same
    // index through the wide call is the name itself; a key added or removed between the two
    // calls makes them disagree, and that name is passed over too.
    std::uint32_t lengthChars = 0;
    if (EnumGrowing(wide, kMaxNameBytes, &lengthChars,
                    [&](char16_t* name, std::uint32_t* length) {
                      return regapi::EnumKeyW(currentKey_, index, name, length);
                    }) != regapi::kSuccess ||
        !regapi::IsExactAnsiForm(wide.data(), lengthChars, ansi.data(), lengthBytes)) {
      continue;
    }
    list.Add(std::string(ansi.data(), lengthBytes));
  }
}

bool TRegistry::ValueExists(const std::string& name) const {
  std::uint32_t type = 0;
  std::uint32_t sizeBytes = 0;
  return regapi::QueryValue(ValueKey(), name.c_str(), &type, nullptr, &sizeBytes) ==
         regapi::kSuccess;
}

bool TRegistry::KeyExists(const std::string& path) const {
  auto [base, relative] = Resolve(path);
  regapi::Key opened = nullptr;
  constexpr std::uint32_t kProbeAccess =
      regapi::kStandardRightsRead | regapi::kKeyQueryValue | regapi::kKeyEnumerateSubKeys;
  if (regapi::OpenKey(base, relative.c_str(), 0, kProbeAccess | View(), &opened) !=
      regapi::kSuccess) {
    return false;
  }
  regapi::CloseKey(opened);
  return true;
}

std::string TRegistry::ReadString(const std::string& name) const {
  std::uint32_t type = 0;
  std::uint32_t sizeBytes = 0;
  const regapi::Status probe =
      regapi::QueryValue(ValueKey(), name.c_str(), &type, nullptr, &sizeBytes);
  if (probe == regapi::kFileNotFound)
    return std::string();
  if (probe != regapi::kSuccess)
    RaiseFailedRead(name);
  // A value that holds no data has no type to be wrong: it reads as empty text.
  if (sizeBytes == 0)
    return std::string();
  if (!IsStringType(type))
    RaiseWrongType(name);

  std::vector<std::uint8_t> data;
  for (int round = 0; round < kMaxReadRounds; ++round) {
    data.resize(sizeBytes);
    const regapi::Status status =
        regapi::QueryValue(ValueKey(), name.c_str(), &type, data.data(), &sizeBytes);
    if (status == regapi::kMoreData)
      continue;  // it grew; sizeBytes holds the new size
    if (status == regapi::kFileNotFound)
      return std::string();
    if (status != regapi::kSuccess)
      RaiseFailedRead(name);
    if (sizeBytes == 0)
      return std::string();  // emptied between the two calls
    if (!IsStringType(type))
      RaiseWrongType(name);
    // sizeBytes is what the call wrote; nothing past it is the value's, even if the buffer is
    // larger because the value shrank.
    std::size_t length = std::min<std::size_t>(sizeBytes, data.size());
    if (length > 0 && data[length - 1] == 0)
      --length;
    return std::string(reinterpret_cast<const char*>(data.data()), length);
  }
  RaiseFailedRead(name);
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const {
  std::uint32_t type = 0;
  std::uint8_t data[4] = {};
  std::uint32_t sizeBytes = sizeof data;
  if (regapi::QueryValue(ValueKey(), name.c_str(), &type, data, &sizeBytes) != regapi::kSuccess) {
    RaiseFailedRead(name);
  }
  if (type != regapi::kRegDword)
    RaiseWrongType(name);
  if (sizeBytes != sizeof data)
    RaiseFailedRead(name);
  const std::uint32_t value =
      static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
      static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return static_cast<std::int32_t>(value);
}

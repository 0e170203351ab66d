// Read access to the registry in the shape of the classic TRegistry accessor: a root key, at
// most one current key, and typed reads of the current key's values. A missing key or value is
// an ordinary result; only a wrong type or a failed read raises ERegistryException.
//
// The access given at construction picks the registry view (kKeyWow64_32Key or
// kKeyWow64_64Key) that every open is made in; its other rights do not widen the opens.
//
// Paths: one leading backslash is dropped and then means "from the root"; without it a path is
// taken from the current key when one is current, else from the root. A trailing backslash
// names the same key.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/RegistryApi.h"
#include "platform/runtime/StringList.h"

class TRegistry {
 public:
  explicit TRegistry(std::uint32_t access);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  regapi::Key RootKey() const { return rootKey_; }
  void SetRootKey(regapi::Key root);
  regapi::Key CurrentKey() const { return currentKey_; }
  std::uint32_t Access() const { return access_; }

  // Opens path for reading (KEY_READ, in the view); on success it becomes the current key and the
  // key that was current before is closed. On failure nothing changes.
  bool OpenKeyReadOnly(const std::string& path);
  // Closes the current key; nothing happens when none is current.
  void CloseKey() noexcept;

  // Replaces list's contents by the current key's sub-key names in enumeration order; an empty
  // list when the key cannot be queried. A name that cannot be read is left out, and so is one
  // no ANSI call can open: one that holds a NUL, or that the ANSI code page cannot carry exactly
  // (its ANSI form a best fit or a '?', which names another key). The names after it are still
  // listed.
  void GetKeyNames(TStringList& list) const;
  bool ValueExists(const std::string& name) const;
  // Whether the sub-key can be opened; the current key does not change.
  bool KeyExists(const std::string& path) const;

  // REG_SZ or REG_EXPAND_SZ (not expanded): the stored bytes less one terminating NUL. Empty
  // when the value is missing or holds no data, whatever its type; a value that holds data of
  // another type raises.
  std::string ReadString(const std::string& name) const;
  // Exactly a 4-byte REG_DWORD, as a signed 32-bit number.
  std::int32_t ReadInteger(const std::string& name) const;

 private:
  // The base key and the path relative to it that an open of path resolves to.
  std::pair<regapi::Key, std::string> Resolve(const std::string& path) const;
  // Values are read from the current key, or from the root when no key is current.
  regapi::Key ValueKey() const { return currentKey_ != nullptr ? currentKey_ : rootKey_; }
  std::uint32_t View() const {
    return access_ & (regapi::kKeyWow64_32Key | regapi::kKeyWow64_64Key);
  }

  std::uint32_t access_;
  regapi::Key rootKey_;
  regapi::Key currentKey_ = nullptr;
};

// An in-memory registry behind the registry seam, for tests. It follows advapi32's rules as the
// conformance cases pin them down (case-insensitive names, sorted enumeration, ERROR_MORE_DATA
// with the needed size, stored bytes returned as stored) and keeps books a test can read: the
// handles open now and every open asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/RegistryApi.h"

namespace memreg {

struct OpenRecord {
  std::string path;  // as resolved from the root, components joined by one backslash
  std::uint32_t sam;
  regapi::Status status;
};

class Node;

// A handle on one key of the tree for building fixtures in a line each.
class KeyBuilder {
 public:
  explicit KeyBuilder(Node* node) : node_(node) {}
  KeyBuilder Key(const std::string& relativePath) const;
  const KeyBuilder& Value(const std::string& name, std::uint32_t type,
                          const std::string& bytes) const;
  // A REG_SZ stored with its terminating NUL, as RegSetValueExA is normally called.
  const KeyBuilder& String(const std::string& name, const std::string& text) const;
  const KeyBuilder& Dword(const std::string& name, std::uint32_t value) const;
  // Every later open of this key fails with ERROR_ACCESS_DENIED.
  const KeyBuilder& DenyOpen() const;

 private:
  Node* node_;
};

class Registry {
 public:
  static Registry& Instance();

  // Empties the tree, forgets all handles and the open log.
  void Reset();
  // The key at path below root, created with its parents where missing.
  KeyBuilder Key(const std::string& path, regapi::Key root = regapi::LocalMachine());
  void Remove(const std::string& path, regapi::Key root = regapi::LocalMachine());

  int OpenHandleCount() const { return static_cast<int>(handles_.size()); }
  const std::vector<OpenRecord>& Opens() const { return opens_; }
  // Runs after every value query, so a test can change a value between a reader's two calls.
  void SetQueryHook(std::function<void()> hook) { queryHook_ = std::move(hook); }

  // The seam's calls land here.
  regapi::Status OpenKey(regapi::Key base, const char* subKey, std::uint32_t sam,
                         regapi::Key* result);
  regapi::Status QueryInfoKey(regapi::Key key, std::uint32_t* subKeys,
                              std::uint32_t* maxSubKeyLenChars);
  regapi::Status EnumKey(regapi::Key key, std::uint32_t index, char* name,
                         std::uint32_t* nameLenChars);
  regapi::Status QueryValue(regapi::Key key, const char* name, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* sizeBytes);
  regapi::Status CloseKey(regapi::Key key);
  void RunQueryHook() {
    if (queryHook_)
      queryHook_();
  }

  Registry();
  ~Registry();

 private:
  Node* Resolve(regapi::Key key) const;
  std::string PathOf(const Node* node) const;

  std::map<std::uint32_t, std::unique_ptr<Node>> roots_;
  std::map<regapi::Key, Node*> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::vector<OpenRecord> opens_;
  std::function<void()> queryHook_;
};

}  // namespace memreg

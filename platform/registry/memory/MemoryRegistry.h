// An in-memory registry behind the registry seam, for tests. It follows advapi32's rules as the
// conformance cases pin them down under Wine (case-insensitive names, sub-keys and values
// enumerated in case-insensitive order, ERROR_MORE_DATA with the needed size, stored bytes
// returned as stored) and keeps books a test can read: the handles open now and every open
// asked for.
//
// Views: as on 64-bit Windows and in Wine, the 32-bit view of HKLM\SOFTWARE is the key
// HKLM\SOFTWARE\Wow6432Node. A fixture builds the 32-bit view by building keys under
// SOFTWARE\Wow6432Node (as `reg add ... /reg:32` does); an open with kKeyWow64_32Key that
// passes through SOFTWARE lands there, and a key so opened stays in that view for opens
// relative to it, because it is a key inside Wow6432Node. Without a Wow6432Node the 32-bit
// view of SOFTWARE holds nothing.
//
// Names and texts: as in Windows, the registry holds UTF-16 and the ANSI calls see it converted.
// The stand-in's ANSI code page is Latin-1 for that conversion: byte 0xNN is U+00NN and back; a
// few other letters turn into their best fit, as code page 1252 gives them (ā and ａ as 'a', ł
// as 'l'), and any other UTF-16 unit (each half of a surrogate pair too) into '?', as the
// default conversion in code page 1252 does for a character it cannot carry (1252 and Latin-1
// differ only at 0x80..0x9F: a test must not rely on those bytes through both kinds of call). So
// what a test builds with the ANSI builders reads back through the ANSI calls byte for byte, and
// through the wide calls as those bytes widened; what it builds with the Wide builders (UTF-8
// in) is the truth for the wide calls. A name whose ANSI form has a best fit or a '?' is listed
// in that form, and that form is another name to the ANSI calls: they open and query the key
// so named, if there is one, never this one. IsExactAnsiForm tells the two kinds of name apart.
// Neither kind of read adds a NUL to text stored without one, and the ANSI reads drop an odd
// last byte (half a unit) of wide-built text.
//
// The sizes the ANSI calls take and give are in bytes (a sub-key's name to RegEnumKeyExA), but
// RegQueryInfoKeyA's longest name and the MAX_PATH limit of a path count characters: the
// stand-in counts them by a code-page model, single-byte unless a test gives lead-byte ranges
// (a lead byte and the byte after it are one character). The wide calls count UTF-16 units; a
// name built in ANSI bytes is its bytes widened one by one in every model. A name may hold a
// NUL (the native API can make one): the calls list it whole but cannot name it. Only ASCII
// letters fold for matching and order, for both kinds of call, so a test must not rely on how
// non-ASCII names sort.
//
// The open log holds a wide open's path in UTF-8 and an ANSI open's in the ANSI bytes.
//
// Threads: one registry for the whole process, each call made whole under one lock, as the
// companion asks several hosts at once. (A builder writes without it: build before the calls.)
//
// Machines: the local one has every root; a remote one, declared by name, has its own HKLM,
// reached through ConnectRegistry. Machine names match without regard to case and with or
// without a leading "\\"; a name never declared is not on the network (ERROR_BAD_NETPATH).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
struct Value;

// Inclusive ranges of lead bytes; code page 932's are what Windows and Wine use for Japanese.
using LeadByteRanges = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
inline const LeadByteRanges kCp932LeadBytes = {{0x81, 0x9F}, {0xE0, 0xFC}};

// A handle on one key of the tree for building fixtures in a line each.
class KeyBuilder {
 public:
  explicit KeyBuilder(Node* node) : node_(node) {}
  // The ANSI builders: names and bytes as RegCreateKeyExA and RegSetValueExA take them. Text of
  // a string type given without its NUL is stored with one, as RegSetValueExA does when the
  // byte after the count is a NUL.
  KeyBuilder Key(const std::string& relativePath) const;
  const KeyBuilder& Value(const std::string& name, std::uint32_t type,
                          const std::string& bytes) const;
  // A REG_SZ stored with its terminating NUL, as RegSetValueExA is normally called.
  const KeyBuilder& String(const std::string& name, const std::string& text) const;
  const KeyBuilder& Dword(const std::string& name, std::uint32_t value) const;
  // The wide builders, as RegCreateKeyExW and RegSetValueExW take them: names and texts in
  // UTF-8 (throws std::invalid_argument when one is not), stored as UTF-16.
  KeyBuilder WideKey(const std::string& relativePathUtf8) const;
  // A REG_SZ of textUtf8 in UTF-16 with its NUL.
  const KeyBuilder& WideString(const std::string& nameUtf8, const std::string& textUtf8) const;
  // The bytes exactly as the wide calls hand them out (an odd size, no NUL); the ANSI calls see
  // a string type's whole UTF-16 units converted, an odd last byte dropped.
  const KeyBuilder& WideValue(const std::string& nameUtf8, std::uint32_t type,
                              const std::string& rawWideBytes) const;
  // Every later open of this key fails with ERROR_ACCESS_DENIED.
  const KeyBuilder& DenyOpen() const;

 private:
  Node* node_;
};

class Registry {
 public:
  static Registry& Instance();

  // Empties every tree, forgets all handles, the open log, the declared machines, and sets the
  // local computer's name back to kDefaultComputerName, and the code page to single-byte.
  void Reset();
  // The key at path below root, created with its parents where missing.
  KeyBuilder Key(const std::string& path, regapi::Key root = regapi::LocalMachine());
  void Remove(const std::string& path, regapi::Key root = regapi::LocalMachine());

  // The ANSI code page the names are counted in; Reset goes back to single-byte.
  void SetLeadByteRanges(LeadByteRanges ranges) {
    const std::lock_guard lock(mutex_);
    leadBytes_ = std::move(ranges);
  }
  // The characters an ANSI text has in that code page.
  std::size_t CharCount(const std::string& ansi) const;

  static constexpr char kDefaultComputerName[] = "VERDALYN-HOST";
  // The name ConnectRegistry takes for this machine (as an empty name).
  void SetLocalComputerName(const std::string& name) {
    const std::lock_guard lock(mutex_);
    computerName_ = name;
  }
  std::string ComputerName() const {
    const std::lock_guard lock(mutex_);
    return computerName_;
  }
  // Declares a remote machine and gives its HKLM root to build keys under (.Key("SOFTWARE...")).
  KeyBuilder Machine(const std::string& name);
  // Every connect to this machine fails with status (kAccessDenied, kBadNetPath, ...).
  void RefuseConnect(const std::string& name, regapi::Status status);

  int OpenHandleCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(handles_.size());
  }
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
  regapi::Status EnumValue(regapi::Key key, std::uint32_t index, char* name,
                           std::uint32_t* nameLenChars, std::uint32_t* type, std::uint8_t* data,
                           std::uint32_t* sizeBytes);
  regapi::Status OpenKeyW(regapi::Key base, const char16_t* subKey, std::uint32_t sam,
                          regapi::Key* result);
  regapi::Status QueryInfoKeyW(regapi::Key key, std::uint32_t* subKeys,
                               std::uint32_t* maxSubKeyLenChars, std::uint32_t* values,
                               std::uint32_t* maxValueNameLenChars);
  regapi::Status EnumKeyW(regapi::Key key, std::uint32_t index, char16_t* name,
                          std::uint32_t* nameLenChars);
  regapi::Status QueryValueW(regapi::Key key, const char16_t* name, std::uint32_t* type,
                             std::uint8_t* data, std::uint32_t* sizeBytes);
  regapi::Status EnumValueW(regapi::Key key, std::uint32_t index, char16_t* name,
                            std::uint32_t* nameLenChars, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* sizeBytes);
  regapi::Status ConnectRegistry(const char* machine, regapi::Key predefined, regapi::Key* result);
  regapi::Status CloseKey(regapi::Key key);
  // A value query, then the hook (outside the lock, so the hook may build).
  template <typename Char>
  regapi::Status QueryValueThenHook(regapi::Key key, const Char* name, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* sizeBytes) {
    regapi::Status status;
    if constexpr (sizeof(Char) == 1)
      status = QueryValue(key, name, type, data, sizeBytes);
    else
      status = QueryValueW(key, name, type, data, sizeBytes);
    if (queryHook_)
      queryHook_();
    return status;
  }

  Registry();
  ~Registry();

 private:
  struct RemoteMachine {
    std::unique_ptr<Node> localMachine;
    regapi::Status refusal = regapi::kSuccess;
  };

  Node* Resolve(regapi::Key key) const;
  // The key a handle names, or why it names none (an unknown handle, a deleted key).
  regapi::Status LiveNode(regapi::Key key, Node** node) const;
  // The same for the value calls, where a buffer without a size is refused.
  regapi::Status ValueCallNode(regapi::Key key, const std::uint8_t* data,
                               const std::uint32_t* sizeBytes, Node** node) const;
  // Under the lock: the index-th sub-key, the value so named or the index-th value of a live
  // key, or why there is none.
  regapi::Status SubKeyAt(regapi::Key key, std::uint32_t index, const Node** child) const;
  regapi::Status FindValue(regapi::Key key, const std::u16string& name, const std::uint8_t* data,
                           const std::uint32_t* sizeBytes, const Value** value) const;
  regapi::Status ValueAt(regapi::Key key, std::uint32_t index, const std::uint8_t* data,
                         const std::uint32_t* sizeBytes, const std::u16string** name,
                         const Value** value) const;
  Node* Root(regapi::Key predefined);
  regapi::Key NewHandle(Node* node);
  RemoteMachine& Remote(const std::string& name);
  // The names from the root, ANSI or UTF-8.
  std::string PathOf(const Node* node, bool utf8) const;
  // Both opens past their own checks: walks parts from node and logs the walk.
  regapi::Status Walk(Node* node, const std::vector<std::u16string>& parts, bool utf8Log,
                      bool leadingBackslash, regapi::Status refusal, std::uint32_t sam,
                      regapi::Key* result);

  std::map<std::uint32_t, std::unique_ptr<Node>> roots_;
  std::map<std::string, RemoteMachine> machines_;  // by the name's folded form
  std::string computerName_ = kDefaultComputerName;
  LeadByteRanges leadBytes_;
  mutable std::mutex mutex_;
  std::map<regapi::Key, Node*> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::vector<OpenRecord> opens_;
  std::function<void()> queryHook_;
};

}  // namespace memreg

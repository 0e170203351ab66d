#include "platform/registry/memory/MemoryRegistry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/runtime/Text.h"

using namespace std::string_literals;

namespace memreg {

namespace {

constexpr regapi::Status kKeyDeleted = 1018;

std::string Folded(const std::string& text) {
  return text::AsciiLower(text);
}

char16_t FoldCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string Folded(std::u16string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char16_t c) { return FoldCase(c); });
  return text;
}

// Names match and sort by their lower-case form, as Wine's registry does ("_x" before "a").
// Only ASCII letters fold here: a test that needs another letter to fold must not rely on the
// stand-in. Names are UTF-16, so an ANSI-built name sorts by its bytes as before.
struct CaseInsensitiveLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
  }
};

// The stand-in's code page (see the header): ANSI bytes as Latin-1, and back with '?' for what
// Latin-1 cannot carry.
std::u16string Widened(std::string_view ansi) {
  std::u16string wide;
  for (const char c : ansi)
    wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// The best fits the stand-in knows, as Wine's code page 1252 gives them (the conformance cases
// pin each): a letter the code page lacks comes out as a near one.
constexpr std::pair<char16_t, char> kBestFits[] = {
    {u'\u0101', 'a'},  // LATIN SMALL LETTER A WITH MACRON
    {u'\u0142', 'l'},  // LATIN SMALL LETTER L WITH STROKE
    {u'\uFF41', 'a'},  // FULLWIDTH LATIN SMALL LETTER A
};

char Narrowed(char16_t unit) {
  if (unit <= 0xFF)
    return static_cast<char>(unit);
  for (const auto& [wide, ansi] : kBestFits) {
    if (unit == wide)
      return ansi;
  }
  return '?';
}

std::string Narrowed(std::u16string_view wide) {
  std::string ansi;
  for (const char16_t unit : wide)
    ansi.push_back(Narrowed(unit));
  return ansi;
}

std::u16string FromUtf8(const std::string& utf8) {
  std::optional<std::u16string> wide = text::Utf8ToUtf16(utf8);
  if (!wide)
    throw std::invalid_argument("memreg: a name or text that is not UTF-8");
  return *wide;
}

std::string ToUtf8(std::u16string_view wide) {
  return *text::Utf16ToUtf8(wide, text::LoneSurrogate::Replace);
}

std::uint32_t Handle32(regapi::Key key) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
}

// Splits a relative path at backslashes. Empty components (a trailing backslash, a doubled
// one) name nothing of their own and are passed over.
template <typename Char>
void SplitPath(const std::basic_string<Char>& path, std::vector<std::basic_string<Char>>* parts) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(Char('\\'), start);
    if (end == std::basic_string<Char>::npos)
      end = path.size();
    if (end > start)
      parts->push_back(path.substr(start, end - start));
    start = end + 1;
  }
}

// The ANSI calls convert a path into a buffer of MAX_PATH characters; a longer one is refused
// with ERROR_MORE_DATA before the registry is asked.
constexpr std::size_t kMaxAnsiPathChars = 260;

bool IsStringType(std::uint32_t type) {
  return type == regapi::kRegSz || type == regapi::kRegExpandSz || type == regapi::kRegMultiSz;
}

}  // namespace

// A value as the registry holds it: for the string types UTF-16LE bytes, of any count.
struct Value {
  std::uint32_t type = regapi::kRegNone;
  std::string wideBytes;
};

namespace {
// The bytes the ANSI calls see: a string type's whole UTF-16 units converted (an odd last byte
// is no character, and no NUL is added to text stored without one), the rest as stored.
std::string AnsiBytes(const Value& value) {
  if (!IsStringType(value.type))
    return value.wideBytes;
  std::string ansi;
  for (std::size_t i = 0; i + 1 < value.wideBytes.size(); i += 2) {
    ansi.push_back(
        Narrowed(static_cast<char16_t>(static_cast<unsigned char>(value.wideBytes[i]) |
                                       static_cast<unsigned char>(value.wideBytes[i + 1]) << 8)));
  }
  return ansi;
}

// What RegSetValueExA stores: a string type's text widened, and a text given without its NUL
// gains one, because the call looks at the byte after the count and counts a NUL there (as it
// always is after a std::string's bytes). The ANSI reads get that NUL back; the wide ones see it
// stored.
std::string WideBytes(std::uint32_t type, const std::string& ansi) {
  if (!IsStringType(type))
    return ansi;
  std::string wide;
  for (const char c : ansi) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  if (!ansi.empty() && ansi.back() != '\0')
    wide.append(2, '\0');
  return wide;
}

std::string LittleEndianBytes(std::u16string_view wide) {
  std::string bytes;
  for (const char16_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The type, and the bytes when the buffer takes them, as the value calls hand them out.
regapi::Status HandOut(std::uint32_t valueType, const std::string& bytes, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* sizeBytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (type != nullptr)
    *type = valueType;
  if (data != nullptr && *sizeBytes < size) {
    *sizeBytes = size;
    return regapi::kMoreData;
  }
  if (data != nullptr)
    std::memcpy(data, bytes.data(), size);
  if (sizeBytes != nullptr)
    *sizeBytes = size;
  return regapi::kSuccess;
}

regapi::Status HandOutAnsi(const Value& value, std::uint32_t* type, std::uint8_t* data,
                           std::uint32_t* sizeBytes) {
  return HandOut(value.type, AnsiBytes(value), type, data, sizeBytes);
}

// The wide calls hand the bytes out as stored: no NUL added, an odd count kept.
regapi::Status HandOutWide(const Value& value, std::uint32_t* type, std::uint8_t* data,
                           std::uint32_t* sizeBytes) {
  return HandOut(value.type, value.wideBytes, type, data, sizeBytes);
}
}  // namespace

class Node {
 public:
  Node(std::u16string name, Node* parent) : name_(std::move(name)), parent_(parent) {}

  Node* Child(const std::u16string& name) const {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second.get();
  }
  Node* AddChild(const std::u16string& name) {
    auto& slot = children_[name];
    if (!slot)
      slot = std::make_unique<Node>(name, this);
    return slot.get();
  }
  std::unique_ptr<Node> Detach(const std::u16string& name) {
    auto it = children_.find(name);
    if (it == children_.end())
      return nullptr;
    std::unique_ptr<Node> node = std::move(it->second);
    children_.erase(it);
    node->MarkDeleted();
    return node;
  }
  void MarkDeleted() {
    deleted_ = true;
    for (auto& [name, child] : children_)
      child->MarkDeleted();
  }

  const std::u16string& Name() const { return name_; }
  Node* Parent() const { return parent_; }
  bool Deleted() const { return deleted_; }
  bool denyOpen = false;
  bool machineRoot = false;  // a machine's HKLM, whose SOFTWARE has two views
  std::map<std::u16string, std::unique_ptr<Node>, CaseInsensitiveLess> children_;
  std::map<std::u16string, Value, CaseInsensitiveLess> values;

 private:
  std::u16string name_;
  Node* parent_;
  bool deleted_ = false;
};

namespace {
std::vector<std::unique_ptr<Node>>& Graveyard() {
  // Removed keys stay allocated, so a handle still open on one sees ERROR_KEY_DELETED.
  static std::vector<std::unique_ptr<Node>> graveyard;
  return graveyard;
}
}  // namespace

KeyBuilder KeyBuilder::Key(const std::string& relativePath) const {
  std::vector<std::string> parts;
  SplitPath(relativePath, &parts);
  Node* node = node_;
  for (const auto& part : parts)
    node = node->AddChild(Widened(part));
  return KeyBuilder(node);
}

KeyBuilder KeyBuilder::WideKey(const std::string& relativePathUtf8) const {
  std::vector<std::u16string> parts;
  SplitPath(FromUtf8(relativePathUtf8), &parts);
  Node* node = node_;
  for (const auto& part : parts)
    node = node->AddChild(part);
  return KeyBuilder(node);
}

const KeyBuilder& KeyBuilder::Value(const std::string& name, std::uint32_t type,
                                    const std::string& bytes) const {
  node_->values[Widened(name)] = memreg::Value{type, WideBytes(type, bytes)};
  return *this;
}

const KeyBuilder& KeyBuilder::WideValue(const std::string& nameUtf8, std::uint32_t type,
                                        const std::string& rawWideBytes) const {
  node_->values[FromUtf8(nameUtf8)] = memreg::Value{type, rawWideBytes};
  return *this;
}

const KeyBuilder& KeyBuilder::WideString(const std::string& nameUtf8,
                                         const std::string& textUtf8) const {
  return WideValue(nameUtf8, regapi::kRegSz, LittleEndianBytes(FromUtf8(textUtf8)) + "\0\0"s);
}

const KeyBuilder& KeyBuilder::String(const std::string& name, const std::string& text) const {
  return Value(name, regapi::kRegSz, text + std::string(1, '\0'));
}

const KeyBuilder& KeyBuilder::Dword(const std::string& name, std::uint32_t value) const {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  return Value(name, regapi::kRegDword, bytes);
}

const KeyBuilder& KeyBuilder::DenyOpen() const {
  node_->denyOpen = true;
  return *this;
}

Registry& Registry::Instance() {
  static Registry registry;
  return registry;
}

Registry::Registry() = default;
Registry::~Registry() = default;

void Registry::Reset() {
  const std::lock_guard lock(mutex_);
  roots_.clear();
  handles_.clear();
  queryHook_ = nullptr;
  opens_.clear();
  machines_.clear();
  computerName_ = kDefaultComputerName;
  leadBytes_.clear();
  Graveyard().clear();
}

KeyBuilder Registry::Key(const std::string& path, regapi::Key root) {
  const std::lock_guard lock(mutex_);
  return KeyBuilder(Root(root)).Key(path);
}

void Registry::Remove(const std::string& path, regapi::Key root) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> parts;
  SplitPath(path, &parts);
  if (parts.empty())
    return;
  Node* parent = Resolve(root);
  for (std::size_t i = 0; parent != nullptr && i + 1 < parts.size(); ++i) {
    parent = parent->Child(Widened(parts[i]));
  }
  if (parent == nullptr)
    return;
  if (auto node = parent->Detach(Widened(parts.back())))
    Graveyard().push_back(std::move(node));
}

Node* Registry::Root(regapi::Key predefined) {
  auto& slot = roots_[Handle32(predefined)];
  if (!slot) {
    slot = std::make_unique<Node>(u"", nullptr);
    slot->machineRoot = predefined == regapi::LocalMachine();
  }
  return slot.get();
}

Node* Registry::Resolve(regapi::Key key) const {
  if (regapi::IsPredefinedKey(key))
    return const_cast<Registry*>(this)->Root(key);
  auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : it->second;
}

std::size_t Registry::CharCount(const std::string& ansi) const {
  const auto isLead = [this](unsigned char byte) {
    return std::any_of(leadBytes_.begin(), leadBytes_.end(), [byte](const auto& range) {
      return byte >= range.first && byte <= range.second;
    });
  };
  std::size_t chars = 0;
  for (std::size_t i = 0; i < ansi.size(); ++i, ++chars) {
    if (isLead(static_cast<unsigned char>(ansi[i])) && i + 1 < ansi.size())
      ++i;
  }
  return chars;
}

regapi::Status Registry::LiveNode(regapi::Key key, Node** node) const {
  *node = Resolve(key);
  if (*node == nullptr)
    return regapi::kInvalidHandle;
  return (*node)->Deleted() ? kKeyDeleted : regapi::kSuccess;
}

regapi::Status Registry::ValueCallNode(regapi::Key key, const std::uint8_t* data,
                                       const std::uint32_t* sizeBytes, Node** node) const {
  const regapi::Status status = LiveNode(key, node);
  if (status == regapi::kSuccess && data != nullptr && sizeBytes == nullptr)
    return regapi::kInvalidParameter;
  return status;
}

Registry::RemoteMachine& Registry::Remote(const std::string& name) {
  RemoteMachine& machine = machines_[Folded(name)];
  if (!machine.localMachine) {
    machine.localMachine = std::make_unique<Node>(u"", nullptr);
    machine.localMachine->machineRoot = true;
  }
  return machine;
}

KeyBuilder Registry::Machine(const std::string& name) {
  const std::lock_guard lock(mutex_);
  return KeyBuilder(Remote(name).localMachine.get());
}

void Registry::RefuseConnect(const std::string& name, regapi::Status status) {
  const std::lock_guard lock(mutex_);
  Remote(name).refusal = status;
}

std::string Registry::PathOf(const Node* node, bool utf8) const {
  std::string path;
  for (; node != nullptr && node->Parent() != nullptr; node = node->Parent()) {
    const std::string name = utf8 ? ToUtf8(node->Name()) : Narrowed(node->Name());
    path = path.empty() ? name : name + "\\" + path;
  }
  return path;
}

regapi::Status Registry::OpenKey(regapi::Key base, const char* subKey, std::uint32_t sam,
                                 regapi::Key* result) {
  const std::lock_guard lock(mutex_);
  *result = nullptr;
  Node* node = Resolve(base);
  if (node == nullptr)
    return regapi::kInvalidHandle;
  const std::string path = subKey != nullptr ? subKey : "";
  std::vector<std::string> parts;
  SplitPath(path, &parts);
  // The ANSI call converts the path before the registry sees it: a part with a byte that
  // stands for '?' looks for a name that has a '?'.
  std::vector<std::u16string> wideParts;
  for (const auto& part : parts)
    wideParts.push_back(Widened(part));
  return Walk(node, wideParts, false, !path.empty() && path.front() == '\\',
              CharCount(path) > kMaxAnsiPathChars ? regapi::kMoreData : regapi::kSuccess, sam,
              result);
}

regapi::Status Registry::OpenKeyW(regapi::Key base, const char16_t* subKey, std::uint32_t sam,
                                  regapi::Key* result) {
  const std::lock_guard lock(mutex_);
  *result = nullptr;
  Node* node = Resolve(base);
  if (node == nullptr)
    return regapi::kInvalidHandle;
  const std::u16string path = subKey != nullptr ? subKey : u"";
  std::vector<std::u16string> parts;
  SplitPath(path, &parts);
  return Walk(node, parts, true, !path.empty() && path.front() == u'\\', regapi::kSuccess, sam,
              result);
}

regapi::Status Registry::Walk(Node* node, const std::vector<std::u16string>& parts, bool utf8Log,
                              bool leadingBackslash, regapi::Status refusal, std::uint32_t sam,
                              regapi::Key* result) {
  std::string logged = PathOf(node, utf8Log);
  auto finish = [&](regapi::Status status) {
    opens_.push_back(OpenRecord{logged, sam, status});
    return status;
  };
  if (node->Deleted())
    return finish(kKeyDeleted);
  if (refusal != regapi::kSuccess)
    return finish(refusal);
  // A relative path never starts at a backslash: that is a syntax error, not the root.
  if (leadingBackslash)
    return finish(regapi::kBadPathname);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::u16string& part = parts[i];
    // A path that names Wow6432Node itself is already in the 32-bit view.
    const bool redirect = (sam & regapi::kKeyWow64_32Key) != 0 && node->machineRoot &&
                          Folded(part) == u"software" &&
                          (i + 1 == parts.size() || Folded(parts[i + 1]) != u"wow6432node");
    const std::string name = utf8Log ? ToUtf8(part) : Narrowed(part);
    logged = logged.empty() ? name : logged + "\\" + name;
    node = node->Child(part);
    if (node != nullptr && redirect) {
      logged += "\\Wow6432Node";
      node = node->Child(u"Wow6432Node");
    }
    if (node == nullptr)
      return finish(regapi::kFileNotFound);
  }
  if (node->denyOpen)
    return finish(regapi::kAccessDenied);
  *result = NewHandle(node);
  return finish(regapi::kSuccess);
}

regapi::Key Registry::NewHandle(Node* node) {
  auto handle = reinterpret_cast<regapi::Key>(nextHandle_);
  nextHandle_ += 0x10;
  handles_[handle] = node;
  return handle;
}

regapi::Status Registry::QueryInfoKey(regapi::Key key, std::uint32_t* subKeys,
                                      std::uint32_t* maxSubKeyLenChars) {
  const std::lock_guard lock(mutex_);
  Node* node = nullptr;
  if (const regapi::Status status = LiveNode(key, &node); status != regapi::kSuccess)
    return status;
  // Characters, not bytes: in a double-byte code page a name's ANSI form can be twice as long.
  std::size_t longest = 0;
  for (const auto& [name, child] : node->children_)
    longest = std::max(longest, CharCount(Narrowed(name)));
  if (subKeys != nullptr)
    *subKeys = static_cast<std::uint32_t>(node->children_.size());
  if (maxSubKeyLenChars != nullptr)
    *maxSubKeyLenChars = static_cast<std::uint32_t>(longest);
  return regapi::kSuccess;
}

regapi::Status Registry::QueryInfoKeyW(regapi::Key key, std::uint32_t* subKeys,
                                       std::uint32_t* maxSubKeyLenChars, std::uint32_t* values,
                                       std::uint32_t* maxValueNameLenChars) {
  const std::lock_guard lock(mutex_);
  Node* node = nullptr;
  if (const regapi::Status status = LiveNode(key, &node); status != regapi::kSuccess)
    return status;
  const auto longest = [](const auto& map) {
    std::size_t units = 0;
    for (const auto& entry : map)
      units = std::max(units, entry.first.size());
    return static_cast<std::uint32_t>(units);
  };
  if (subKeys != nullptr)
    *subKeys = static_cast<std::uint32_t>(node->children_.size());
  if (maxSubKeyLenChars != nullptr)
    *maxSubKeyLenChars = longest(node->children_);
  if (values != nullptr)
    *values = static_cast<std::uint32_t>(node->values.size());
  if (maxValueNameLenChars != nullptr)
    *maxValueNameLenChars = longest(node->values);
  return regapi::kSuccess;
}

namespace {
// A sub-key's name into the caller's buffer, as RegEnumKeyExA/W do: refused whole when it does
// not fit with its NUL.
template <typename Char>
regapi::Status CopyKeyName(const std::basic_string<Char>& source, Char* name,
                           std::uint32_t* nameLenChars) {
  if (*nameLenChars < source.size() + 1)
    return regapi::kMoreData;
  std::copy(source.begin(), source.end(), name);
  name[source.size()] = Char(0);
  *nameLenChars = static_cast<std::uint32_t>(source.size());
  return regapi::kSuccess;
}

// A value's name, as RegEnumValueA gives it: when it does not fit, cut to the buffer and its
// length left as it was.
regapi::Status CopyValueName(const std::string& source, char* name, std::uint32_t* nameLenChars) {
  if (source.size() >= *nameLenChars) {
    if (*nameLenChars > 0) {
      std::copy_n(source.begin(), *nameLenChars - 1, name);
      name[*nameLenChars - 1] = '\0';
    }
    return regapi::kMoreData;
  }
  std::copy(source.begin(), source.end(), name);
  name[source.size()] = '\0';
  *nameLenChars = static_cast<std::uint32_t>(source.size());
  return regapi::kSuccess;
}
}  // namespace

regapi::Status Registry::SubKeyAt(regapi::Key key, std::uint32_t index, const Node** child) const {
  Node* node = nullptr;
  if (const regapi::Status status = LiveNode(key, &node); status != regapi::kSuccess)
    return status;
  if (index >= node->children_.size())
    return regapi::kNoMoreItems;
  *child = std::next(node->children_.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
  return regapi::kSuccess;
}

regapi::Status Registry::FindValue(regapi::Key key, const std::u16string& name,
                                   const std::uint8_t* data, const std::uint32_t* sizeBytes,
                                   const Value** value) const {
  Node* node = nullptr;
  if (const regapi::Status status = ValueCallNode(key, data, sizeBytes, &node);
      status != regapi::kSuccess) {
    return status;
  }
  const auto it = node->values.find(name);
  if (it == node->values.end())
    return regapi::kFileNotFound;
  *value = &it->second;
  return regapi::kSuccess;
}

regapi::Status Registry::ValueAt(regapi::Key key, std::uint32_t index, const std::uint8_t* data,
                                 const std::uint32_t* sizeBytes, const std::u16string** name,
                                 const Value** value) const {
  Node* node = nullptr;
  if (const regapi::Status status = ValueCallNode(key, data, sizeBytes, &node);
      status != regapi::kSuccess) {
    return status;
  }
  if (index >= node->values.size())
    return regapi::kNoMoreItems;
  const auto it = std::next(node->values.begin(), static_cast<std::ptrdiff_t>(index));
  *name = &it->first;
  *value = &it->second;
  return regapi::kSuccess;
}

regapi::Status Registry::EnumKey(regapi::Key key, std::uint32_t index, char* name,
                                 std::uint32_t* nameLenChars) {
  const std::lock_guard lock(mutex_);
  const Node* child = nullptr;
  const regapi::Status status = SubKeyAt(key, index, &child);
  return status != regapi::kSuccess ? status
                                    : CopyKeyName(Narrowed(child->Name()), name, nameLenChars);
}

regapi::Status Registry::EnumKeyW(regapi::Key key, std::uint32_t index, char16_t* name,
                                  std::uint32_t* nameLenChars) {
  const std::lock_guard lock(mutex_);
  const Node* child = nullptr;
  const regapi::Status status = SubKeyAt(key, index, &child);
  return status != regapi::kSuccess ? status : CopyKeyName(child->Name(), name, nameLenChars);
}

regapi::Status Registry::QueryValue(regapi::Key key, const char* name, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* sizeBytes) {
  const std::lock_guard lock(mutex_);
  const Value* value = nullptr;
  const regapi::Status status =
      FindValue(key, Widened(name != nullptr ? name : ""), data, sizeBytes, &value);
  return status != regapi::kSuccess ? status : HandOutAnsi(*value, type, data, sizeBytes);
}

regapi::Status Registry::QueryValueW(regapi::Key key, const char16_t* name, std::uint32_t* type,
                                     std::uint8_t* data, std::uint32_t* sizeBytes) {
  const std::lock_guard lock(mutex_);
  const Value* value = nullptr;
  const regapi::Status status =
      FindValue(key, name != nullptr ? name : u"", data, sizeBytes, &value);
  return status != regapi::kSuccess ? status : HandOutWide(*value, type, data, sizeBytes);
}

regapi::Status Registry::EnumValue(regapi::Key key, std::uint32_t index, char* name,
                                   std::uint32_t* nameLenChars, std::uint32_t* type,
                                   std::uint8_t* data, std::uint32_t* sizeBytes) {
  const std::lock_guard lock(mutex_);
  const std::u16string* valueName = nullptr;
  const Value* value = nullptr;
  if (const regapi::Status status = ValueAt(key, index, data, sizeBytes, &valueName, &value);
      status != regapi::kSuccess) {
    return status;
  }
  // The data is looked at first: when it does not fit, the name is not written at all.
  if (const regapi::Status status = HandOutAnsi(*value, type, data, sizeBytes);
      status != regapi::kSuccess) {
    return status;
  }
  return CopyValueName(Narrowed(*valueName), name, nameLenChars);
}

regapi::Status Registry::EnumValueW(regapi::Key key, std::uint32_t index, char16_t* name,
                                    std::uint32_t* nameLenChars, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* sizeBytes) {
  const std::lock_guard lock(mutex_);
  const std::u16string* valueName = nullptr;
  const Value* value = nullptr;
  if (const regapi::Status status = ValueAt(key, index, data, sizeBytes, &valueName, &value);
      status != regapi::kSuccess) {
    return status;
  }
  // Wine's RegEnumValueW, unlike the ANSI call, takes the name first: one that does not fit
  // with its NUL is refused unwritten, its length left as it was, with the type and the data's
  // size told; a name that fits is written even when the data then does not.
  if (valueName->size() >= *nameLenChars) {
    HandOutWide(*value, type, nullptr, sizeBytes);
    return regapi::kMoreData;
  }
  CopyKeyName(*valueName, name, nameLenChars);
  return HandOutWide(*value, type, data, sizeBytes);
}

regapi::Status Registry::ConnectRegistry(const char* machine, regapi::Key predefined,
                                         regapi::Key* result) {
  const std::lock_guard lock(mutex_);
  *result = nullptr;
  std::string name = machine != nullptr ? machine : "";
  if (name.rfind("\\\\", 0) == 0)
    name.erase(0, 2);
  if (!regapi::IsPredefinedKey(predefined))
    return regapi::kInvalidHandle;
  if (name.empty() || Folded(name) == Folded(computerName_)) {
    *result = NewHandle(Root(predefined));
    return regapi::kSuccess;
  }
  const auto it = machines_.find(Folded(name));
  if (it == machines_.end())
    return regapi::kBadNetPath;
  if (it->second.refusal != regapi::kSuccess)
    return it->second.refusal;
  // Only HKLM is modelled on another machine.
  if (predefined != regapi::LocalMachine())
    return regapi::kInvalidHandle;
  *result = NewHandle(it->second.localMachine.get());
  return regapi::kSuccess;
}

regapi::Status Registry::CloseKey(regapi::Key key) {
  const std::lock_guard lock(mutex_);
  if (regapi::IsPredefinedKey(key))
    return regapi::kSuccess;
  return handles_.erase(key) == 1 ? regapi::kSuccess : regapi::kInvalidHandle;
}

}  // namespace memreg

// The seam's free functions, bound to the one in-memory registry.
namespace regapi {

// Latin-1 carries exactly the units up to 0xFF, as themselves: the ANSI form is exact when it
// widens back to the name.
bool IsExactAnsiForm(const char16_t* wide, std::uint32_t wideChars, const char* ansi,
                     std::uint32_t ansiBytes) {
  return memreg::Widened(std::string_view(ansi, ansiBytes)) == std::u16string_view(wide, wideChars);
}

Status OpenKey(Key base, const char* subKey, std::uint32_t /*options*/, std::uint32_t sam,
               Key* result) {
  return memreg::Registry::Instance().OpenKey(base, subKey, sam, result);
}
Status QueryInfoKey(Key key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLenChars) {
  return memreg::Registry::Instance().QueryInfoKey(key, subKeys, maxSubKeyLenChars);
}
Status EnumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLenChars) {
  return memreg::Registry::Instance().EnumKey(key, index, name, nameLenChars);
}
Status QueryValue(Key key, const char* name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* sizeBytes) {
  return memreg::Registry::Instance().QueryValueThenHook(key, name, type, data, sizeBytes);
}
Status EnumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLenChars,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* sizeBytes) {
  return memreg::Registry::Instance().EnumValue(key, index, name, nameLenChars, type, data,
                                                sizeBytes);
}
Status OpenKeyW(Key base, const char16_t* subKey, std::uint32_t /*options*/, std::uint32_t sam,
                Key* result) {
  return memreg::Registry::Instance().OpenKeyW(base, subKey, sam, result);
}
Status QueryInfoKeyW(Key key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLenChars,
                     std::uint32_t* values, std::uint32_t* maxValueNameLenChars) {
  return memreg::Registry::Instance().QueryInfoKeyW(key, subKeys, maxSubKeyLenChars, values,
                                                    maxValueNameLenChars);
}
Status EnumKeyW(Key key, std::uint32_t index, char16_t* name, std::uint32_t* nameLenChars) {
  return memreg::Registry::Instance().EnumKeyW(key, index, name, nameLenChars);
}
Status QueryValueW(Key key, const char16_t* name, std::uint32_t* type, std::uint8_t* data,
                   std::uint32_t* sizeBytes) {
  return memreg::Registry::Instance().QueryValueThenHook(key, name, type, data, sizeBytes);
}
Status EnumValueW(Key key, std::uint32_t index, char16_t* name, std::uint32_t* nameLenChars,
                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* sizeBytes) {
  return memreg::Registry::Instance().EnumValueW(key, index, name, nameLenChars, type, data,
                                                 sizeBytes);
}
Status ConnectRegistry(const char* machineUtf8, Key predefined, Key* result) {
  return memreg::Registry::Instance().ConnectRegistry(machineUtf8, predefined, result);
}
Status CloseKey(Key key) {
  return memreg::Registry::Instance().CloseKey(key);
}

}  // namespace regapi

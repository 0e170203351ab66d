// The form description in its two forms: the readable text people write (".lfm" syntax) and the
// binary component stream the program embeds ("TPF0", little-endian). Both are read into the same
// plain tree: the stream here, the text by tools/FormText.h (only the tools and the tests carry
// it, so its error class alone is here); applying the tree to components is the form reader's
// business, not this file's.
//
// Conventions: texts are std::string bytes, passed through unchanged (the text form is UTF-8, a
// #nnn code above 255 becomes that code point's UTF-8, one below 256 that single byte). Property
// names may be dotted ("Font.Name"). Readers raise on malformed input and never read past it;
// the writer raises on a tree the stream cannot carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/Exception.h"

// Malformed binary stream: the message names the fault and its byte offset.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// Syntax error in the form text: the message names the line.
class EParserError : public Exception {
 public:
  using Exception::Exception;
};

struct StreamValue;
using StreamProperty = std::pair<std::string, StreamValue>;

struct StreamValue {
  // One kind per meaning: the stream's several integer widths and string encodings are all read
  // as Integer and String, and the writer picks the smallest encoding that holds the value.
  enum class Type { Integer, String, Ident, False, True, Set, Binary, List, Collection, Double };

  Type type = Type::Integer;
  std::int64_t integer = 0;
  double number = 0;                               // Double (the stream's 10-byte extended)
  std::string text;                                // String, Ident, Binary bytes
  std::vector<std::string> set;                    // Set members
  std::vector<StreamValue> list;                   // List items
  std::vector<std::vector<StreamProperty>> items;  // Collection items, each a property list

  static StreamValue MakeInteger(std::int64_t value);
  static StreamValue MakeDouble(double value);
  static StreamValue MakeString(std::string value);
  static StreamValue MakeIdent(std::string value);
  static StreamValue MakeBoolean(bool value);
  static StreamValue MakeSet(std::vector<std::string> members);
  static StreamValue MakeBinary(std::string bytes);
  static StreamValue MakeList(std::vector<StreamValue> values);
  static StreamValue MakeCollection(std::vector<std::vector<StreamProperty>> collectionItems);

  bool operator==(const StreamValue&) const = default;
};

struct StreamComponent {
  std::string className;
  std::string name;
  std::vector<StreamProperty> properties;
  std::vector<StreamComponent> children;

  bool operator==(const StreamComponent&) const = default;
};

// Reads one whole stream: the signature, the root component, and nothing after it. A component's
// flags prefix (inherited, child position, inline) and a collection item's order value are
// accepted and dropped. Raises EReadError.
StreamComponent ReadBinaryStream(std::string_view bytes);

// Raises Exception for what the stream cannot carry: an empty class or property name, a name,
// ident or set member longer than 255 bytes, a class name of 240 bytes or more (its length byte
// would read as a flags prefix), an empty set member.
std::string WriteBinaryStream(const StreamComponent& root);

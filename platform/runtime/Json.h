// A small JSON reader (RFC 8259): the whole text into a tree, or a ParseError naming the line and
// column (1-based, columns in characters) where the text stops being JSON. UTF-8 only, checked as
// it goes; nesting, size and the values of one tree are bounded by the caller's limits, so that a
// hostile file costs at most what the caller allowed: a tree holds at most maxValues values
// (96 bytes each on 64-bit, 128 as an object's member), whatever the text packs into its bytes.
// Numbers keep their text: the readers here want versions and counts, never arithmetic. An
// object may name a member twice; every one is kept, in the text's order, and Find gives the
// first, as every reader here takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Exception.h"

namespace json {

struct Member;

// The tree is the reader's memory, one of these a value: the fields are ordered to pack, the
// three owners first and the narrow ones after them.
struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  std::string text;             // a String's characters, a Number's text
  std::vector<Value> items;     // an Array's
  std::vector<Member> members;  // an Object's, in the text's order
  std::uint32_t line = 0;       // where the value starts; 4,294,967,295 for anything past it
  std::uint32_t column = 0;
  Kind kind = Kind::Null;
  bool boolean = false;

  // The first member named key, or nullptr (also for anything that is not an Object).
  const Value* Find(std::string_view key) const;
};

struct Member {
  std::string name;
  Value value;
};

// The three owners, then two words: line and column in one, kind and boolean in the other, which
// has six bytes to spare. With libstdc++ (native and MinGW-w64) that is 32 + 2 * 24 + 16 bytes; a
// value larger than this has grown a field, and every tree the budget allows grows with it.
static_assert(sizeof(void*) != 8 ||
              sizeof(Value) == sizeof(std::string) + 2 * sizeof(std::vector<Value>) + 16);

const char* KindName(Value::Kind kind);  // "null", "a boolean", "a number", "a string", ...

struct Limits {
  std::size_t maxBytes = 1 << 20;
  std::size_t maxDepth = 64;  // arrays and objects inside one another
  // Values in one tree; 0: one for every 16 bytes of maxBytes, and never fewer than 4,096. Text
  // such as [0,0,0,...] packs a value into 2 bytes, 48 times fewer than it takes in the tree
  // ({"a":0,"a":0,...} a member into 6, of 128). At one for 16 bytes a full tree is 6 to 8 times
  // the text, and the vectors' spare room, and the moment one moves into a larger, at most
  // three times that.
  std::size_t maxValues = 0;

  // maxValues, or the default it stands for.
  std::size_t Values() const;
};

class ParseError : public Exception {
 public:
  ParseError(std::size_t line, std::size_t column, const std::string& what)
      : Exception(std::to_string(line) + ":" + std::to_string(column) + ": " + what),
        line_(line),
        column_(column) {}
  std::size_t Line() const { return line_; }
  std::size_t Column() const { return column_; }

 private:
  std::size_t line_;
  std::size_t column_;
};

// A text read a piece at a time, for a reader that takes the items of a large array one by one
// and drops each before the next: the same checks, limits and ParseError places as Parse, with
// no tree for what the caller steps through. Depth counts as Parse counts it, from 0 at the top.
class Reader {
 public:
  // Refuses a text longer than limits.maxBytes at 1:1, and skips a UTF-8 byte-order mark.
  Reader(std::string_view text, const Limits& limits);

  // The next byte after white space, '\0' at the end of the text.
  char Peek();
  // One value whole, as a tree; or into a tree read before, whose storage is reused.
  Value Read(std::size_t depth);
  void Read(Value& into, std::size_t depth);
  // At '{' or '[': into it. False when it is empty (and closed already).
  bool Open(std::size_t depth);
  // Inside an object, before a member: its name, and past its ':'.
  std::string Name();
  void Name(std::string& into);
  // After an item or a member's value: true past the ',' before the next, false past the
  // closing bracket.
  bool Next(bool object);
  // After the top value: nothing but white space may follow.
  void End();

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  void Advance(std::size_t bytes);
  void SkipSpace();
  char At() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Expect(char c);
  void Word(std::string_view word);
  void Container(Value& value, std::size_t depth);
  void ReadValue(Value& value, std::size_t depth);
  std::size_t Digits();
  void Number(std::string& into);
  unsigned Hex4();
  void String(std::string& into);

  std::string_view text_;
  Limits limits_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  std::size_t maxValues_ = 0;
  std::size_t treeValues_ = 0;  // the values of the tree being read
};

// One JSON value, with white space around it and nothing else. A text longer than
// limits.maxBytes is refused at 1:1 before it is read. A UTF-8 byte-order mark is skipped (RFC
// 8259 lets a reader ignore one, and Windows PowerShell's "UTF8" writes one).
Value Parse(std::string_view text, const Limits& limits = {});

}  // namespace json

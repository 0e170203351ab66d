#include "platform/runtime/Json.h"

#include <algorithm>
#include <limits>

#include "platform/runtime/Text.h"

namespace json {

namespace {

// A value's place in 32 bits: a text past 4 G lines or columns is one no reader here is given,
// and it still reads, at the last place these can say.
std::uint32_t Narrow(std::size_t place) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(place, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::size_t Limits::Values() const {
  return maxValues != 0 ? maxValues : std::max<std::size_t>(maxBytes / 16, 4096);
}

Reader::Reader(std::string_view text, const Limits& limits)
    : text_(text), limits_(limits), maxValues_(limits.Values()) {
  if (text.size() > limits.maxBytes)
    throw ParseError(1, 1, "larger than " + std::to_string(limits.maxBytes) + " bytes");
  if (text_.substr(0, 3) == "\xEF\xBB\xBF")
    Advance(3);
}

void Reader::Fail(const std::string& what) const {
  throw ParseError(line_, column_, what);
}

void Reader::Advance(std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    if (text_[at_ + i] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  at_ += bytes;
}

void Reader::SkipSpace() {
  // Indented output is mostly white space: one pass over it, not a call per byte.
  for (; at_ < text_.size(); ++at_) {
    const char c = text_[at_];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++column_;
    } else {
      break;
    }
  }
}

char Reader::Peek() {
  SkipSpace();
  return At();
}

void Reader::Expect(char c) {
  if (at_ >= text_.size())
    Fail(std::string("the text ends where '") + c + "' is expected");
  if (text_[at_] != c)
    Fail(std::string("'") + c + "' expected");
  Advance(1);
}

void Reader::Word(std::string_view word) {
  if (text_.substr(at_, word.size()) != word)
    Fail("not a JSON value");
  Advance(word.size());
}

bool Reader::Open(std::size_t depth) {
  const char close = text_[at_] == '{' ? '}' : ']';
  if (depth >= limits_.maxDepth)
    Fail("nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
  Advance(1);
  SkipSpace();
  if (At() == close) {
    Advance(1);
    return false;
  }
  return true;
}

std::string Reader::Name() {
  std::string name;
  Name(name);
  return name;
}

void Reader::Name(std::string& into) {
  SkipSpace();
  if (At() != '"')
    Fail(at_ >= text_.size() ? "the text ends inside an object" : "a member name expected");
  String(into);
  SkipSpace();
  Expect(':');
}

bool Reader::Next(bool object) {
  SkipSpace();
  if (At() == ',') {
    Advance(1);
    return true;
  }
  if (at_ >= text_.size())
    Fail(object ? "the text ends inside an object" : "the text ends inside an array");
  Expect(object ? '}' : ']');
  return false;
}

void Reader::End() {
  SkipSpace();
  if (at_ != text_.size())
    Fail("text after the end of the JSON value");
}

// An object or an array, the one loop for both: the steps a pulling caller takes, in turn. The
// items and members value holds already are read over, so that a tree read again and again
// (one JSON line after another) is allocated once.
void Reader::Container(Value& value, std::size_t depth) {
  const bool object = text_[at_] == '{';
  value.kind = object ? Value::Kind::Object : Value::Kind::Array;
  value.text.clear();
  std::size_t count = 0;
  if (Open(depth)) {
    do {
      if (object) {
        if (count == value.members.size())
          value.members.emplace_back();
        Member& member = value.members[count];
        Name(member.name);
        ReadValue(member.value, depth + 1);
      } else {
        if (count == value.items.size())
          value.items.emplace_back();
        ReadValue(value.items[count], depth + 1);
      }
      ++count;
    } while (Next(object));
  }
  if (object) {
    value.members.resize(count);
    value.items.clear();
  } else {
    value.items.resize(count);
    value.members.clear();
  }
}

Value Reader::Read(std::size_t depth) {
  Value value;
  Read(value, depth);
  return value;
}

void Reader::Read(Value& value, std::size_t depth) {
  treeValues_ = 0;
  ReadValue(value, depth);
}

void Reader::ReadValue(Value& value, std::size_t depth) {
  if (++treeValues_ > maxValues_)
    Fail("more than " + std::to_string(maxValues_) + " values");
  SkipSpace();
  value.line = Narrow(line_);
  value.column = Narrow(column_);
  value.boolean = false;
  if (at_ >= text_.size())
    Fail("the text ends where a value is expected");
  const char first = text_[at_];
  if (first == '{' || first == '[') {
    Container(value, depth);
    return;
  }
  value.items.clear();
  value.members.clear();
  switch (first) {
    case '"':
      value.kind = Value::Kind::String;
      String(value.text);
      return;
    case 't':
      Word("true");
      value.kind = Value::Kind::Bool;
      value.boolean = true;
      value.text.clear();
      return;
    case 'f':
      Word("false");
      value.kind = Value::Kind::Bool;
      value.text.clear();
      return;
    case 'n':
      Word("null");
      value.kind = Value::Kind::Null;
      value.text.clear();
      return;
    default:
      value.kind = Value::Kind::Number;
      Number(value.text);
      return;
  }
}

std::size_t Reader::Digits() {
  std::size_t count = 0;
  while (At() >= '0' && At() <= '9') {
    Advance(1);
    ++count;
  }
  return count;
}

void Reader::Number(std::string& into) {
  const std::size_t start = at_;
  if (At() == '-')
    Advance(1);
  if (At() == '0') {
    Advance(1);
  } else if (Digits() == 0) {
    Fail("not a JSON value");
  }
  if (At() == '.') {
    Advance(1);
    if (Digits() == 0)
      Fail("a digit expected after the decimal point");
  }
  if (At() == 'e' || At() == 'E') {
    Advance(1);
    if (At() == '+' || At() == '-')
      Advance(1);
    if (Digits() == 0)
      Fail("a digit expected in the exponent");
  }
  into.assign(text_.substr(start, at_ - start));
}

unsigned Reader::Hex4() {
  unsigned unit = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = At();
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      Fail("four hexadecimal digits expected after \\u");
    unit = unit * 16 + digit;
    Advance(1);
  }
  return unit;
}

void Reader::String(std::string& out) {
  Advance(1);  // the opening quote
  out.clear();
  for (;;) {
    // A run of plain ASCII, the most of any string here, is copied at once: one byte, one column.
    std::size_t plain = at_;
    while (plain < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[plain]);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
        break;
      ++plain;
    }
    out.append(text_.substr(at_, plain - at_));
    column_ += plain - at_;
    at_ = plain;
    if (at_ >= text_.size())
      Fail("the text ends inside a string");
    const auto byte = static_cast<unsigned char>(text_[at_]);
    if (byte == '"') {
      Advance(1);
      return;
    }
    if (byte < 0x20)
      Fail("a control character inside a string");
    if (byte == '\\') {
      Advance(1);
      const char escape = At();
      static constexpr std::string_view kFrom = "\"\\/bfnrt";
      static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      const std::size_t index = escape == '\0' ? std::string_view::npos : kFrom.find(escape);
      if (index != std::string_view::npos) {
        out += kTo[index];
        Advance(1);
        continue;
      }
      if (escape != 'u')
        Fail("an unknown escape in a string");
      Advance(1);
      char32_t codePoint = Hex4();
      // A pair of \u escapes is one character beyond the first plane; a lone half is none.
      if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        if (text_.substr(at_, 2) != "\\u")
          Fail("a lone surrogate in a string");
        Advance(2);
        const unsigned low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF)
          Fail("a lone surrogate in a string");
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
      } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
        Fail("a lone surrogate in a string");
      }
      text::AppendUtf8(out, codePoint);
      continue;
    }
    const std::size_t length = text::Utf8SequenceBytes(text_.substr(at_));
    if (length == 0)
      Fail("not UTF-8");
    out.append(text_.substr(at_, length));
    at_ += length;  // one character, one column
    ++column_;
  }
}

const Value* Value::Find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key)
      return &value;
  }
  return nullptr;
}

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return "a boolean";
    case Value::Kind::Number:
      return "a number";
    case Value::Kind::String:
      return "a string";
    case Value::Kind::Array:
      return "an array";
    case Value::Kind::Object:
      return "an object";
  }
  return "";
}

Value Parse(std::string_view text, const Limits& limits) {
  Reader reader(text, limits);
  Value value = reader.Read(0);
  reader.End();
  return value;
}

}  // namespace json

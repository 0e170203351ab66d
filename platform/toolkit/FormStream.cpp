// The binary reader and writer and the text parser for the form description. The reader checks
// every length against what is left before it touches a byte, and both readers cap nesting so a
// hostile input cannot run the stack out.
#include "platform/toolkit/FormStream.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

constexpr std::string_view kSignature = "TPF0";
// Far deeper than any real form, far shallower than the stack.
constexpr int kMaxDepth = 100;

enum ValueTag : unsigned char {
  kNull = 0,
  kList = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,
  kString = 6,
  kIdent = 7,
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,
  kSet = 11,
  kLString = 12,
  kCollection = 14,
  kInt64 = 19,
  kUtf8String = 20,
};

// A component's flags prefix: 0xF in the high nibble, the flags in the low one.
constexpr unsigned char kFlagsMask = 0xF0;
constexpr unsigned char kFlagChildPos = 0x02;

// ---- binary reading ----

class StreamReader {
 public:
  explicit StreamReader(std::string_view bytes) : bytes_(bytes) {}

  StreamComponent ReadAll() {
    if (bytes_.substr(0, kSignature.size()) != kSignature)
      Fail("missing \"TPF0\" signature", 0);
    pos_ = kSignature.size();
    StreamComponent root = ReadComponent(0);
    if (pos_ != bytes_.size())
      Fail("unexpected data after the root component", pos_);
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what, std::size_t offset) const {
    throw EReadError("Invalid stream format: " + what + " at byte " + std::to_string(offset));
  }

  void Need(std::size_t sizeBytes, const char* what) const {
    if (bytes_.size() - pos_ < sizeBytes)
      Fail(std::string("stream ends inside ") + what, pos_);
  }

  unsigned char ReadByte(const char* what) {
    Need(1, what);
    return static_cast<unsigned char>(bytes_[pos_++]);
  }

  unsigned char PeekByte(const char* what) const {
    Need(1, what);
    return static_cast<unsigned char>(bytes_[pos_]);
  }

  // Little-endian, two's complement, sign taken from the top byte.
  std::int64_t ReadSigned(std::size_t sizeBytes, const char* what) {
    Need(sizeBytes, what);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeBytes; ++i)
      bits |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
    pos_ += sizeBytes;
    if (sizeBytes < 8 && (bits >> (8 * sizeBytes - 1)) != 0)
      bits |= ~std::uint64_t{0} << (8 * sizeBytes);
    return static_cast<std::int64_t>(bits);
  }

  std::string ReadBytes(std::size_t sizeBytes, const char* what) {
    Need(sizeBytes, what);
    std::string result(bytes_.substr(pos_, sizeBytes));
    pos_ += sizeBytes;
    return result;
  }

  std::string ReadShortString(const char* what) {
    std::size_t length = ReadByte(what);
    return ReadBytes(length, what);
  }

  std::string ReadLongBytes(const char* what) {
    std::size_t start = pos_;
    std::int64_t length = ReadSigned(4, what);
    if (length < 0)
      Fail(std::string("negative length of ") + what, start);
    return ReadBytes(static_cast<std::size_t>(length), what);
  }

  void CheckDepth(int depth) const {
    if (depth > kMaxDepth)
      Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels", pos_);
  }

  // The x87 extended format: 64-bit mantissa with an explicit integer bit, 15-bit exponent.
  double ReadExtended() {
    Need(10, "an extended value");
    std::uint64_t mantissa = 0;
    for (std::size_t i = 0; i < 8; ++i)
      mantissa |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
    unsigned signExponent = static_cast<unsigned char>(bytes_[pos_ + 8]) |
                            (unsigned{static_cast<unsigned char>(bytes_[pos_ + 9])} << 8);
    pos_ += 10;
    bool negative = (signExponent & 0x8000u) != 0;
    int exponent = static_cast<int>(signExponent & 0x7FFFu);
    double magnitude;
    if (exponent == 0x7FFF) {
      magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::quiet_NaN();
    } else {
      int unbiased = exponent == 0 ? 1 - 16383 : exponent - 16383;
      magnitude = std::ldexp(static_cast<double>(mantissa), unbiased - 63);
    }
    return negative ? -magnitude : magnitude;
  }

  StreamValue ReadValue(int depth) {
    CheckDepth(depth);
    std::size_t start = pos_;
    unsigned char tag = ReadByte("a value");
    switch (tag) {
      case kList: {
        StreamValue value = StreamValue::MakeList({});
        while (PeekByte("a list") != kNull)
          value.list.push_back(ReadValue(depth + 1));
        ++pos_;
        return value;
      }
      case kInt8:
        return StreamValue::MakeInteger(ReadSigned(1, "an integer"));
      case kInt16:
        return StreamValue::MakeInteger(ReadSigned(2, "an integer"));
      case kInt32:
        return StreamValue::MakeInteger(ReadSigned(4, "an integer"));
      case kInt64:
        return StreamValue::MakeInteger(ReadSigned(8, "an integer"));
      case kExtended:
        return StreamValue::MakeDouble(ReadExtended());
      case kString:
        return StreamValue::MakeString(ReadShortString("a string"));
      case kLString:
      case kUtf8String:
        return StreamValue::MakeString(ReadLongBytes("a string"));
      case kIdent:
        return StreamValue::MakeIdent(ReadShortString("an identifier"));
      case kFalse:
        return StreamValue::MakeBoolean(false);
      case kTrue:
        return StreamValue::MakeBoolean(true);
      case kBinary:
        return StreamValue::MakeBinary(ReadLongBytes("binary data"));
      case kSet: {
        StreamValue value = StreamValue::MakeSet({});
        for (;;) {
          std::string member = ReadShortString("a set");
          if (member.empty())
            return value;
          value.set.push_back(std::move(member));
        }
      }
      case kCollection:
        return ReadCollection(depth);
      default:
        Fail("unknown value type " + std::to_string(tag), start);
    }
  }

  StreamValue ReadCollection(int depth) {
    StreamValue value = StreamValue::MakeCollection({});
    for (;;) {
      std::size_t itemStart = pos_;
      unsigned char tag = ReadByte("a collection");
      if (tag == kNull)
        return value;
      if (tag == kInt8 || tag == kInt16 || tag == kInt32) {
        (void)ReadSigned(tag == kInt8 ? 1 : tag == kInt16 ? 2 : 4, "a collection item's order");
        itemStart = pos_;
        tag = ReadByte("a collection item");
      }
      if (tag != kList)
        Fail("collection item without its list marker", itemStart);
      value.items.push_back(ReadProperties(depth + 1));
    }
  }

  std::vector<StreamProperty> ReadProperties(int depth) {
    CheckDepth(depth);
    std::vector<StreamProperty> properties;
    for (;;) {
      std::string name = ReadShortString("a property list");
      if (name.empty())
        return properties;
      StreamValue value = ReadValue(depth + 1);
      properties.emplace_back(std::move(name), std::move(value));
    }
  }

  StreamComponent ReadComponent(int depth) {
    CheckDepth(depth);
    if ((PeekByte("a component") & kFlagsMask) == kFlagsMask) {
      unsigned char flags = ReadByte("a component");
      if ((flags & kFlagChildPos) != 0) {
        std::size_t start = pos_;
        unsigned char tag = ReadByte("a child position");
        if (tag != kInt8 && tag != kInt16 && tag != kInt32)
          Fail("child position is not an integer", start);
        (void)ReadSigned(tag == kInt8 ? 1 : tag == kInt16 ? 2 : 4, "a child position");
      }
    }
    StreamComponent component;
    std::size_t classStart = pos_;
    component.className = ReadShortString("a class name");
    if (component.className.empty())
      Fail("empty class name", classStart);
    component.name = ReadShortString("a component name");
    component.properties = ReadProperties(depth + 1);
    while (PeekByte("a component's children") != kNull)
      component.children.push_back(ReadComponent(depth + 1));
    ++pos_;
    return component;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// ---- binary writing ----

class StreamWriter {
 public:
  std::string Finish(const StreamComponent& root) {
    out_.append(kSignature);
    WriteComponent(root);
    return std::move(out_);
  }

 private:
  void Byte(unsigned value) {
    out_.push_back(static_cast<char>(static_cast<unsigned char>(value)));
  }

  void LittleEndian(std::uint64_t bits, std::size_t sizeBytes) {
    for (std::size_t i = 0; i < sizeBytes; ++i)
      Byte(static_cast<unsigned>((bits >> (8 * i)) & 0xFFu));
  }

  void ShortString(const std::string& text, const char* what) {
    if (text.size() > 255)
      throw Exception(std::string("Cannot write ") + what +
                      " longer than 255 bytes: " + text.substr(0, 40) + "...");
    Byte(static_cast<unsigned>(text.size()));
    out_.append(text);
  }

  void LongBytes(unsigned tag, const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw Exception("Cannot write more than 2 GB in one value");
    Byte(tag);
    LittleEndian(bytes.size(), 4);
    out_.append(bytes);
  }

  template <typename Narrow>
  static bool Fits(std::int64_t value) {
    return value >= std::numeric_limits<Narrow>::min() &&
           value <= std::numeric_limits<Narrow>::max();
  }

  void Integer(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    if (Fits<std::int8_t>(value)) {
      Byte(kInt8);
      LittleEndian(bits, 1);
    } else if (Fits<std::int16_t>(value)) {
      Byte(kInt16);
      LittleEndian(bits, 2);
    } else if (Fits<std::int32_t>(value)) {
      Byte(kInt32);
      LittleEndian(bits, 4);
    } else {
      Byte(kInt64);
      LittleEndian(bits, 8);
    }
  }

  // Every finite double is a normal extended number, so this is exact.
  void Extended(double value) {
    std::uint64_t mantissa = 0;
    unsigned signExponent = std::signbit(value) ? 0x8000u : 0;
    if (std::isnan(value)) {
      mantissa = 0xC000000000000000u;
      signExponent |= 0x7FFFu;
    } else if (std::isinf(value)) {
      mantissa = 0x8000000000000000u;
      signExponent |= 0x7FFFu;
    } else if (value != 0) {
      int exponent = 0;
      double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
      mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
      signExponent |= static_cast<unsigned>(exponent - 1 + 16383);
    }
    Byte(kExtended);
    LittleEndian(mantissa, 8);
    LittleEndian(signExponent, 2);
  }

  void Value(const StreamValue& value) {
    using Type = StreamValue::Type;
    switch (value.type) {
      case Type::Integer:
        Integer(value.integer);
        return;
      case Type::Double:
        Extended(value.number);
        return;
      case Type::String:
        if (value.text.size() <= 255) {
          Byte(kString);
          ShortString(value.text, "a string");
        } else {
          LongBytes(kLString, value.text);
        }
        return;
      case Type::Ident:
        Byte(kIdent);
        ShortString(value.text, "an identifier");
        return;
      case Type::False:
        Byte(kFalse);
        return;
      case Type::True:
        Byte(kTrue);
        return;
      case Type::Binary:
        LongBytes(kBinary, value.text);
        return;
      case Type::Set:
        Byte(kSet);
        for (const std::string& member : value.set) {
          if (member.empty())
            throw Exception("Cannot write an empty set member");
          ShortString(member, "a set member");
        }
        Byte(0);
        return;
      case Type::List:
        Byte(kList);
        for (const StreamValue& item : value.list)
          Value(item);
        Byte(kNull);
        return;
      case Type::Collection:
        Byte(kCollection);
        for (const std::vector<StreamProperty>& item : value.items) {
          Byte(kList);
          Properties(item);
        }
        Byte(kNull);
        return;
    }
    throw Exception("Cannot write a value of unknown type");
  }

  void Properties(const std::vector<StreamProperty>& properties) {
    for (const auto& [name, value] : properties) {
      if (name.empty())
        throw Exception("Cannot write a property without a name");
      ShortString(name, "a property name");
      Value(value);
    }
    Byte(0);
  }

  void WriteComponent(const StreamComponent& component) {
    if (component.className.empty())
      throw Exception("Cannot write a component without a class name");
    if (component.className.size() >= kFlagsMask)
      throw Exception("Cannot write a class name of 240 bytes or more: " +
                      component.className.substr(0, 40) + "...");
    ShortString(component.className, "a class name");
    ShortString(component.name, "a component name");
    Properties(component.properties);
    for (const StreamComponent& child : component.children)
      WriteComponent(child);
    Byte(0);
  }

  std::string out_;
};

// ---- text parsing ----

enum class TokenKind { End, Symbol, Ident, Integer, Double, String, Binary };

struct Token {
  TokenKind kind = TokenKind::End;
  char symbol = 0;
  std::string text;  // Ident, String, Binary bytes; the source text of a number
  std::int64_t integer = 0;
  double number = 0;
  int line = 1;
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsIdentPart(char c) {
  return IsIdentStart(c) || IsDigit(c);
}
int HexDigit(char c) {
  if (IsDigit(c))
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y)
      return false;
  }
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
      pos_ = 3;
  }

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EParserError("Syntax error on line " + std::to_string(line) + ": " + what);
  }

  Token Next() {
    SkipSpace();
    Token token;
    token.line = line_;
    if (pos_ >= text_.size())
      return token;
    char c = text_[pos_];
    if (c == '\'' || c == '#') {
      token.kind = TokenKind::String;
      token.text = StringParts();
    } else if (c == '{') {
      token.kind = TokenKind::Binary;
      token.text = HexBytes();
    } else if (IsDigit(c) || c == '$' ||
               (c == '-' && pos_ + 1 < text_.size() &&
                (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '$'))) {
      Number(token);
    } else if (IsIdentStart(c)) {
      token.kind = TokenKind::Ident;
      token.text = DottedIdent();
    } else if (std::string_view("=:[](),<>+").find(c) != std::string_view::npos) {
      token.kind = TokenKind::Symbol;
      token.symbol = c;
      ++pos_;
    } else {
      Fail(line_, c >= 0x20 && c < 0x7F
                      ? std::string("unexpected character '") + c + "'"
                      : "unexpected byte " + std::to_string(static_cast<unsigned char>(c)));
    }
    return token;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n')
        ++line_;
      else if (c != ' ' && c != '\t' && c != '\r')
        return;
      ++pos_;
    }
  }

  std::string DottedIdent() {
    std::size_t start = pos_;
    for (;;) {
      while (pos_ < text_.size() && IsIdentPart(text_[pos_]))
        ++pos_;
      if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsIdentStart(text_[pos_ + 1]))
        ++pos_;
      else
        return std::string(text_.substr(start, pos_ - start));
    }
  }

  void Number(Token& token) {
    std::size_t start = pos_;
    bool negative = text_[pos_] == '-';
    if (negative)
      ++pos_;
    if (text_[pos_] == '$') {
      ++pos_;
      std::size_t digits = pos_;
      while (pos_ < text_.size() && HexDigit(text_[pos_]) >= 0)
        ++pos_;
      std::uint64_t magnitude = 0;
      auto [end, error] =
          std::from_chars(text_.data() + digits, text_.data() + pos_, magnitude, 16);
      if (digits == pos_ || error != std::errc{} ||
          magnitude > std::uint64_t{std::numeric_limits<std::int64_t>::max()})
        Fail(line_,
             "bad hexadecimal number '" + std::string(text_.substr(start, pos_ - start)) + "'");
      token.kind = TokenKind::Integer;
      token.integer = static_cast<std::int64_t>(magnitude);
      if (negative)
        token.integer = -token.integer;
    } else {
      while (pos_ < text_.size() && IsDigit(text_[pos_]))
        ++pos_;
      bool isDouble = false;
      if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
        isDouble = true;
        for (++pos_; pos_ < text_.size() && IsDigit(text_[pos_]);)
          ++pos_;
      }
      if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        std::size_t exponent = pos_ + 1;
        if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-'))
          ++exponent;
        if (exponent < text_.size() && IsDigit(text_[exponent])) {
          isDouble = true;
          for (pos_ = exponent; pos_ < text_.size() && IsDigit(text_[pos_]);)
            ++pos_;
        }
      }
      const char* first = text_.data() + start;
      const char* last = text_.data() + pos_;
      std::errc error;
      if (isDouble) {
        token.kind = TokenKind::Double;
        error = std::from_chars(first, last, token.number).ec;
      } else {
        token.kind = TokenKind::Integer;
        error = std::from_chars(first, last, token.integer).ec;
      }
      if (error != std::errc{})
        Fail(line_, "number out of range '" + std::string(first, last) + "'");
    }
    if (pos_ < text_.size() && (IsIdentPart(text_[pos_]) || text_[pos_] == '.'))
      Fail(line_, "bad number '" + std::string(text_.substr(start, pos_ - start + 1)) + "'");
    token.text = std::string(text_.substr(start, pos_ - start));
  }

  // Quoted runs and #codes that touch each other form one string; '+' joins are the parser's.
  std::string StringParts() {
    std::string out;
    std::uint32_t pendingHighSurrogate = 0;
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      if (text_[pos_] == '#') {
        std::uint32_t code = CharCode();
        if (pendingHighSurrogate != 0) {
          if (code < 0xDC00 || code > 0xDFFF)
            Fail(line_, "high surrogate #" + std::to_string(pendingHighSurrogate) +
                            " not followed by a low one");
          AppendUtf8(out, 0x10000 + ((pendingHighSurrogate - 0xD800) << 10) + (code - 0xDC00));
          pendingHighSurrogate = 0;
        } else if (code >= 0xD800 && code <= 0xDBFF) {
          pendingHighSurrogate = code;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          Fail(line_, "low surrogate #" + std::to_string(code) + " without a high one");
        } else if (code < 256) {
          out.push_back(static_cast<char>(static_cast<unsigned char>(code)));
        } else {
          AppendUtf8(out, code);
        }
        continue;
      }
      if (pendingHighSurrogate != 0)
        Fail(line_, "high surrogate #" + std::to_string(pendingHighSurrogate) +
                        " not followed by a low one");
      ++pos_;  // opening quote
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
          Fail(line_, "unterminated string");
        char c = text_[pos_++];
        if (c != '\'') {
          out.push_back(c);
        } else if (pos_ < text_.size() && text_[pos_] == '\'') {
          out.push_back('\'');
          ++pos_;
        } else {
          break;
        }
      }
    }
    if (pendingHighSurrogate != 0)
      Fail(line_, "high surrogate #" + std::to_string(pendingHighSurrogate) +
                      " not followed by a low one");
    return out;
  }

  std::uint32_t CharCode() {
    std::size_t start = ++pos_;
    int base = 10;
    if (pos_ < text_.size() && text_[pos_] == '$') {
      base = 16;
      start = ++pos_;
    }
    while (pos_ < text_.size() && (base == 16 ? HexDigit(text_[pos_]) >= 0 : IsDigit(text_[pos_])))
      ++pos_;
    std::uint32_t code = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, code, base);
    if (start == pos_ || error != std::errc{} || code > 0x10FFFF)
      Fail(line_, "bad character code '#" + std::string(text_.substr(start, pos_ - start)) + "'");
    return code;
  }

  std::string HexBytes() {
    int startLine = line_;
    ++pos_;  // '{'
    std::string out;
    int high = -1;
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size())
        Fail(startLine, "binary data '{' is never closed");
      char c = text_[pos_++];
      if (c == '}')
        break;
      int digit = HexDigit(c);
      if (digit < 0)
        Fail(line_, std::string("bad hexadecimal digit '") + c + "' in binary data");
      if (high < 0) {
        high = digit;
      } else {
        out.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + digit)));
        high = -1;
      }
    }
    if (high >= 0)
      Fail(line_, "odd number of hexadecimal digits in binary data");
    return out;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) { Advance(); }

  StreamComponent ParseAll() {
    StreamComponent root = Object(0);
    if (token_.kind != TokenKind::End)
      Fail("unexpected " + Describe(token_) + " after the final 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { lexer_.Fail(token_.line, what); }

  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::End:
        return "end of text";
      case TokenKind::Symbol:
        return std::string("'") + token.symbol + "'";
      case TokenKind::Ident:
        return "'" + token.text + "'";
      case TokenKind::Integer:
      case TokenKind::Double:
        return "number " + token.text;
      case TokenKind::String:
        return "string";
      case TokenKind::Binary:
        return "binary data";
    }
    return "token";
  }

  void Advance() { token_ = lexer_.Next(); }

  bool IsSymbol(char symbol) const {
    return token_.kind == TokenKind::Symbol && token_.symbol == symbol;
  }

  bool IsKeyword(std::string_view keyword) const {
    return token_.kind == TokenKind::Ident && EqualsIgnoreCase(token_.text, keyword);
  }

  void ExpectSymbol(char symbol, const char* context) {
    if (!IsSymbol(symbol))
      Fail(std::string("expected '") + symbol + "' " + context + ", found " + Describe(token_));
    Advance();
  }

  // A plain name: class and component names carry no dots.
  std::string ExpectName(const char* what) {
    if (token_.kind != TokenKind::Ident || token_.text.find('.') != std::string::npos)
      Fail(std::string("expected ") + what + ", found " + Describe(token_));
    std::string name = token_.text;
    Advance();
    return name;
  }

  void CheckDepth(int depth) const {
    if (depth > kMaxDepth)
      Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }

  StreamComponent Object(int depth) {
    CheckDepth(depth);
    if (!IsKeyword("object"))
      Fail("expected 'object', found " + Describe(token_));
    Advance();
    StreamComponent component;
    std::string first = ExpectName("a component name");
    if (IsSymbol(':')) {
      Advance();
      component.name = std::move(first);
      component.className = ExpectName("a class name");
    } else {
      component.className = std::move(first);
    }
    for (;;) {
      if (IsKeyword("end")) {
        Advance();
        return component;
      }
      if (IsKeyword("object")) {
        component.children.push_back(Object(depth + 1));
      } else if (!component.children.empty()) {
        // The stream keeps a component's properties ahead of its children.
        Fail("expected 'object' or 'end' after a child object, found " + Describe(token_));
      } else {
        component.properties.push_back(Property(depth + 1, ", 'object' or 'end'"));
      }
    }
  }

  StreamProperty Property(int depth, const char* alternatives) {
    if (token_.kind != TokenKind::Ident)
      Fail(std::string("expected a property name") + alternatives + ", found " + Describe(token_));
    std::string name = token_.text;
    Advance();
    ExpectSymbol('=', ("after '" + name + "'").c_str());
    return {std::move(name), Value(depth + 1)};
  }

  StreamValue Value(int depth) {
    CheckDepth(depth);
    switch (token_.kind) {
      case TokenKind::Integer: {
        StreamValue value = StreamValue::MakeInteger(token_.integer);
        Advance();
        return value;
      }
      case TokenKind::Double: {
        StreamValue value = StreamValue::MakeDouble(token_.number);
        Advance();
        return value;
      }
      case TokenKind::String: {
        std::string text = token_.text;
        Advance();
        while (IsSymbol('+')) {
          Advance();
          if (token_.kind != TokenKind::String)
            Fail("expected a string after '+', found " + Describe(token_));
          text += token_.text;
          Advance();
        }
        return StreamValue::MakeString(std::move(text));
      }
      case TokenKind::Ident: {
        // A forgotten value must not swallow the block's closing keyword.
        if (IsKeyword("end") || IsKeyword("object"))
          break;
        StreamValue value = EqualsIgnoreCase(token_.text, "True") ? StreamValue::MakeBoolean(true)
                            : EqualsIgnoreCase(token_.text, "False")
                                ? StreamValue::MakeBoolean(false)
                                : StreamValue::MakeIdent(token_.text);
        Advance();
        return value;
      }
      case TokenKind::Binary: {
        StreamValue value = StreamValue::MakeBinary(std::move(token_.text));
        Advance();
        return value;
      }
      case TokenKind::Symbol:
        if (IsSymbol('['))
          return Set();
        if (IsSymbol('('))
          return List(depth);
        if (IsSymbol('<'))
          return Collection(depth);
        break;
      case TokenKind::End:
        break;
    }
    Fail("expected a value, found " + Describe(token_));
  }

  StreamValue Set() {
    Advance();  // '['
    StreamValue value = StreamValue::MakeSet({});
    if (IsSymbol(']')) {
      Advance();
      return value;
    }
    for (;;) {
      value.set.push_back(ExpectName("a set member"));
      if (IsSymbol(']')) {
        Advance();
        return value;
      }
      ExpectSymbol(',', "or ']' in a set");
    }
  }

  StreamValue List(int depth) {
    Advance();  // '('
    StreamValue value = StreamValue::MakeList({});
    while (!IsSymbol(')')) {
      if (token_.kind == TokenKind::End)
        Fail("list '(' is never closed");
      value.list.push_back(Value(depth + 1));
    }
    Advance();
    return value;
  }

  StreamValue Collection(int depth) {
    Advance();  // '<'
    StreamValue value = StreamValue::MakeCollection({});
    while (!IsSymbol('>')) {
      if (!IsKeyword("item"))
        Fail("expected 'item' or '>' in a collection, found " + Describe(token_));
      Advance();
      std::vector<StreamProperty> properties;
      while (!IsKeyword("end"))
        properties.push_back(Property(depth + 1, " or 'end' in a collection item"));
      Advance();
      value.items.push_back(std::move(properties));
    }
    Advance();
    return value;
  }

  Lexer lexer_;
  Token token_;
};

}  // namespace

StreamValue StreamValue::MakeInteger(std::int64_t value) {
  StreamValue result;
  result.type = Type::Integer;
  result.integer = value;
  return result;
}

StreamValue StreamValue::MakeDouble(double value) {
  StreamValue result;
  result.type = Type::Double;
  result.number = value;
  return result;
}

StreamValue StreamValue::MakeString(std::string value) {
  StreamValue result;
  result.type = Type::String;
  result.text = std::move(value);
  return result;
}

StreamValue StreamValue::MakeIdent(std::string value) {
  StreamValue result;
  result.type = Type::Ident;
  result.text = std::move(value);
  return result;
}

StreamValue StreamValue::MakeBoolean(bool value) {
  StreamValue result;
  result.type = value ? Type::True : Type::False;
  return result;
}

StreamValue StreamValue::MakeSet(std::vector<std::string> members) {
  StreamValue result;
  result.type = Type::Set;
  result.set = std::move(members);
  return result;
}

StreamValue StreamValue::MakeBinary(std::string bytes) {
  StreamValue result;
  result.type = Type::Binary;
  result.text = std::move(bytes);
  return result;
}

StreamValue StreamValue::MakeList(std::vector<StreamValue> values) {
  StreamValue result;
  result.type = Type::List;
  result.list = std::move(values);
  return result;
}

StreamValue StreamValue::MakeCollection(std::vector<std::vector<StreamProperty>> collectionItems) {
  StreamValue result;
  result.type = Type::Collection;
  result.items = std::move(collectionItems);
  return result;
}

StreamComponent ReadBinaryStream(std::string_view bytes) {
  return StreamReader(bytes).ReadAll();
}

std::string WriteBinaryStream(const StreamComponent& root) {
  return StreamWriter().Finish(root);
}

StreamComponent ParseFormText(std::string_view text) {
  return Parser(text).ParseAll();
}

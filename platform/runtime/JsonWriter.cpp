#include "platform/runtime/JsonWriter.h"

#include <charconv>

#include "platform/runtime/Text.h"

namespace json {

void AppendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text::ValidUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

void Writer::NewLine(std::size_t indent) {
  out_ += '\n';
  out_.append(indent, ' ');
  lineIndent_ = indent;
}

// Where a value goes: after its key, or as the next item with what separates it.
void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty())
    return;
  Open& parent = open_.back();
  if (parent.any)
    out_ += ',';
  if (style_ == Style::Laid) {
    if (parent.layout == Layout::Lines)
      NewLine(parent.indent + 2);
    else if (parent.any)
      out_ += ' ';
  }
  parent.any = true;
}

Writer& Writer::Begin(bool object, Layout layout) {
  BeforeValue();
  out_ += object ? '{' : '[';
  open_.push_back({object, layout, lineIndent_});
  return *this;
}

Writer& Writer::Object(Layout layout) {
  return Begin(true, layout);
}

Writer& Writer::Array(Layout layout) {
  return Begin(false, layout);
}

Writer& Writer::End() {
  const Open closing = open_.back();
  open_.pop_back();
  if (style_ == Style::Laid && closing.layout == Layout::Lines && closing.any)
    NewLine(closing.indent);
  out_ += closing.object ? '}' : ']';
  return *this;
}

Writer& Writer::Key(std::string_view name) {
  BeforeValue();
  AppendString(out_, name);
  out_ += style_ == Style::Laid ? ": " : ":";
  afterKey_ = true;
  return *this;
}

Writer& Writer::String(std::string_view text) {
  BeforeValue();
  AppendString(out_, text);
  return *this;
}

Writer& Writer::Int(std::int64_t number) {
  BeforeValue();
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  out_.append(digits, end);
  return *this;
}

Writer& Writer::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

Writer& Writer::StringOrNull(const std::optional<std::string>& text) {
  return text ? String(*text) : Null();
}

Writer& Writer::IntOrNull(const std::optional<std::int64_t>& number) {
  return number ? Int(*number) : Null();
}

Writer& Writer::Strings(const std::vector<std::string>& texts, Layout layout) {
  Array(layout);
  for (const std::string& text : texts)
    String(text);
  return End();
}

}  // namespace json

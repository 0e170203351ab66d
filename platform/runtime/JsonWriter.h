// JSON written a value at a time, so that no caller joins commas, tracks a first member or
// closes a bracket by hand. The writer appends to a string the caller owns and may empty
// between pieces (a document streamed a computer at a time keeps its place in the writer).
//
// Layout is chosen per container: Lines puts each item on a line of its own, two spaces in from
// the line the container began on, and its closing bracket back on that line's indent; Inline
// keeps the container on the current line, items after ", " and keys before ": ". An empty
// container is "[]" or "{}" either way. A compact writer drops all white space whatever the
// layouts asked for: one line, the same value (JSON lines).
//
// Strings are escaped as RFC 8259 asks ('"', '\\', and the C0 controls), and every byte that is
// not UTF-8 becomes U+FFFD, so the text stays well-formed whatever an outside source held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

enum class Layout { Lines, Inline };

class Writer {
 public:
  enum class Style { Laid, Compact };
  explicit Writer(std::string& out, Style style = Style::Laid) : out_(out), style_(style) {}

  Writer& Object(Layout layout = Layout::Inline);
  Writer& Array(Layout layout = Layout::Inline);
  // Closes the innermost open container.
  Writer& End();
  // The next member's name, in an object.
  Writer& Key(std::string_view name);

  Writer& String(std::string_view text);
  Writer& Int(std::int64_t number);
  Writer& Bool(bool value);
  Writer& Null();
  // The absent value as null.
  Writer& StringOrNull(const std::optional<std::string>& text);
  Writer& IntOrNull(const std::optional<std::int64_t>& number);
  Writer& Strings(const std::vector<std::string>& texts, Layout layout = Layout::Inline);

  // How many containers are open.
  std::size_t Depth() const { return open_.size(); }

 private:
  struct Open {
    bool object;
    Layout layout;
    std::size_t indent;  // of the line the container began on
    bool any = false;    // an item written
  };
  void BeforeValue();
  Writer& Begin(bool object, Layout layout);
  void NewLine(std::size_t indent);

  std::string& out_;
  Style style_;
  std::vector<Open> open_;
  std::size_t lineIndent_ = 0;  // of the line being written
  bool afterKey_ = false;
};

// A JSON string, quoted and escaped, every byte that is not UTF-8 as U+FFFD.
void AppendString(std::string& out, std::string_view text);

}  // namespace json

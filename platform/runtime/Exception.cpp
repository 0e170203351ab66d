#include "platform/runtime/Exception.h"

#include <cctype>
#include <charconv>
#include <utility>

namespace {

// The digits at the start of text as a number; 0 when there are none.
int LeadingNumber(std::string_view text) {
  int number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// Finds the first conversion ("%s", "%d", "%3.3d") and returns its position and length, or npos.
std::pair<std::size_t, std::size_t> FindConversion(const std::string& pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%')
      continue;
    std::size_t j = i + 1;
    while (j < pattern.size() &&
           (std::isdigit(static_cast<unsigned char>(pattern[j])) != 0 || pattern[j] == '.')) {
      ++j;
    }
    if (j < pattern.size() && (pattern[j] == 's' || pattern[j] == 'd'))
      return {i, j - i + 1};
  }
  return {std::string::npos, 0};
}

}  // namespace

std::string FormatText(const std::string& pattern, const std::string& argument) {
  auto [pos, len] = FindConversion(pattern);
  if (pos == std::string::npos)
    return pattern;
  return pattern.substr(0, pos) + argument + pattern.substr(pos + len);
}

std::string FormatText(const std::string& pattern, long long argument) {
  auto [pos, len] = FindConversion(pattern);
  if (pos == std::string::npos)
    return pattern;
  // The conversion's own width and precision apply: "%3.3d" gives at least three digits.
  const std::string conversion = pattern.substr(pos + 1, len - 2);
  const std::size_t dot = conversion.find('.');
  const int width = dot == 0 ? 0 : LeadingNumber(conversion);
  const int precision =
      dot == std::string::npos ? 1 : LeadingNumber(std::string_view(conversion).substr(dot + 1));
  const unsigned long long magnitude = argument < 0
                                           ? 0ull - static_cast<unsigned long long>(argument)
                                           : static_cast<unsigned long long>(argument);
  std::string digits = std::to_string(magnitude);
  if (static_cast<int>(digits.size()) < precision) {
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  }
  if (argument < 0)
    digits.insert(0, 1, '-');
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  return pattern.substr(0, pos) + digits + pattern.substr(pos + len);
}

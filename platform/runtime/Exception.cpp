#include "platform/runtime/Exception.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace {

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

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
  auto [pos, len] = FindConversion(pattern);
  if (pos == std::string::npos)
    return pattern;
  return pattern.substr(0, pos) + argument + pattern.substr(pos + len);
}

std::string FormatMessage(const std::string& pattern, long long argument) {
  auto [pos, len] = FindConversion(pattern);
  if (pos == std::string::npos)
    return pattern;
  // The conversion's own width and precision ("%3.3d": at least three digits) apply.
  std::string conversion = pattern.substr(pos, len - 1) + "lld";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, conversion.c_str(), argument);
  return pattern.substr(0, pos) + buffer + pattern.substr(pos + len);
}

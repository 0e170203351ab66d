#include "survey/Version.h"

#include <algorithm>
#include <charconv>

namespace survey {

namespace {

constexpr std::size_t kMaxNumbers = 4;
constexpr std::size_t kMaxNumberDigits = 9;
constexpr std::size_t kMaxVersionChars = 64;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsIdentifierChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

// A "-" or "+" part: not empty, and only identifier characters and dots.
bool IsPartText(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), IsIdentifierChar);
}

bool IsNumeric(std::string_view identifier) {
  return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), IsDigit);
}

int Sign(int value) {
  return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Numeric identifiers of any length, by value: without leading zeros the longer is the larger.
int CompareNumeric(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  return Sign(a.compare(b));
}

std::string_view NextIdentifier(std::string_view& rest) {
  const std::size_t dot = rest.find('.');
  const std::string_view identifier = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return identifier;
}

int ComparePrerelease(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const std::string_view x = NextIdentifier(a);
    const std::string_view y = NextIdentifier(b);
    const bool xNumeric = IsNumeric(x);
    const bool yNumeric = IsNumeric(y);
    int order = 0;
    if (xNumeric && yNumeric)
      order = CompareNumeric(x, y);
    else if (xNumeric != yNumeric)
      order = xNumeric ? -1 : 1;
    else
      order = Sign(x.compare(y));
    if (order != 0)
      return order;
  }
  // Fewer identifiers, all before equal: the lower.
  return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
}

}  // namespace

std::optional<Version> Version::Parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionChars)
    return std::nullopt;
  Version version;
  const char* const end = text.data() + text.size();
  std::size_t i = 0;
  for (;;) {
    // The digits up to the next character that is none: no sign, no space before them.
    std::uint32_t number = 0;
    const auto [stop, error] = std::from_chars(text.data() + i, end, number);
    const auto digits = static_cast<std::size_t>(stop - (text.data() + i));
    if (error != std::errc() || digits > kMaxNumberDigits)
      return std::nullopt;
    i += digits;
    version.numbers_.push_back(number);
    if (i < text.size() && text[i] == '.' && version.numbers_.size() < kMaxNumbers) {
      ++i;
      continue;
    }
    break;
  }
  std::string_view rest = text.substr(i);
  const std::size_t plus = rest.find('+');
  const std::string_view build =
      plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
  rest = rest.substr(0, plus);
  if (plus != std::string_view::npos && !IsPartText(build))
    return std::nullopt;
  if (!rest.empty()) {
    if (rest.front() != '-' || !IsPartText(rest.substr(1)))
      return std::nullopt;
    version.prerelease_ = std::string(rest.substr(1));
  }
  version.text_ = std::string(text);
  return version;
}

int Compare(const Version& a, const Version& b) {
  const std::size_t count = std::max(a.Numbers().size(), b.Numbers().size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t x = i < a.Numbers().size() ? a.Numbers()[i] : 0;
    const std::uint32_t y = i < b.Numbers().size() ? b.Numbers()[i] : 0;
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (a.IsPrerelease() != b.IsPrerelease())
    return a.IsPrerelease() ? -1 : 1;
  return ComparePrerelease(a.Prerelease(), b.Prerelease());
}

bool IsVersionText(std::string_view text) {
  const std::optional<Version> version = Version::Parse(text);
  return version.has_value() && version->Numbers().size() >= 2;
}

std::string Version::ChannelText() const {
  return std::to_string(numbers_[0]) + "." + std::to_string(numbers_.size() > 1 ? numbers_[1] : 0);
}

}  // namespace survey

// Version texts as .NET names its runtimes and SDKs: dotted numbers, then the Semantic
// Versioning pre-release and build parts. One parser and one order for the survey's list and the
// companion's requirement checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

class Version {
 public:
  // 1 to 4 dot-separated numbers of at most 9 digits each, then an optional "-prerelease"
  // and/or "+build" of [0-9A-Za-z.-] (the "+" part after the "-" part, neither empty); at most
  // 64 characters in all. nullopt for anything else.
  static std::optional<Version> Parse(std::string_view text);

  const std::vector<std::uint32_t>& Numbers() const { return numbers_; }
  std::uint32_t Major() const { return numbers_.front(); }
  bool IsPrerelease() const { return !prerelease_.empty(); }
  const std::string& Prerelease() const { return prerelease_; }  // without the '-'
  const std::string& Text() const { return text_; }              // as parsed
  // The .NET channel it belongs to, "major.minor": "8.0" of 8.0.5, of 8 and of 8.0.0-rc.1.
  std::string ChannelText() const;

 private:
  Version() = default;
  std::vector<std::uint32_t> numbers_;
  std::string prerelease_;
  std::string text_;
};

// Semantic Versioning precedence, negative, zero or positive like strcmp: the numbers one by
// one, a missing one counting as 0 (8.0 == 8.0.0); a pre-release below its release; pre-release
// identifiers dot by dot (numeric ones as numbers and below alphanumeric ones, alphanumeric ones
// in ASCII order, fewer identifiers lower when all before are equal); build metadata ignored.
int Compare(const Version& a, const Version& b);

// Whether a folder or value name is a runtime's version: one Version::Parse accepts with 2 to
// 4 numbers.
bool IsVersionText(std::string_view text);

}  // namespace survey

#include "platform/runtime/Text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace text {

namespace {

bool IsSurrogate(char32_t point) {
  return point >= 0xD800 && point <= 0xDFFF;
}
bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

namespace {
// Any code point below U+110000, surrogates included.
void AppendCodePoint(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}
}  // namespace

void AppendUtf8(std::string& out, char32_t point) {
  AppendCodePoint(out, IsSurrogate(point) || point > 0x10FFFF ? kReplacementChar : point);
}

std::size_t Utf8SequenceBytes(std::string_view bytes) {
  if (bytes.empty())
    return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length)
    return 0;
  char32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < lowest || point > 0x10FFFF || IsSurrogate(point))
    return 0;
  return length;
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceBytes(bytes);
    if (length == 0)
      return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceBytes(bytes);
    if (length == 0) {
      out += kReplacementUtf8;
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return out;
}

namespace {
template <typename Unit>
std::optional<std::string> DecodeUtf16(std::size_t count, Unit unit, LoneSurrogate policy) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char32_t point = unit(i);
    if (IsHighSurrogate(point) && i + 1 < count && IsLowSurrogate(unit(i + 1))) {
      point = 0x10000 + ((point - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (IsSurrogate(point)) {
      if (policy == LoneSurrogate::Refuse)
        return std::nullopt;
      if (policy == LoneSurrogate::Replace)
        point = kReplacementChar;
    }
    AppendCodePoint(out, point);
  }
  return out;
}
}  // namespace

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16, LoneSurrogate policy) {
  return DecodeUtf16(
      utf16.size(), [&](std::size_t i) { return static_cast<char32_t>(utf16[i]); }, policy);
}

std::optional<std::string> Utf16LeBytesToUtf8(std::string_view bytes, LoneSurrogate policy) {
  std::optional<std::string> out = DecodeUtf16(
      bytes.size() / 2,
      [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
      },
      policy);
  // Half a unit is no code at all: kept or not, it cannot be carried.
  if (out && bytes.size() % 2 != 0) {
    if (policy == LoneSurrogate::Refuse)
      return std::nullopt;
    *out += kReplacementUtf8;
  }
  return out;
}

std::optional<std::string> Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0)
    return std::nullopt;
  return DecodeUtf16(
      bytes.size() / 2,
      [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char32_t>(bigEndian ? first << 8 | second : second << 8 | first);
      },
      LoneSurrogate::Refuse);
}

std::optional<std::string> Utf8FromFileBytes(std::string_view bytes) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kUtf8Mark))
    return std::string(bytes.substr(kUtf8Mark.size()));
  const bool little = bytes.starts_with("\xFF\xFE");
  if (!little && !bytes.starts_with("\xFE\xFF"))
    return std::string(bytes);
  return Utf16BytesToUtf8(bytes.substr(2), !little);
}

namespace {

// The surrogate written as its own three bytes at the start of bytes (ED A0..BF 80..BF), or 0.
char16_t SurrogateTriple(std::string_view bytes) {
  if (bytes.size() < 3)
    return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (byte(0) != 0xED || (byte(1) & 0xE0) != 0xA0 || (byte(2) & 0xC0) != 0x80)
    return 0;
  return static_cast<char16_t>(0xD000 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
}

std::optional<std::u16string> DecodeUtf8(std::string_view utf8, bool surrogateTriples) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const std::size_t length = Utf8SequenceBytes(utf8);
    if (length == 0) {
      const char16_t surrogate = surrogateTriples ? SurrogateTriple(utf8) : 0;
      // A high and a low triple side by side would read back as one code point: not ours.
      if (surrogate == 0 ||
          (IsLowSurrogate(surrogate) && !out.empty() && IsHighSurrogate(out.back()))) {
        return std::nullopt;
      }
      out += surrogate;
      utf8.remove_prefix(3);
      continue;
    }
    char32_t point = static_cast<unsigned char>(utf8[0]);
    if (length > 1) {
      point &= 0x7F >> length;
      for (std::size_t i = 1; i < length; ++i)
        point = (point << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    if (point >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
    utf8.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  return DecodeUtf8(utf8, false);
}

std::optional<std::u16string> GeneralizedUtf8ToUtf16(std::string_view bytes) {
  return DecodeUtf8(bytes, true);
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = AsciiLower(c);
  return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0)
      joined += separator;
    joined += parts[i];
  }
  return joined;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::size_t sizeBytes = 0;
  for (std::string_view part : parts)
    sizeBytes += part.size();
  std::string joined;
  joined.reserve(sizeBytes);
  for (std::string_view part : parts)
    joined += part;
  return joined;
}

std::optional<std::uint32_t> ParseDigits(std::string_view digits) {
  if (digits.empty())
    return std::nullopt;
  // from_chars reads no '+' and, into an unsigned type, no '-'; it stops at the first other
  // character, so the whole text must have been read.
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

void AppendDigits(std::string& out, std::uint32_t value, std::size_t minDigits) {
  char digits[10];  // 4294967295
  const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  if (length < minDigits)
    out.append(minDigits - length, '0');
  out.append(digits, length);
}

}  // namespace text

// Text for the programs that work in UTF-8 (the companion, the Win32 backends' edges, the tools):
// one encoder, one validator, one UTF-16 decoder, one ASCII case fold and one reader and writer
// of decimal digits, so that each error policy is chosen by name at the call, never re-invented
// beside it.
//
// Code points are char32_t; UTF-16 is char16_t (wchar_t is 16 bits on Windows only). Nothing
// here depends on a locale or a code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

inline constexpr char32_t kReplacementChar = 0xFFFD;
// U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Appends the code point's UTF-8 bytes; a surrogate or a value past U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// The length of the well-formed UTF-8 sequence at the start of bytes (1 to 4), or 0 when it
// starts with none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, or
// cut short).
std::size_t Utf8SequenceBytes(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// bytes with each byte that starts no well-formed sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// What a UTF-16 decoder does with a surrogate that has no partner.
enum class LoneSurrogate {
  Replace,  // U+FFFD in its place: for texts that are shown
  Refuse,   // no result at all: for names, where a replaced character would name another thing
  Keep,     // its own three bytes (generalised UTF-8, which is not UTF-8): a name that must
            // arrive whole, so that the layer below refuses it rather than open another
};
// nullopt only with LoneSurrogate::Refuse and a lone surrogate in utf16.
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16, LoneSurrogate policy);
// Little-endian UTF-16 bytes (as files and the registry hold them); an odd last byte is
// a lone half and follows the same policy.
std::optional<std::string> Utf16LeBytesToUtf8(std::string_view bytes, LoneSurrogate policy);
// A text file's bytes as UTF-8, by the byte-order mark they begin with: a UTF-8 one (EF BB BF)
// is dropped, UTF-16LE (FF FE) and UTF-16BE (FE FF) are converted; bytes without a mark come
// back as they are, whatever they hold. nullopt for UTF-16 that is not well-formed (an odd
// number of bytes, a surrogate without its partner): a file is read whole or not at all.
std::optional<std::string> Utf8FromFileBytes(std::string_view bytes);
// UTF-16 bytes without a mark, in the byte order given; nullopt when they are not well-formed.
std::optional<std::string> Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
// nullopt when utf8 is not well-formed: a name must not change on the way.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
// The inverse of Utf16ToUtf8(..., LoneSurrogate::Keep): UTF-8 in which a lone surrogate may
// stand as its own three bytes (generalised UTF-8), back to the very UTF-16 it came from.
// nullopt for anything else that is not UTF-8, and for a pair written as two such triples
// (Keep never writes one: a pair is one code point, in four bytes).
std::optional<std::u16string> GeneralizedUtf8ToUtf16(std::string_view bytes);

// ASCII letters only: names the system compares without regard to case (registry keys, runtime
// names, options) fold so, whatever the locale.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// The parts one after another: one call where a chain of additions would make a temporary at
// each step (and the code for each, in a program whose size counts).
std::string Concat(std::initializer_list<std::string_view> parts);

// The number that digits spells, all of it: ASCII digits only, no sign, no space, zeros in front
// allowed (as registry texts and file dates write numbers); nullopt when empty, for anything
// else, and above 32 bits.
std::optional<std::uint32_t> ParseDigits(std::string_view digits);
// value in decimal digits, zeros in front up to minDigits.
void AppendDigits(std::string& out, std::uint32_t value, std::size_t minDigits = 1);

}  // namespace text

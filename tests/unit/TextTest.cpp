#include "platform/runtime/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

TEST(TextTest, Utf8SequencesAreWellFormedOrReplacedByteByByte) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9\xE2\x98\x95\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x98\x95\xF0\x9F\x98\x80"},
      {"a\x80"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},                                                            // a stray continuation byte
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong '/'
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x98", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::IsValidUtf8(c.bytes), c.valid) << c.repaired;
    EXPECT_EQ(text::ValidUtf8(c.bytes), c.repaired);
  }
}

TEST(TextTest, Utf16DecodesPairsAndFollowsThePolicyForLoneHalves) {
  EXPECT_EQ(
      text::Utf16ToUtf8(u"C:\\dotnet \u2615 \u4E2D\u6587\U0001F600", text::LoneSurrogate::Refuse),
      "C:\\dotnet \xE2\x98\x95 \xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");
  const std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
  EXPECT_EQ(text::Utf16ToUtf8(lone, text::LoneSurrogate::Replace),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(text::Utf16ToUtf8(lone, text::LoneSurrogate::Refuse), std::nullopt);
  EXPECT_EQ(text::Utf16ToUtf8(lone, text::LoneSurrogate::Keep),
            "a\xED\xA0\x80"
            "b\xED\xB0\x80");
  EXPECT_EQ(text::Utf16LeBytesToUtf8(std::string("h\0i\0!", 5), text::LoneSurrogate::Replace),
            "hi\xEF\xBF\xBD");
  EXPECT_EQ(text::Utf16LeBytesToUtf8(std::string("h\0i\0!", 5), text::LoneSurrogate::Refuse),
            std::nullopt);
}

// A file as it was saved: the mark says the encoding, nothing else is guessed at, and UTF-16
// that is not well-formed gives no text at all.
TEST(TextTest, FileBytesAreUtf8ByTheirByteOrderMark) {
  using namespace std::string_literals;
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
  const struct {
    std::string bytes;
    std::optional<std::string> utf8;
  } cases[] = {
      {"", ""},
      {"{\"a\": 1}", "{\"a\": 1}"},
      {"\xFF", "\xFF"},          // no mark: as it is, even when it is no UTF-8
      {"h\0i\0"s, "h\0i\0"s},    // UTF-16 without its mark is not guessed at
      {"\xEF\xBB", "\xEF\xBB"},  // half a mark is no mark
      {"\xEF\xBB\xBF", ""},      // the mark alone
      {"\xEF\xBB\xBF{}", "{}"},  // UTF-8's mark dropped
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only the first: the second is text
      {"\xFF\xFE", ""},
      {"\xFF\xFEh\0\xE9\0\x3D\xD8\x00\xDE\xFF\xFE"s, "h\xC3\xA9" + grin + "\xEF\xBB\xBF"},
      {"\xFE\xFF\0h\0\xE9\xD8\x3D\xDE\x00"s, "h\xC3\xA9" + grin},
      {"\xFF\xFEh\0i"s, std::nullopt},  // an odd number of bytes
      {"\xFE\xFF\0"s, std::nullopt},
      {"\xFF\xFEh\0\x3D\xD8"s, std::nullopt},  // a high surrogate at the end
      {"\xFF\xFE\x00\xDEh\0"s, std::nullopt},  // a low surrogate alone
      {"\xFE\xFF\xD8\x3D\0h"s, std::nullopt},  // a high surrogate before a letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(text::Utf8FromFileBytes(c.bytes), c.utf8);
  }
}

TEST(TextTest, Utf8ToUtf16RoundTripsAndRefusesWhatIsNotUtf8) {
  const std::string utf8 = "x\xC3\xA9\xE2\x98\x95\xF0\x9F\x98\x80";
  const std::optional<std::u16string> wide = text::Utf8ToUtf16(utf8);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, u"x\u00E9\u2615\U0001F600");
  EXPECT_EQ(text::Utf16ToUtf8(*wide, text::LoneSurrogate::Refuse), utf8);
  EXPECT_EQ(text::Utf8ToUtf16("bad\xFF"), std::nullopt);
}

// What the save dialog hands back with LoneSurrogate::Keep must widen to the very same units
// for its next run, and nothing that is no such text may pass as one.
TEST(TextTest, GeneralizedUtf8WidensBackToTheUnitsItCameFrom) {
  const std::u16string kept[] = {u"bad\xD800x.txt",
                                 u"\xDFFF"
                                 u"end",
                                 u"\xDC00\xD800",
                                 u"\xD83D",
                                 u"x\U0001F600\xDBFF",
                                 u""};
  for (const std::u16string& units : kept) {
    const std::optional<std::string> narrow = text::Utf16ToUtf8(units, text::LoneSurrogate::Keep);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(text::GeneralizedUtf8ToUtf16(*narrow), units);
  }
  EXPECT_EQ(text::GeneralizedUtf8ToUtf16("bad\xED\xA0\x80x"), std::u16string(u"bad\xD800x"));
  // Plain UTF-8 still refuses the triple; neither takes other ill-formed bytes.
  EXPECT_EQ(text::Utf8ToUtf16("bad\xED\xA0\x80x"), std::nullopt);
  const char* refused[] = {
      "\xED\xA0\x80\xED\xB0\x80",  // a pair as two triples
      "\xED\xA0",                  // a triple cut short
      "\xED\xA0\x41",              // not a continuation byte
      "x\xFF",
      "\xC0\xAF",  // overlong
  };
  for (const char* bytes : refused)
    EXPECT_EQ(text::GeneralizedUtf8ToUtf16(bytes), std::nullopt) << bytes;
}

TEST(TextTest, CaseFoldsAsciiOnlyAndJoinKeepsEmptyParts) {
  EXPECT_EQ(text::AsciiLower("Microsoft.NETCore.App \xC3\x89"), "microsoft.netcore.app \xC3\x89");
  EXPECT_TRUE(text::EqualsIgnoringAsciiCase("SDK", "sdk"));
  EXPECT_FALSE(text::EqualsIgnoringAsciiCase("sdk", "sdk "));
  EXPECT_EQ(text::Join({"", "a", ""}, ";"), ";a;");
  EXPECT_EQ(text::Join({}, ";"), "");
}

TEST(TextTest, DigitsAreTheWholeTextWithoutSignOrSpaceWithinThirtyTwoBits) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0", 0u},
      {"19045", 19045u},
      {"0000000000019045", 19045u},  // zeros in front never overflow
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x1F", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // a fullwidth digit one
  };
  for (const auto& [digits, value] : cases)
    EXPECT_EQ(text::ParseDigits(digits), value) << digits;
}

TEST(TextTest, DigitsWrittenWithZerosInFrontUpToTheWidthAskedFor) {
  const struct {
    std::uint32_t value;
    std::size_t minDigits;
    const char* digits;
  } cases[] = {
      {0, 1, "0"},
      {7, 2, "07"},
      {12, 2, "12"},
      {123, 2, "123"},
      {2026, 4, "2026"},
      {1, 4, "0001"},
      {4294967295u, 1, "4294967295"},
      {0, 0, "0"},
  };
  for (const auto& c : cases) {
    std::string out = "at ";
    text::AppendDigits(out, c.value, c.minDigits);
    EXPECT_EQ(out, std::string("at ") + c.digits) << c.value << " in " << c.minDigits;
  }
}

}  // namespace

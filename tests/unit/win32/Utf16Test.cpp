// platform/winapi/Utf16.h against Windows' own conversions (Wine's, in the test run): the shown
// forms replace what does not convert, the exact forms refuse it, and a code page's text comes
// out as UTF-8, or as it was where the code page cannot be read at all.
#include <gtest/gtest.h>

#include <string>

#include "platform/winapi/Utf16.h"

namespace {

using namespace std::string_literals;

TEST(Utf16, ACodePagesTextComesOutAsUtf8OrAsItWas) {
  const struct {
    const char* what;
    std::string text;
    UINT codePage;
    std::string utf8;
  } cases[] = {
      {"nothing", "", 1252, ""},
      {"Western", "Caf\xe9", 1252, "Caf\xc3\xa9"},
      {"Japanese, two bytes a character", "\x93\xfa\x96\x7b", 932, "\xe6\x97\xa5\xe6\x9c\xac"},
      {"a NUL inside", "a\0b"s, 1252, "a\0b"s},
      // Windows and Wine both refuse a code page they do not have (ERROR_INVALID_PARAMETER).
      {"a code page there is none of", "Caf\xe9", 12345, "Caf\xe9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(winapi::CodePageToUtf8(c.text, c.codePage), c.utf8) << c.what;
}

TEST(Utf16, ShownFormsReplaceWhatDoesNotConvertAndExactFormsRefuseIt) {
  const std::string notUtf8 = "a\xff";
  EXPECT_EQ(winapi::Widen(notUtf8), L"a\xfffd");
  std::wstring wide = L"left over";
  EXPECT_FALSE(winapi::WidenExact(notUtf8, wide));
  EXPECT_EQ(wide, L"");
  ASSERT_TRUE(winapi::WidenExact("\xe6\x97\xa5 a\0b"s, wide));
  EXPECT_EQ(wide, L"\x65e5 a\0b"s);

  const std::wstring loneSurrogate = L"a\xd800";
  EXPECT_EQ(winapi::Narrow(loneSurrogate), "a\xef\xbf\xbd");
  std::string utf8 = "left over";
  EXPECT_FALSE(winapi::NarrowExact(loneSurrogate, utf8));
  EXPECT_EQ(utf8, "");
  ASSERT_TRUE(winapi::NarrowExact(L"\x65e5 a\0b"s, utf8));
  EXPECT_EQ(utf8, "\xe6\x97\xa5 a\0b"s);
}

}  // namespace

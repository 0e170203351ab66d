// The stored resources are what their sources say: the form stream is the form text compiled
// anew, its picture is the banner file, and the icon pieces are the icon file.
#include <gtest/gtest.h>

#include <string>

#include "platform/toolkit/FormStream.h"
#include "platform/toolkit/Resources.h"
#include "tests/unit/TestSupport.h"
#include "ui/Unit1.h"

namespace {

const StreamValue* FindProperty(const StreamComponent& c, const std::string& name) {
  for (const auto& [n, v] : c.properties) {
    if (n == name)
      return &v;
  }
  for (const auto& child : c.children) {
    if (const StreamValue* v = FindProperty(child, name))
      return v;
  }
  return nullptr;
}

TEST(FormDescription, TheStoredStreamIsTheFormTextCompiledAgain) {
  const TLResource* stored = TheResourceList().Find("TForm1");
  ASSERT_NE(stored, nullptr);
  const std::string regenerated = WriteBinaryStream(ParseFormText(SourceFile("ui/Unit1.lfm")));
  EXPECT_EQ(stored->Value, regenerated) << "run: formc ui/Unit1.lfm ui/Unit1.lrs.inc TForm1 7";
}

TEST(FormDescription, TheLogoIsTheBannerPictureAsAPngGraphic) {
  const StreamComponent form = ReadBinaryStream(TheResourceList().Find("TForm1")->Value);
  const StreamValue* data = FindProperty(form, "Picture.Data");
  ASSERT_NE(data, nullptr);
  const std::string png = SourceFile("ui/banner.png");
  const std::string prefix = std::string("\x17TPortableNetworkGraphic") +
                             std::string{static_cast<char>(png.size() & 0xFF),
                                         static_cast<char>(png.size() >> 8 & 0xFF), 0, 0};
  EXPECT_EQ(data->text, prefix + png);
}

}  // namespace

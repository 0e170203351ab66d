// The version is written once, in the top level's project(), and the build makes
// platform/runtime/ProgramVersion.h from it. What the programs show of it says the same; the
// scripts' window title and the READMEs are held to it by tests/release/check_version.sh.
#include <gtest/gtest.h>

#include <string>

#include "cli/Cli.h"
#include "platform/runtime/ProgramVersion.h"
#include "platform/toolkit/FormStream.h"
#include "platform/toolkit/Resources.h"
#include "ui/Unit1.h"

namespace {

// A property of the form itself (not of a control on it) as the program carries the form; the
// stored stream is the form text compiled (FormDescriptionTest), so this is ui/Unit1.lfm's too.
std::string FormProperty(const std::string& name) {
  const TLResource* stored = TheResourceList().Find("TForm1");
  if (stored == nullptr)
    return "(no TForm1 resource)";
  for (const auto& [property, value] : ReadBinaryStream(stored->Value).properties) {
    if (property == name)
      return value.text;
  }
  return "(no " + name + ")";
}

TEST(Version, TheWindowTitleTheAboutBoxAndTheCompanionSayTheProjectsVersion) {
  const std::string version = VERDALYN_VERSION;
  const std::string about = kAboutText;
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"the window's title (ui/Unit1.lfm's Caption)", FormProperty("Caption"),
       "Verdalyn " + version},
      {"the About box's first line", about.substr(0, about.find('\n')), "Verdalyn " + version},
      {"verdalyn-cli --version", cli::kVersionText, "verdalyn-cli " + version},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, c.expected) << c.what;
}

}  // namespace

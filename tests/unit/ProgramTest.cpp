// The whole start-up and end over the headless window system: the order of the steps, the
// icon, the form reference, and the exit code on every way out.
#include <memory>

#include "app/Program.h"
#include "platform/toolkit/Resources.h"
#include "tests/unit/TestSupport.h"
#include "ui/Unit1.h"

namespace {

class ProgramTest : public ApplicationTest {};

TEST_F(ProgramTest, StartsInOrderAndEndsWithExitCodeZero) {
  Ndp().Key("v2.0").String("Version", "2.0").Dword("SP", 2);
  std::string titleAtInitialize;
  bool iconRegisteredAtInitialize = false;
  bool form1NullAtInitialize = false;
  Screen().SetOnInitialize([&](TApplication& app) {
    titleAtInitialize = app.Title();
    iconRegisteredAtInitialize = TheResourceList().Find("MAINICON") != nullptr;
    form1NullAtInitialize = Form1 == nullptr;
  });
  bool sawRowsWhileRunning = false;
  Screen().SetSession([&] {
    sawRowsWhileRunning =
        Form1 != nullptr && Form1->ListView1->Items().Count() == 1 && Form1->Visible();
  });

  EXPECT_EQ(VerdalynMain(), 0);

  EXPECT_EQ(titleAtInitialize, "Verdalyn");
  EXPECT_TRUE(iconRegisteredAtInitialize);
  EXPECT_TRUE(form1NullAtInitialize);
  EXPECT_TRUE(sawRowsWhileRunning);
  EXPECT_EQ(Screen().Journal(), (std::vector<std::string>{"initialize", "Form1.Visible=true",
                                                          "show Form1", "run", "terminate"}));
  EXPECT_EQ(Form1, nullptr);  // destroyed at program end
  EXPECT_EQ(Application->ComponentCount(), 0);

  // The application icon: five images, the 16-colour one first.
  const auto& images = Application->Icon().Images();
  ASSERT_EQ(images.size(), 5u);
  const int sizes[] = {16, 48, 32, 24, 16};
  const int bits[] = {4, 32, 32, 32, 32};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(images[i].width, sizes[i]);
    EXPECT_EQ(images[i].height, sizes[i]);
    EXPECT_EQ(images[i].bitsPerPixel, bits[i]);
  }
  const std::string& ico = TheResourceList().Find("MAINICON")->Value;
  EXPECT_EQ(ico, SourceFile("app/verdalyn.ico"));
  EXPECT_EQ(ico.size(), 17854u);
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\5\0", 6));
  EXPECT_EQ(TheResourceList().Find("MAINICON")->ValueType, "ICO");
  EXPECT_EQ(TheResourceList().Find("TForm1")->ValueType, "FORMDATA");
  EXPECT_EQ(TheResourceList().Find("TForm1")->Value.substr(0, 4), "TPF0");
}

TEST_F(ProgramTest, Form1IsSetWhenTheScanRunsDuringConstruction) {
  Ndp().Key("v2.0");
  const TForm1* seenByScan = nullptr;
  Registry().SetQueryHook([&] {
    if (seenByScan == nullptr)
      seenByScan = Form1;
  });
  EXPECT_EQ(VerdalynMain(), 0);
  EXPECT_NE(seenByScan, nullptr);
}

TEST_F(ProgramTest, CancelInTheExceptionBoxDuringStartUpEndsWithoutAWindow) {
  Ndp().Key("v3.0").String("", "x").Dword("Version", 3);
  Screen().QueueAnswer(mrCancel);
  EXPECT_EQ(VerdalynMain(), 0);
  for (const auto& line : Screen().Journal())
    EXPECT_NE(line, "show Form1");
  EXPECT_EQ(Screen().Dialogs().size(), 1u);
}

}  // namespace

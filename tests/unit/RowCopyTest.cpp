// Copying a row by double-clicking it: the clipboard text, the sound, and when neither
// happens.
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/TestSupport.h"
#include "ui/Unit1.h"

namespace {

class RowCopyTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    Application->SetTitle("Verdalyn");
    Ndp();
    Application->CreateForm(Form1);
    Form1->Show();
  }
  int AddRow(const std::string& caption, const std::vector<std::string>& subItems) {
    TListItem* row = Form1->ListView1->Items().Add();
    row->SetCaption(caption);
    for (const auto& s : subItems)
      row->SubItems().Add(s);
    return Form1->ListView1->Items().Count() - 1;
  }
  // A double-click as the message loop delivers it.
  void DoubleClick() {
    Screen().Dispatch([] { Form1->ListView1->DblClick(); });
  }
};

TEST_F(RowCopyTest, CopiesVersionSpaceServicePackAndBeepsEachTime) {
  struct {
    std::string caption;
    std::vector<std::string> subItems;
    std::string copied;
  } const cases[] = {
      {"v3.5.100.0", {"SP-1"}, "v3.5.100.0 SP-1"},
      {"v4.0.100", {"-"}, "v4.0.100 -"},
      {"", {"SP-2"}, " SP-2"},
      {"v2", {"SP-3", "not copied"}, "v2 SP-3"},
  };
  int beeps = 0;
  for (const auto& c : cases) {
    Form1->ListView1->SetSelectedIndex(AddRow(c.caption, c.subItems));
    DoubleClick();
    EXPECT_EQ(Screen().ClipboardText().value_or("<none>"), c.copied);
    EXPECT_EQ(Screen().Beeps().size(), static_cast<std::size_t>(++beeps));
  }
  DoubleClick();  // the same row again: copied again, sounded again
  EXPECT_EQ(Screen().Beeps().size(), static_cast<std::size_t>(++beeps));
  EXPECT_EQ(Screen().Beeps().back(), 0u);  // MB_OK
  EXPECT_TRUE(Screen().Dialogs().empty());
}

TEST_F(RowCopyTest, NothingHappensWithoutASelectionOrOnADisabledList) {
  AddRow("v1.1", {"SP-1"});
  DoubleClick();
  EXPECT_FALSE(Screen().ClipboardText().has_value());
  Form1->ListView1->SetSelectedIndex(0);
  Form1->ListView1->SetEnabled(false);  // the empty layout's list takes no double-clicks
  DoubleClick();
  EXPECT_FALSE(Screen().ClipboardText().has_value());
  EXPECT_TRUE(Screen().Beeps().empty());
}

TEST_F(RowCopyTest, ARowWithoutSubItemsGoesToTheExceptionBoxAndCopiesNothing) {
  Form1->ListView1->SetSelectedIndex(AddRow("v3.0", {}));
  DoubleClick();
  ASSERT_EQ(Screen().Dialogs().size(), 1u);
  EXPECT_EQ(Screen().Dialogs()[0].caption, "Verdalyn");
  EXPECT_EQ(Screen().Dialogs()[0].text.rfind("List index (0) out of bounds.\r\r", 0), 0u);
  EXPECT_FALSE(Screen().ClipboardText().has_value());
  EXPECT_TRUE(Screen().Beeps().empty());
}

TEST_F(RowCopyTest, AClipboardHeldElsewhereGetsNoConfirmingSound) {
  Form1->ListView1->SetSelectedIndex(AddRow("v1.1", {"SP-1"}));
  Screen().SetClipboardHeldElsewhere(true);
  DoubleClick();
  EXPECT_FALSE(Screen().ClipboardText().has_value());
  EXPECT_TRUE(Screen().Beeps().empty());
  EXPECT_TRUE(Screen().Dialogs().empty());
}

}  // namespace

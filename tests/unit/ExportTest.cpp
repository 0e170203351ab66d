// The inventory report through the main window's "Export" link, over the headless window
// system and the real file routines: the bytes written, and what each failure leaves behind.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/FileTestSupport.h"
#include "tests/unit/TestSupport.h"
#include "ui/Unit1.h"

namespace fs = std::filesystem;

namespace {

class ExportTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    Application->SetTitle("Verdalyn");
    dir_ =
        fs::temp_directory_path() / ("verdalyn-export-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Ndp();  // the rows come from each test
    Application->CreateForm(Form1);
    Form1->Show();
    Screen().SetComputerNameAnsi("DESK-07");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
    ApplicationTest::TearDown();
  }

  void AddRow(const std::string& caption, const std::vector<std::string>& subItems) {
    TListItem* row = Form1->ListView1->Items().Add();
    row->SetCaption(caption);
    for (const auto& s : subItems)
      row->SubItems().Add(s);
  }

  // Clicks "Export" and confirms the dialog with path.
  void ExportTo(const fs::path& path) {
    Screen().QueueSaveChoice(PathText(path));
    Form1->LabelExport->Click();
  }
  static std::string PathText(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
  }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The text of the one message box shown, or "" when none was.
  std::string Message() const {
    if (Screen().Dialogs().empty())
      return "";
    EXPECT_EQ(Screen().Dialogs().size(), 1u);
    const MessageDialogRequest& box = Screen().Dialogs().back();
    EXPECT_EQ(box.caption, "Verdalyn");
    EXPECT_EQ(box.kind, TMsgDlgType::mtInformation);
    EXPECT_EQ(box.buttons, (TMsgDlgButtons{TMsgDlgBtn::mbOK}));
    return box.text;
  }

  fs::path dir_;
};

const std::string kExample =
    "Installed .Net Frameworks on \"DESK-07\" computer:\r\n"
    "\r\n"
    "v2.0.50727.4927 / SP-2\r\n"
    "v3.0.30729.4926 / SP-2\r\n"
    "v3.5.30729.4926 / SP-1\r\n"
    "v4.0.30319 / -\r\n";

TEST_F(ExportTest, WritesTheReportByteForByte) {
  AddRow("v2.0.50727.4927", {"SP-2"});
  AddRow("v3.0.30729.4926", {"SP-2"});
  AddRow("v3.5.30729.4926", {"SP-1"});
  AddRow("v4.0.30319", {"-"});
  const fs::path path = dir_ / "report.txt";
  ExportTo(path);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Contents(path), kExample);
  EXPECT_EQ(kExample.size(), 140u);
  EXPECT_EQ(filetest::IsHeldOpen(path).value_or(false), false);

  // Again to the same path: the same file, nothing appended. The dialog opened with the
  // path of the export before.
  ExportTo(path);
  EXPECT_EQ(Contents(path), kExample);
  ASSERT_EQ(Screen().SaveDialogOpenedWith().size(), 2u);
  EXPECT_EQ(Screen().SaveDialogOpenedWith()[0], "");
  EXPECT_EQ(Screen().SaveDialogOpenedWith()[1], PathText(path));
  // No title is set: each run shows the toolkit's own caption, not the system's.
  EXPECT_EQ(Screen().SaveDialogCaptions(),
            (std::vector<std::string>{"Save file as", "Save file as"}));
}

TEST_F(ExportTest, HeaderHoldsTheComputerNameWhole) {
  struct {
    std::optional<std::string> name;
    std::string between;
  } const cases[] = {
      {"DESK-07", "DESK-07"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},  // 15 characters, the longest there is
      {"\xC4\xD6\x80", "\xC4\xD6\x80"},        // ANSI bytes, unconverted
      {std::nullopt, ""},                      // the system gives no name
  };
  for (const auto& c : cases) {
    Screen().SetComputerNameAnsi(c.name);
    const fs::path path = dir_ / "empty.txt";
    ExportTo(path);
    const std::string expected =
        "Installed .Net Frameworks on \"" + c.between + "\" computer:\r\n\r\n";
    EXPECT_EQ(Contents(path), expected);
    EXPECT_EQ(expected.size(), 45 + c.between.size());
  }
  EXPECT_EQ(Message(), "");
}

TEST_F(ExportTest, RowsAreWrittenAsTheyStandWithOnlyTheFirstSubItem) {
  AddRow("v4.0.100", {"-"});
  AddRow("", {"SP-1"});
  AddRow("v2 / \"odd\"", {"SP-3", "ignored", "also ignored"});
  const fs::path path = dir_ / "rows.txt";
  ExportTo(path);
  EXPECT_EQ(Contents(path),
            "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\n"
            "v4.0.100 / -\r\n"
            " / SP-1\r\n"
            "v2 / \"odd\" / SP-3\r\n");
}

TEST_F(ExportTest, ReplacesALongerFileLeavingNoneOfItsBytes) {
  const fs::path path = dir_ / "old.txt";
  std::ofstream(path, std::ios::binary) << std::string(100000, 'o');
  AddRow("v1.1", {"SP-1"});
  ExportTo(path);
  EXPECT_EQ(Contents(path),
            "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\nv1.1 / SP-1\r\n");
}

TEST_F(ExportTest, ARowWithoutSubItemsStopsTheExportWithTheEarlierLinesKept) {
  AddRow("v2.0", {"SP-2"});
  AddRow("v3.0", {});
  AddRow("v4.0", {"-"});
  const fs::path path = dir_ / "cut.txt";
  ExportTo(path);
  EXPECT_EQ(Message(), "List index (0) out of bounds");
  EXPECT_EQ(Contents(path),
            "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\nv2.0 / SP-2\r\n");
  EXPECT_EQ(filetest::IsHeldOpen(path).value_or(false), false);  // closed all the same
}

TEST_F(ExportTest, CancelCreatesNothingAndSaysNothing) {
  Screen().QueueSaveChoice(PathText(dir_ / "first.txt"));
  Form1->LabelExport->Click();
  Screen().QueueSaveChoice(std::nullopt);
  Form1->LabelExport->Click();
  Screen().QueueSaveChoice(std::nullopt);
  Form1->LabelExport->Click();
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Form1->SaveDialog1->FileName(), "");
  // After a cancel the next run opens with no name.
  EXPECT_EQ(Screen().SaveDialogOpenedWith().back(), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ExportTest, FileErrorsShowTheRunTimesMessage) {
  AddRow("v1.1", {"SP-1"});
  // A folder that does not exist.
  ExportTo(dir_ / "missing" / "report.txt");
  EXPECT_EQ(Message(), "Invalid filename");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  // A name with an unpaired surrogate: the dialog hands it over as the three bytes of that
  // code unit, which are no UTF-8. It is refused, and no file of a similar name is written.
  Screen().Reset();
  Screen().QueueSaveChoice(PathText(dir_) + "/a\xED\xA0\x80.txt");
  Form1->LabelExport->Click();
  EXPECT_EQ(Message(), "Invalid filename");
  EXPECT_TRUE(fs::is_empty(dir_));

  // A disk that is full, named with the extension the dialog would otherwise add.
  std::optional<std::string> full = filetest::DiskFullPath();
  if (full && fs::path(*full).extension() != ".txt") {
    std::error_code error;
    fs::create_symlink(*full, dir_ / "full.txt", error);
    full = error ? std::nullopt : std::optional(PathText(dir_ / "full.txt"));
  }
  if (full) {
    Screen().Reset();
    Screen().QueueSaveChoice(*full);
    Form1->LabelExport->Click();
    EXPECT_EQ(Message(), "Disk Full");
  }
}

TEST_F(ExportTest, AReadOnlyTargetIsRefusedAndKeepsItsContent) {
  if (auto why = filetest::ReadOnlyIgnoredBecause())
    GTEST_SKIP() << *why;
  const fs::path path = dir_ / "locked.txt";
  std::ofstream(path, std::ios::binary) << "keep me";
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  AddRow("v1.1", {"SP-1"});
  ExportTo(path);
  EXPECT_EQ(Message(), "Access denied");
  EXPECT_EQ(Contents(path), "keep me");
}

}  // namespace

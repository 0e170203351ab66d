// The folder seam's Windows backend against the real file system (Wine's, in the test run):
// folders or files are listed, never "." and "..", names come back as UTF-8 whatever their script,
// and a path that leads nowhere is an error, not an empty folder; a file is found by its UTF-8
// path and a folder is not one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/FolderApi.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / "verdalyn-folders";
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::vector<std::string> List(const std::string& path, folderapi::Status expected) {
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(folderapi::ListSubFolders(path, &names), expected) << path;
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

TEST_F(FolderTest, ListsTheSubFoldersByTheirUtf8Names) {
  const std::string greek = "\xce\xb1\xce\xb2\xce\xb3";  // αβγ
  for (const std::string& name : {std::string("8.0.5"), std::string("6.0.30"), greek})
    fs::create_directories(root_ / fs::path(std::u8string(name.begin(), name.end())));
  fs::create_directories(root_ / "8.0.5" / "inner");
  std::ofstream(root_ / "9.0.0") << "a file, not a folder";

  const std::vector<std::string> expected = {"6.0.30", "8.0.5", greek};
  EXPECT_EQ(List(Utf8(root_), folderapi::kSuccess), expected);
  EXPECT_EQ(List(Utf8(root_) + "\\", folderapi::kSuccess), expected);
  EXPECT_EQ(List(Utf8(root_ / "8.0.5" / "inner"), folderapi::kSuccess), std::vector<std::string>{});
  // The files alone, for the same folder; a file is no folder to list.
  std::vector<std::string> files;
  EXPECT_EQ(folderapi::ListFiles(Utf8(root_), &files), folderapi::kSuccess);
  EXPECT_EQ(files, std::vector<std::string>{"9.0.0"});
  EXPECT_NE(folderapi::ListFiles(Utf8(root_ / "9.0.0"), &files), folderapi::kSuccess);
  EXPECT_EQ(files, std::vector<std::string>{});
}

TEST_F(FolderTest, APathThatLeadsNowhereIsAnError) {
  EXPECT_EQ(List(Utf8(root_ / "missing"), folderapi::kPathNotFound), std::vector<std::string>{});
  EXPECT_EQ(List("", folderapi::kInvalidName), std::vector<std::string>{});
  EXPECT_EQ(List(Utf8(root_) + "\\\xff", folderapi::kInvalidName), std::vector<std::string>{});
  EXPECT_EQ(List(std::string("C:\\a\0b", 6), folderapi::kInvalidName), std::vector<std::string>{});
}

TEST_F(FolderTest, AFileIsThereByItsUtf8PathAndAFolderIsNoFile) {
  const std::string greek = "\xce\xb1\xce\xb2\xce\xb3.deps.json";  // αβγ.deps.json
  fs::create_directories(root_ / "8.0.5");
  std::ofstream(root_ / "8.0.5" / fs::path(std::u8string(greek.begin(), greek.end()))) << "{}";
  std::ofstream(root_ / "8.0.5" / "dotnet.dll") << "MZ";

  EXPECT_TRUE(folderapi::FileExists(Utf8(root_ / "8.0.5") + "\\" + greek));
  EXPECT_TRUE(folderapi::FileExists(Utf8(root_ / "8.0.5" / "DOTNET.DLL")));  // no case, as Windows
  EXPECT_FALSE(folderapi::FileExists(Utf8(root_ / "8.0.5")));                // a folder
  EXPECT_FALSE(folderapi::FileExists(Utf8(root_ / "8.0.5" / "missing.dll")));
  EXPECT_FALSE(folderapi::FileExists(Utf8(root_) + "\\\xff"));
  EXPECT_FALSE(folderapi::FileExists(""));
}

}  // namespace

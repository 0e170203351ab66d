// An in-memory tree of folders behind the folder seam, for tests. Names match without regard to
// ASCII case, as on Windows, and are listed sorted that way; a backslash or a slash separates
// them, and a doubled or trailing one names nothing of its own. A path is taken whole as the
// test wrote it: "C:\Program Files" is a folder named "C:" holding "Program Files". Listings
// may come from several threads at once (the companion's host pool), as they may on Windows.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/FolderApi.h"

namespace memfolders {

class Folders {
 public:
  static Folders& Instance();

  // Forgets every folder.
  void Reset();
  // The folder at path, made with its parents where missing.
  void Add(std::string_view path);
  // A file at path (its parents made as folders): listed among files, and not a folder to list.
  void AddFile(std::string_view path);
  // Every later listing of path fails with ERROR_ACCESS_DENIED.
  void DenyList(std::string_view path);
  // How many listings were asked for since the last Reset, whatever their outcome.
  int ListCount() const;

  // The sub-folders of path, or with files its files.
  folderapi::Status List(std::string_view path, std::vector<std::string>* names,
                         bool files = false);
  bool IsFile(std::string_view path) const;

  Folders();
  ~Folders();

 private:
  struct Node;
  Node* Find(std::string_view path) const;
  Node* Make(std::string_view path);

  mutable std::mutex lock_;
  std::unique_ptr<Node> root_;
  int listCount_ = 0;
};

}  // namespace memfolders

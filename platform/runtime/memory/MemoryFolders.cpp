#include "platform/runtime/memory/MemoryFolders.h"

#include <algorithm>

namespace memfolders {

namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return folded;
}

std::vector<std::string_view> Parts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

struct Folders::Node {
  std::string name;
  bool isFile = false;
  bool denyList = false;
  std::map<std::string, std::unique_ptr<Node>> children;  // by folded name
};

Folders& Folders::Instance() {
  static Folders folders;
  return folders;
}

Folders::Folders() : root_(std::make_unique<Node>()) {}
Folders::~Folders() = default;

int Folders::ListCount() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return listCount_;
}

void Folders::Reset() {
  const std::lock_guard<std::mutex> hold(lock_);
  root_ = std::make_unique<Node>();
  listCount_ = 0;
}

Folders::Node* Folders::Find(std::string_view path) const {
  Node* node = root_.get();
  for (std::string_view part : Parts(path)) {
    auto it = node->children.find(Folded(part));
    if (it == node->children.end())
      return nullptr;
    node = it->second.get();
  }
  return node;
}

Folders::Node* Folders::Make(std::string_view path) {
  Node* node = root_.get();
  for (std::string_view part : Parts(path)) {
    auto& slot = node->children[Folded(part)];
    if (!slot) {
      slot = std::make_unique<Node>();
      slot->name = std::string(part);
    }
    node = slot.get();
  }
  return node;
}

void Folders::Add(std::string_view path) {
  const std::lock_guard<std::mutex> hold(lock_);
  Make(path);
}

void Folders::AddFile(std::string_view path) {
  const std::lock_guard<std::mutex> hold(lock_);
  Make(path)->isFile = true;
}

void Folders::DenyList(std::string_view path) {
  const std::lock_guard<std::mutex> hold(lock_);
  Make(path)->denyList = true;
}

folderapi::Status Folders::List(std::string_view path, std::vector<std::string>* names,
                                bool files) {
  const std::lock_guard<std::mutex> hold(lock_);
  ++listCount_;
  names->clear();
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return folderapi::kInvalidName;
  const Node* node = Find(path);
  if (node == nullptr)
    return folderapi::kPathNotFound;
  if (node->isFile)
    return folderapi::kDirectory;
  if (node->denyList)
    return folderapi::kAccessDenied;
  for (const auto& [folded, child] : node->children) {
    if (child->isFile == files)
      names->push_back(child->name);
  }
  return folderapi::kSuccess;
}

bool Folders::IsFile(std::string_view path) const {
  const std::lock_guard<std::mutex> hold(lock_);
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return false;
  const Node* node = Find(path);
  return node != nullptr && node->isFile;
}

}  // namespace memfolders

namespace folderapi {

Status ListSubFolders(std::string_view pathUtf8, std::vector<std::string>* names) {
  return memfolders::Folders::Instance().List(pathUtf8, names);
}

Status ListFiles(std::string_view pathUtf8, std::vector<std::string>* names) {
  return memfolders::Folders::Instance().List(pathUtf8, names, true);
}

bool FileExists(std::string_view pathUtf8) {
  return memfolders::Folders::Instance().IsFile(pathUtf8);
}

}  // namespace folderapi

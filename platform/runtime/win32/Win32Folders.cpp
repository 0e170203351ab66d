// The folder seam on Windows: FindFirstFileExW over the UTF-8 path widened whole, asking for
// no short names (FindExInfoBasic), and GetFileAttributesW for a file. Errors
// are GetLastError()'s codes.
#include <windows.h>

#include <string>

#include "platform/runtime/FolderApi.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/Utf16.h"

namespace folderapi {

static_assert(kPathNotFound == ERROR_PATH_NOT_FOUND && kInvalidName == ERROR_INVALID_NAME);
static_assert(kDirectory == ERROR_DIRECTORY && kFileNotFound == ERROR_FILE_NOT_FOUND);

namespace {

// The names in a folder that are folders (or, with !folders, files).
Status ListNames(std::string_view pathUtf8, bool folders, std::vector<std::string>* names) {
  names->clear();
  std::wstring pattern;
  if (pathUtf8.empty() || pathUtf8.find('\0') != std::string_view::npos ||
      !winapi::WidenExact(pathUtf8, pattern)) {
    return kInvalidName;
  }
  if (pattern.back() != L'\\' && pattern.back() != L'/')
    pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  // FindExSearchLimitToDirectories is a hint the file system may ignore: the attribute is
  // checked for every name all the same.
  winapi::UniqueFind find(
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                       folders ? FindExSearchLimitToDirectories : FindExSearchNameMatch, nullptr,
                       FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const DWORD error = GetLastError();
    // A folder without entries at all (a drive's root can be one) lists nothing; a file is no
    // folder to list.
    return error == ERROR_FILE_NOT_FOUND ? kSuccess : error;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folders || name == L"." ||
        name == L"..")
      continue;
    std::string utf8;
    if (winapi::NarrowExact(name, utf8))
      names->push_back(std::move(utf8));
  } while (FindNextFileW(find.get(), &found));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    names->clear();
    return error;
  }
  return kSuccess;
}

}  // namespace

Status ListSubFolders(std::string_view pathUtf8, std::vector<std::string>* names) {
  return ListNames(pathUtf8, true, names);
}

Status ListFiles(std::string_view pathUtf8, std::vector<std::string>* names) {
  return ListNames(pathUtf8, false, names);
}

bool FileExists(std::string_view pathUtf8) {
  std::wstring path;
  if (pathUtf8.empty() || pathUtf8.find('\0') != std::string_view::npos ||
      !winapi::WidenExact(pathUtf8, path)) {
    return false;
  }
  // One call, no handle: the attributes say whether it is there and whether it is a folder.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace folderapi

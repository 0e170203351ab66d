// The folder seam: what the survey asks of the file system about folders, the names of one
// folder's sub-folders or files, and whether a file is there. Paths and names are UTF-8 bytes; the
// result is 0 or a Windows system error code (ERROR_*), whichever system is underneath. A program
// links exactly one backend: win32/ (FindFirstFileExW over wide paths) or memory/ (an in-memory
// tree of folders, for tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Win32Errors.h"

namespace folderapi {

// Status and the ERROR_* codes (kSuccess, kAccessDenied, ...) are the seams' shared ones.
using namespace win32error;

// Replaces *names by the names of pathUtf8's direct sub-folders, in the order the system lists
// them, without "." and "..". Files are left out, and so is a name the system cannot spell in
// UTF-8. On failure *names is empty. A path that is not UTF-8 or holds a NUL: kInvalidName.
Status ListSubFolders(std::string_view pathUtf8, std::vector<std::string>* names);
// The same for the files directly in pathUtf8 (sub-folders left out). A path that names a file
// is no folder: kDirectory.
Status ListFiles(std::string_view pathUtf8, std::vector<std::string>* names);

// Whether pathUtf8 names a file (not a folder) that is there and whose attributes can be read.
// A path that is not UTF-8 or holds a NUL names none.
bool FileExists(std::string_view pathUtf8);

}  // namespace folderapi

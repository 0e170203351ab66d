// The file seam: the few calls the text-file routines write a file with. Every call returns 0
// or a Windows system error code (ERROR_*), whichever system is underneath, so the run-time
// turns failures into messages in one place. Paths are UTF-8 bytes; sizes are in bytes.
// A program links exactly one backend: win32/ (CreateFileW and friends) or posix/ (open/write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fileapi {

// An open file of ours: a HANDLE on Windows, a descriptor on POSIX. kNoFile is never open.
enum class File : std::intptr_t {};
inline constexpr File kNoFile{-1};

using Status = std::uint32_t;  // a Win32 DWORD error code

// The Windows codes the run-time tells apart, and the ones the POSIX backend maps errno to.
inline constexpr Status kSuccess = 0;
inline constexpr Status kFileNotFound = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr Status kPathNotFound = 3;        // ERROR_PATH_NOT_FOUND
inline constexpr Status kTooManyOpenFiles = 4;    // ERROR_TOO_MANY_OPEN_FILES
inline constexpr Status kAccessDenied = 5;        // ERROR_ACCESS_DENIED
inline constexpr Status kInvalidHandle = 6;       // ERROR_INVALID_HANDLE
inline constexpr Status kNotEnoughMemory = 8;     // ERROR_NOT_ENOUGH_MEMORY
inline constexpr Status kSharingViolation = 32;   // ERROR_SHARING_VIOLATION
inline constexpr Status kLockViolation = 33;      // ERROR_LOCK_VIOLATION
inline constexpr Status kHandleDiskFull = 39;     // ERROR_HANDLE_DISK_FULL
inline constexpr Status kInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
inline constexpr Status kBrokenPipe = 109;        // ERROR_BROKEN_PIPE
inline constexpr Status kDiskFull = 112;          // ERROR_DISK_FULL
inline constexpr Status kInvalidName = 123;       // ERROR_INVALID_NAME
inline constexpr Status kBusy = 170;              // ERROR_BUSY
inline constexpr Status kFilenameTooLong = 206;   // ERROR_FILENAME_EXCED_RANGE
inline constexpr Status kFileTooLarge = 223;      // ERROR_FILE_TOO_LARGE
inline constexpr Status kIoDevice = 1117;         // ERROR_IO_DEVICE
inline constexpr Status kCantResolveName = 1921;  // ERROR_CANT_RESOLVE_FILENAME
// Bit 29 marks a code as the application's own (Windows never sets it): the POSIX backend
// reports an errno it has no Windows counterpart for as this bit plus the errno.
inline constexpr Status kApplicationBit = 0x20000000u;

// Creates path for writing, or empties it when it exists (CREATE_ALWAYS / O_TRUNC). The path
// must be UTF-8 without NUL bytes, else kInvalidName. On failure *result is kNoFile and an
// existing file is left as it was.
Status CreateForWriting(std::string_view pathUtf8, File* result);
// Writes all sizeBytes, however many calls that takes; stops at the first failure.
Status WriteBytes(File file, const void* data, std::size_t sizeBytes);
// Releases file, whatever the result; a non-zero result means data may not have reached it.
Status CloseFile(File file);

}  // namespace fileapi

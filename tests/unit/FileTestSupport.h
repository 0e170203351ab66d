// What the text-file tests need from the system underneath that the standard library does not
// offer, one source file per file backend (posix/ or win32/). Each helper says plainly when the
// system cannot do it (an empty optional, a null pointer), and the test skips with the reason.
// Paths are std::filesystem paths; texts are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace filetest {

// Why this process may write a file whatever its read-only mark says (root on POSIX), or
// nothing when the mark holds.
std::optional<std::string> ReadOnlyIgnoredBecause();

// A path where every write fails for want of space: /dev/full natively; under Wine a link to
// /dev/full whose Windows path the test script puts in VERDALYN_DISK_FULL_PATH.
std::optional<std::string> DiskFullPath();

// How many files, pipes and the like this process has open, where that can be counted (Wine
// reports no count).
std::optional<long> OpenHandleCount();
// Whether path is still held open (by this process, as the tests use it), where the system
// can tell: /proc/self/fd natively; on Windows an exclusive open is refused.
std::optional<bool> IsHeldOpen(const std::filesystem::path& path);

// Whether an open file can keep others from opening it (Windows' share modes).
bool HasShareModes();
// Something that lasts until it is destroyed: a file held open, a limit.
class Hold {
 public:
  virtual ~Hold() = default;
};
// Opens path for reading and shares it with no one, as another program may. Only where
// HasShareModes(); throws when the open fails.
std::unique_ptr<Hold> HoldWithoutSharing(const std::filesystem::path& path);

// Lets this process write files of at most sizeBytes; the write that would pass it fails.
// Null where the system offers no such limit.
std::unique_ptr<Hold> LimitFileSize(std::uint64_t sizeBytes);
// Runs action while this process has no file handle left to open, and gives the handles
// back; false, and nothing run, where the system has no small limit. The action should only
// record what happened: the sanitizers' own checks need a handle to look at an object.
bool RunOutOfFileHandles(const std::function<void()>& action);

}  // namespace filetest

// The text-file tests' system helpers on POSIX (Linux): /dev/full, /proc/self/fd,
// RLIMIT_FSIZE and RLIMIT_NOFILE stand in for a full disk, the handle table, a file that
// stops growing and a process out of handles.
#include "tests/unit/FileTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace filetest {

namespace fs = std::filesystem;

std::optional<std::string> ReadOnlyIgnoredBecause() {
  if (geteuid() == 0)
    return "running as root, which may write read-only files";
  return std::nullopt;
}

std::optional<std::string> DiskFullPath() {
  std::error_code error;
  if (fs::is_character_file("/dev/full", error))
    return "/dev/full";
  return std::nullopt;
}

namespace {

// The targets of this process's descriptors; the listing's own descriptor among them.
std::optional<std::vector<fs::path>> OpenDescriptorTargets() {
  std::error_code error;
  fs::directory_iterator entries("/proc/self/fd", error);
  if (error)
    return std::nullopt;
  std::vector<fs::path> targets;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error)
      return std::nullopt;
    std::error_code linkError;
    targets.push_back(fs::read_symlink(entries->path(), linkError));
  }
  return targets;
}

}  // namespace

std::optional<long> OpenHandleCount() {
  const auto targets = OpenDescriptorTargets();
  if (!targets)
    return std::nullopt;
  return static_cast<long>(targets->size());
}

std::optional<bool> IsHeldOpen(const fs::path& path) {
  std::error_code error;
  const fs::path wanted = fs::canonical(path, error);
  if (error)
    return false;  // nothing there to hold
  const auto targets = OpenDescriptorTargets();
  if (!targets)
    return std::nullopt;
  for (const fs::path& target : *targets) {
    if (target == wanted)
      return true;
  }
  return false;
}

bool HasShareModes() {
  return false;
}

std::unique_ptr<Hold> HoldWithoutSharing(const fs::path&) {
  return nullptr;
}

namespace {

class FileSizeLimit : public Hold {
 public:
  FileSizeLimit(rlimit saved, struct sigaction savedAction)
      : saved_(saved), savedAction_(savedAction) {}
  ~FileSizeLimit() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &savedAction_, nullptr);
  }

 private:
  rlimit saved_;
  struct sigaction savedAction_;
};

// Takes every descriptor the process may still open until it is destroyed.
class HandlesUsedUp {
 public:
  HandlesUsedUp() = default;
  ~HandlesUsedUp() {
    for (const int fd : fillers_)
      close(fd);
    if (limited_)
      setrlimit(RLIMIT_NOFILE, &saved_);
  }
  HandlesUsedUp(const HandlesUsedUp&) = delete;
  HandlesUsedUp& operator=(const HandlesUsedUp&) = delete;

  bool Exhaust() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0)
      return false;
    // A low ceiling keeps the filling quick; descriptors already above it stay open.
    rlimit lowered = saved_;
    constexpr rlim_t kCeiling = 64;
    if (lowered.rlim_cur > kCeiling)
      lowered.rlim_cur = kCeiling;
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
      return false;
    limited_ = true;
    fillers_.reserve(kCeiling);
    for (;;) {
      const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
      if (fd < 0)
        return errno == EMFILE;
      fillers_.push_back(fd);
    }
  }

 private:
  rlimit saved_{};
  bool limited_ = false;
  std::vector<int> fillers_;
};

}  // namespace

std::unique_ptr<Hold> LimitFileSize(std::uint64_t sizeBytes) {
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
    return nullptr;
  // Without SIGXFSZ ignored the process would be killed; with it, write fails with EFBIG.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction savedAction {};
  if (sigaction(SIGXFSZ, &ignore, &savedAction) != 0)
    return nullptr;
  rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(sizeBytes);
  if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    sigaction(SIGXFSZ, &savedAction, nullptr);
    return nullptr;
  }
  return std::make_unique<FileSizeLimit>(saved, savedAction);
}

bool RunOutOfFileHandles(const std::function<void()>& action) {
  HandlesUsedUp used;
  if (!used.Exhaust())
    return false;
  action();
  return true;
}

}  // namespace filetest

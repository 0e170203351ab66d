// The update's steps: the index fetched; the folder locked; each channel's file fetched and
// staged as the reader asks for it, and the index staged once the reader has accepted them all;
// then each changed file moved into place with one rename that replaces the old, the channels'
// first and the index last, the old file kept in the staging folder until the end. A failure
// before the moves changes nothing in the copy; a failure during them moves back what was moved.
//
// A process that dies during the moves (a power cut, a kill) leaves every file whole, the old one
// or the new one, for a rename is one step: the old index with some channels' new files, which
// the reader joins as it joins any index with older or newer channel files. The staging folder
// stays behind with its files, which the next update clears before it begins, and the lock goes
// with the process, so that update is not refused.
#include "cli/Update.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Files.h"
#include "cli/List.h"
#include "cli/Output.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Text.h"
#include "survey/Support.h"

namespace cli {

namespace {

// Why the update stopped: the copy in the folder is as it was, unless unchanged is false.
class UpdateError : public Exception {
 public:
  explicit UpdateError(std::string message, bool unchanged = true)
      : Exception(std::move(message)), unchanged_(unchanged) {}
  bool Unchanged() const { return unchanged_; }

 private:
  bool unchanged_;
};

[[noreturn]] void Stop(std::initializer_list<std::string_view> parts) {
  throw UpdateError(text::Concat(parts));
}

std::string Quoted(std::string_view path) {
  return text::Concat({"\"", path, "\""});
}

// --from as the update fetches from it: http:// or https:// (the scheme in lower case), a host,
// and no slash at the end; nullopt for anything else. Printable ASCII only: an address escapes
// the rest, and a space or a line break must not reach the request. A query or a fragment
// would swallow the file names that are appended.
std::optional<std::string> BaseAddress(std::string_view from) {
  std::string scheme;
  for (std::string_view known : {"https://", "http://"}) {
    if (text::EqualsIgnoringAsciiCase(from.substr(0, known.size()), known))
      scheme = known;
  }
  std::string_view rest = from.substr(scheme.size());
  while (rest.ends_with('/'))
    rest.remove_suffix(1);
  if (scheme.empty() || rest.empty() || rest.front() == '/' ||
      rest.find_first_of("?#") != std::string_view::npos ||
      std::any_of(rest.begin(), rest.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > '~';
      }))
    return std::nullopt;
  return scheme + std::string(rest);
}

// A channel as the reader takes it ("8.0"), checked again because it becomes part of an address
// and of a path: digits, a dot, digits.
bool IsChannelName(std::string_view channel) {
  const std::size_t dot = channel.find('.');
  auto digits = [](std::string_view part) {
    return !part.empty() && part.size() <= 4 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dot != std::string_view::npos && digits(channel.substr(0, dot)) &&
         digits(channel.substr(dot + 1));
}

std::string LargerThan(std::size_t limitBytes) {
  return text::Concat({"larger than ", std::to_string(limitBytes >> 20),
                       " MiB, more than Microsoft's file of that kind could be"});
}

// One file of the copy: where it goes, where it waits, and where the file it replaces is kept
// until the update is over.
struct Target {
  Target(std::string path, std::string folder, std::string staged)
      : path(std::move(path)), folder(std::move(folder)), staged(std::move(staged)) {}
  std::string path;    // FOLDER\8.0\releases.json
  std::string folder;  // FOLDER\8.0; empty for the index, which is in FOLDER itself
  std::string staged;  // FOLDER\.verdalyn-update\8.0-releases.json
  std::string backup;  // the same with ".old"; empty where there was no file before
  bool madeFolder = false;
  bool moved = false;
};

class Update {
 public:
  Update(Environment& environment, const std::string& folder, std::string url,
         std::chrono::seconds timeout)
      : environment_(environment),
        folder_(folder),
        url_(std::move(url)),
        timeout_(timeout),
        secure_(url_.starts_with("https://")) {
    const char separator = folder.find('/') != std::string::npos ? '/' : '\\';
    base_ = folder.ends_with('/') || folder.ends_with('\\') ? folder : folder + separator;
    staging_ = base_ + kUpdateStagingName;
  }

  int Run();

 private:
  int Failed(const std::string& message, bool unchanged);
  std::string Get(const std::string& url, std::size_t limitBytes);
  void Prepare();
  std::optional<survey::ReleaseFile> StageChannel(const std::string& channel);
  void Stage(Target target, std::string_view name, std::string_view bytes);
  void Write(const std::string& path, std::string_view bytes);
  void Swap();
  std::string MoveBack();
  void Clear(bool failed, bool keepStaging);
  void Warn(regapi::Status status, const std::string& path);
  std::string Words(regapi::Status status) { return environment_.StatusText(status); }
  std::string InStaging(std::string_view name) const {
    return text::Concat({staging_, std::string_view(&base_.back(), 1), name});
  }

  Environment& environment_;
  std::string folder_;  // as named
  std::string base_;    // the folder with a separator at its end
  std::string staging_;
  std::string url_;
  std::chrono::seconds timeout_;
  bool secure_;
  bool madeFolder_ = false;
  bool stagingMade_ = false;
  std::unique_ptr<FileLock> lock_;
  std::vector<Target> targets_;  // the files that change, in the order they are moved
  std::size_t files_ = 0;        // the files of the copy, changed or not
};

int Update::Run() {
  try {
    const std::string indexUrl = url_ + "/releases-index.json";
    const std::string index = Get(indexUrl, survey::kMaxIndexBytes);
    Prepare();
    const survey::SupportData data = survey::ReadReleaseFiles(
        {indexUrl, index}, [this](const std::string& channel) { return StageChannel(channel); });
    // Moved last: a reader meanwhile has the old index, with old or new channel files.
    Stage({base_ + "releases-index.json", "", InStaging("releases-index.json")},
          "releases-index.json", index);
    Swap();
    Clear(false, false);
    const std::string files = std::to_string(files_);
    PieceOut out(environment_);
    out.Write(text::Concat(
        {Quoted(folder_), ": the release files of ", survey::DateText(data.date), " from ", url_,
         ", ", std::to_string(data.channels.size()), " channels; ",
         targets_.empty() ? "all " + files + " files were current"
                          : std::to_string(targets_.size()) + " of " + files + " files written",
         "\n"}));
    return out.Done("the update's result") ? kExitSuccess : kExitError;
  } catch (const survey::SupportDataError& error) {
    return Failed(error.Message(), true);
  } catch (const UpdateError& error) {
    return Failed(error.Message(), error.Unchanged());
  }
}

int Update::Failed(const std::string& message, bool unchanged) {
  Clear(true, !unchanged);
  environment_.WriteErr(
      TerminalText(text::Concat(
          {"verdalyn-cli: ", message, unchanged ? "; " + Quoted(folder_) + " is as it was" : ""})) +
      "\n");
  return kExitError;
}

std::string Update::Get(const std::string& url, std::size_t limitBytes) {
  Fetched fetched = environment_.Fetch(url, limitBytes, timeout_);
  std::string why;
  switch (fetched.outcome) {
    case Fetched::Outcome::Ok:
      if (fetched.bytes.size() > limitBytes) {
        why = LargerThan(limitBytes);
        break;
      }
      // The backend follows no redirect from https to http; whatever did, what an https address
      // gives is taken from https only.
      if (secure_ && !fetched.finalUrl.empty() &&
          !text::EqualsIgnoringAsciiCase(fetched.finalUrl.substr(0, 8), "https://"))
        Stop({"cannot fetch ", url, ": it leads to ", fetched.finalUrl,
              ", and an https address is never followed to http"});
      return std::move(fetched.bytes);
    case Fetched::Outcome::HttpStatus:
      why = "the server answered HTTP " + std::to_string(fetched.httpStatus);
      break;
    case Fetched::Outcome::TimedOut:
      why = text::Concat(
          {"no answer within ", std::to_string(timeout_.count()), " seconds (--timeout)"});
      break;
    case Fetched::Outcome::TooLarge:
      why = LargerThan(limitBytes);
      break;
    case Fetched::Outcome::Failed:
      why = fetched.reason;
      break;
  }
  Stop({"cannot fetch ", url, ": ", why});
}

void Update::Prepare() {
  std::vector<std::string> names;
  if (!environment_.ListFiles(folder_, &names)) {
    const regapi::Status made = environment_.MakeFolder(folder_);
    if (made != regapi::kSuccess && made != regapi::kAlreadyExists)
      Stop({"cannot make the folder ", Quoted(folder_), ": ", Words(made)});
    madeFolder_ = made == regapi::kSuccess;
  }
  const std::string lockPath = base_ + kUpdateLockName;
  std::unique_ptr<FileLock> lock;
  if (const regapi::Status status = environment_.LockFile(lockPath, &lock)) {
    if (status == regapi::kSharingViolation)
      throw UpdateError(
          text::Concat({"another releases update of ", Quoted(folder_), " is running"}), false);
    Stop({"cannot open ", Quoted(lockPath), ": ", Words(status)});
  }
  lock_ = std::move(lock);
  const regapi::Status made = environment_.MakeFolder(staging_);
  if (made != regapi::kSuccess && made != regapi::kAlreadyExists)
    Stop({"cannot make the folder ", Quoted(staging_), ": ", Words(made)});
  stagingMade_ = true;
  // What an update that was cut short left here is never needed: every file of the copy is
  // whole at every moment, the old one or the new one.
  environment_.ListFiles(staging_, &names);
  for (const std::string& name : names) {
    const std::string path = InStaging(name);
    if (const regapi::Status status = environment_.RemoveFile(path))
      Stop({"cannot remove ", Quoted(path), ", which an earlier update left: ", Words(status)});
  }
}

std::optional<survey::ReleaseFile> Update::StageChannel(const std::string& channel) {
  if (!IsChannelName(channel))
    Stop({"the index names \"", channel, "\", which is no channel such as 8.0"});
  const std::string url = text::Concat({url_, "/", channel, "/releases.json"});
  std::string bytes = Get(url, survey::kMaxChannelReleasesBytes);
  const std::string folder = base_ + channel;
  Stage({text::Concat({folder, std::string_view(&base_.back(), 1), "releases.json"}), folder,
         InStaging(channel + "-releases.json")},
        "releases.json", bytes);
  return survey::ReleaseFile{url, std::move(bytes)};
}

// Writes the file where it waits, and a copy of the one it replaces, unless the two are the same.
void Update::Stage(Target target, std::string_view name, std::string_view bytes) {
  ++files_;
  std::vector<std::string> names;
  const bool there =
      environment_.ListFiles(target.folder.empty() ? folder_ : target.folder, &names) &&
      std::any_of(names.begin(), names.end(), [&](const std::string& present) {
        return text::EqualsIgnoringAsciiCase(present, name);
      });
  if (there) {
    std::string old;
    switch (environment_.ReadFile(target.path, &old, survey::kMaxChannelReleasesBytes)) {
      case FileRead::Read:
        break;
      case FileRead::Failed:
        Stop({"cannot read ", Quoted(target.path), " to keep a copy of it"});
      case FileRead::NotADiskFile:
        Stop({Quoted(target.path), " is not a file on a disk"});
      case FileRead::TooLarge:
        Stop({"cannot keep a copy of ", Quoted(target.path), ": it is ",
              LargerThan(survey::kMaxChannelReleasesBytes)});
    }
    if (old == bytes)
      return;
    target.backup = target.staged + ".old";
    Write(target.backup, old);
  }
  Write(target.staged, bytes);
  targets_.push_back(std::move(target));
}

void Update::Write(const std::string& path, std::string_view bytes) {
  if (const regapi::Status status = environment_.WriteWholeFile(path, bytes))
    Stop({"cannot write ", Quoted(path), ": ", Words(status)});
}

void Update::Swap() {
  for (Target& target : targets_) {
    regapi::Status status = regapi::kSuccess;
    if (!target.folder.empty()) {
      status = environment_.MakeFolder(target.folder);
      target.madeFolder = status == regapi::kSuccess;
      if (status == regapi::kAlreadyExists)
        status = regapi::kSuccess;
    }
    if (status == regapi::kSuccess)
      status = environment_.ReplaceFile(target.staged, target.path);
    if (status != regapi::kSuccess) {
      const std::string why =
          text::Concat({"cannot put ", Quoted(target.path), " in place: ", Words(status)});
      const std::string stuck = MoveBack();
      if (stuck.empty())
        Stop({why});
      throw UpdateError(
          text::Concat({why, "; ", stuck, "; the files it replaced are in ", Quoted(staging_)}),
          false);
    }
    target.moved = true;
  }
}

// Puts back what the moves replaced, the latest first; what could not be put back, in words.
std::string Update::MoveBack() {
  std::vector<std::string> stuck;
  for (auto target = targets_.rbegin(); target != targets_.rend(); ++target) {
    if (target->moved) {
      const regapi::Status status = target->backup.empty()
                                        ? environment_.RemoveFile(target->path)
                                        : environment_.ReplaceFile(target->backup, target->path);
      if (status != regapi::kSuccess) {
        stuck.push_back(
            text::Concat({Quoted(target->path), " could not be put back: ", Words(status)}));
        continue;
      }
      target->moved = false;
    }
    if (target->madeFolder)
      Warn(environment_.RemoveFolder(target->folder), target->folder);
  }
  return text::Join(stuck, "; ");
}

// The staging folder and the lock gone, and the folder too when this update made it and failed.
// Only the update that holds the lock touches them: another's files are not this one's.
void Update::Clear(bool failed, bool keepStaging) {
  if (lock_ && stagingMade_ && !keepStaging) {
    std::vector<std::string> names;
    environment_.ListFiles(staging_, &names);
    for (const std::string& name : names)
      Warn(environment_.RemoveFile(InStaging(name)), InStaging(name));
    Warn(environment_.RemoveFolder(staging_), staging_);
  }
  lock_.reset();
  if (failed && madeFolder_ && !keepStaging)
    Warn(environment_.RemoveFolder(folder_), folder_);
}

// What is left over is said, and changes nothing: the copy itself is whole.
void Update::Warn(regapi::Status status, const std::string& path) {
  if (status != regapi::kSuccess)
    environment_.WriteErr(TerminalText(text::Concat({"verdalyn-cli: could not remove ",
                                                     Quoted(path), ": ", Words(status)})) +
                          "\n");
}

}  // namespace

int ReleasesUpdateCommand(const Options& options, Environment& environment) {
  const std::string& folder = options.arguments.front();
  const std::optional<std::string> url =
      options.from.empty() ? kMicrosoftReleasesBase : BaseAddress(options.from);
  if (!url)
    RefuseUsage(
        {"--from takes an http:// or https:// address of the folder that holds "
         "releases-index.json, not \"",
         options.from, "\""});
  if (IsDevicePath(folder))
    RefuseUsage({"the folder \"", folder, "\" names a device"});
  Update update(environment, folder, *url, std::chrono::seconds(options.timeoutSeconds));
  return update.Run();
}

}  // namespace cli

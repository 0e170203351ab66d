// verdalyn-cli's commands over what they need from the system, so that the same code runs in
// the product (cli/win32/) and in the native tests (an in-memory registry, a fake console).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/ProgramVersion.h"
#include "survey/Survey.h"

namespace cli {

inline constexpr char kVersionText[] = "verdalyn-cli " VERDALYN_VERSION;

// The exit codes, for every command.
inline constexpr int kExitSuccess = 0;  // done; every requirement met
inline constexpr int kExitNotMet = 1;   // nothing found; a requirement not met; an audit finding
inline constexpr int kExitError = 2;    // a usage, registry or computer error; a failed update

enum class FileRead { Read, Failed, NotADiskFile, TooLarge };

// Remote Registry is RPC over the SMB named pipe \PIPE\winreg, and its server listens on
// nothing else: "Windows Remote Registry Protocol server specifies "ncacn_np" as the RPC
// protocol" ([MS-RRP] Appendix B, note 2); the pipe is named in [MS-RSP] 2.1 Transport. SMB
// straight over TCP is port 445, "Microsoft-DS" ([MS-SMB] 1.9 Standards Assignments, and
// [MS-SMB2] 2.1 Transport for SMB 2 and 3):
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-rrp/85f43046-e27d-4122-93ba-bc278f986fbe
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-rsp/6dfeb978-7a02-4826-b537-a1760fbf8074
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-smb/acc6e3bd-3aba-42be-b15f-99397399ab51
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-smb2/1dfacde4-b5c7-4494-8a14-a09d3ab4cc83
// A computer that takes no connection there has no registry to offer this program.
inline constexpr std::uint16_t kRemoteRegistryPort = 445;

// The Winsock errors (winsock2.h's values) that a computer's Reach has words of its own for.
inline constexpr std::int32_t kReachTimedOut = 10060;         // WSAETIMEDOUT
inline constexpr std::int32_t kReachRefused = 10061;          // WSAECONNREFUSED
inline constexpr std::int32_t kReachNetUnreachable = 10051;   // WSAENETUNREACH
inline constexpr std::int32_t kReachHostUnreachable = 10065;  // WSAEHOSTUNREACH
inline constexpr std::int32_t kReachNameNotFound = 11001;     // WSAHOST_NOT_FOUND
inline constexpr std::int32_t kReachNoAddress = 11004;        // WSANO_DATA: a name, no address

// Whether a computer takes a connection on kRemoteRegistryPort, asked before its registry is:
// RegConnectRegistryW cannot be cancelled, and on a computer that never answers it takes some
// 28 s to give up, holding its place in the pool all that time.
struct Reach {
  enum class Answer {
    Reachable,    // connected; also when the probe cannot tell (no socket to be had), so that
                  // the registry call decides as it always did
    Unreachable,  // refused, no route, or no answer in time (kReachTimedOut)
    UnknownName,  // no address for the name, or no answer from the name service in time
  };
  Answer answer = Answer::Reachable;
  std::int32_t status = 0;  // the Winsock error behind an answer other than Reachable
};

// What a fetch brought: the body, or why there is none.
struct Fetched {
  enum class Outcome { Ok, HttpStatus, TimedOut, TooLarge, Failed };
  Outcome outcome = Outcome::Failed;
  std::string bytes;     // Ok: the whole body
  std::string finalUrl;  // Ok: where the body came from after any redirect; "" when not known
  int httpStatus = 0;    // HttpStatus: what the server answered instead of 200
  std::string reason;    // Failed: why, in words
};

// A file held so that no one else can open it; let go, and the file gone, when this is
// destroyed or the process ends however it ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class Environment {
 public:
  virtual ~Environment() = default;

  // Text for people or scripts, UTF-8 (the console gets it as characters); false when it
  // could not be written.
  virtual bool WriteOut(std::string_view utf8) = 0;
  // Bytes as they are, for the report: no conversion, no newline translation.
  virtual bool WriteOutBytes(std::string_view bytes) = 0;
  virtual void WriteErr(std::string_view utf8) = 0;
  // Whether standard error is a console, where a line may be rewritten in place; false when it
  // is redirected to a file or a pipe, or there is none.
  virtual bool ErrIsTerminal() = 0;
  // The same of standard output, where outside texts then reach a terminal in every format.
  virtual bool OutIsTerminal() = 0;

  // This computer's NetBIOS name in the ANSI code page, as the window's report header has it;
  // empty when the system gives none.
  virtual std::string ComputerNameAnsi() = 0;
  // A registry text (ANSI code page) as UTF-8.
  virtual std::string AnsiToUtf8(std::string_view ansi) = 0;
  // NotADiskFile for what opens as something else (a pipe, a console, a device), which is
  // left unread so that nothing waits for input; TooLarge, unread, for a file of more than
  // limitBytes.
  virtual FileRead ReadFile(const std::string& pathUtf8, std::string* contents,
                            std::size_t limitBytes) = 0;
  // The names of the files directly in a folder (sub-folders left out), in no set order; false
  // when pathUtf8 is no folder that can be listed (a file, or nothing at all).
  virtual bool ListFiles(const std::string& pathUtf8, std::vector<std::string>* names) = 0;
  // Writing a folder's files (releases update): each gives 0 or a Windows system error code.
  // kAlreadyExists when the folder is there already.
  virtual regapi::Status MakeFolder(const std::string& pathUtf8) = 0;
  // Creates the file or empties it, writes bytes, and returns once they are on the disk.
  virtual regapi::Status WriteWholeFile(const std::string& pathUtf8, std::string_view bytes) = 0;
  // Renames fromUtf8 to toUtf8 in one step, replacing a file there: whoever opens toUtf8 meanwhile
  // finds the old file or the new one, whole.
  virtual regapi::Status ReplaceFile(const std::string& fromUtf8, const std::string& toUtf8) = 0;
  virtual regapi::Status RemoveFile(const std::string& pathUtf8) = 0;
  // An empty folder.
  virtual regapi::Status RemoveFolder(const std::string& pathUtf8) = 0;
  // Opens pathUtf8 (made where missing) so that no one else can while *lock lives;
  // kSharingViolation while someone else holds it.
  virtual regapi::Status LockFile(const std::string& pathUtf8, std::unique_ptr<FileLock>* lock) = 0;

  // GET of an http:// or https:// address, through this computer's proxy settings. A body of
  // more than limitBytes is TooLarge and is not read past the limit; a connection, a request or
  // a wait for the answer's next bytes that takes longer than timeout is TimedOut.
  virtual Fetched Fetch(const std::string& urlUtf8, std::size_t limitBytes,
                        std::chrono::seconds timeout) = 0;

  // Today's date on this computer's clock, in its time zone: the day support is judged on.
  virtual survey::Date Today() = 0;
  // Now in UTC, ISO 8601 to the second ("2026-12-25T23:59:01Z"): a result's generated_at.
  virtual std::string NowUtc() = 0;
  // A Win32 error code in words, for the codes that have no words of ours.
  virtual std::string StatusText(regapi::Status status) = 0;

  // What this computer's survey looks at: both views on 64-bit Windows, its Program Files.
  virtual survey::SurveyOptions LocalSurvey() = 0;

  // The survey's functions (survey::ScanFrameworkRows, survey::SurveyMachine) in the product;
  // a test may stand in for them with machine surveys of its own. Survey is called from the host
  // pool's threads, several at a time; other computers' roots come from regapi::ConnectRegistry.
  virtual survey::ScanOutcome ScanRows(survey::RowSink& sink) = 0;
  virtual survey::MachineSurvey Survey(const survey::SurveyOptions& options) = 0;

  // Whether another computer (its name as given, or an address) can be reached at all; called
  // from the pool's threads, several at a time. Returns within limit whatever the network and
  // the name service do: a name lookup still under way then is left to end on its own thread.
  virtual Reach CanReach(const std::string& computerUtf8, std::chrono::milliseconds limit) = 0;
};

// Runs the command line (the words after the program's name) and returns the exit code.
int Run(const std::vector<std::string>& args, Environment& environment);

}  // namespace cli

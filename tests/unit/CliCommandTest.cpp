// verdalyn-cli's commands end to end over a stand-in system: what each prints on stdout and
// stderr and the exit code, for this computer and for named ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "cli/Cli.h"
#include "cli/Errands.h"
#include "cli/Fleet.h"
#include "cli/List.h"
#include "platform/registry/memory/MemoryRegistry.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Json.h"
#include "platform/runtime/Text.h"
#include "platform/runtime/memory/MemoryFolders.h"
#include "survey/Support.h"
#include "tests/unit/FileTestSupport.h"
#include "tests/unit/Gate.h"

namespace fs = std::filesystem;

namespace {

struct Row {
  std::string version;
  std::string servicePack;
};

// One installed 4.x with the given Release, or nothing for 0.
survey::MachineSurvey WithFramework(std::uint32_t release) {
  survey::MachineSurvey machine;
  if (release != 0) {
    machine.frameworks.push_back({"x",
                                  "v4\\Full",
                                  "4.x",
                                  std::nullopt,
                                  release,
                                  survey::EntryState::Installed,
                                  {"64-bit"},
                                  {}});
  }
  return machine;
}

class FakeEnvironment : public cli::Environment {
 public:
  bool WriteOut(std::string_view utf8) override {
    if (outFails)
      return false;
    out.append(utf8);
    return true;
  }
  bool WriteOutBytes(std::string_view bytes) override {
    out.append(bytes);
    return true;
  }
  void WriteErr(std::string_view utf8) override { err.append(utf8); }
  bool ErrIsTerminal() override { return errIsTerminal; }
  bool OutIsTerminal() override { return outIsTerminal; }
  std::string ComputerNameAnsi() override { return "DESK-07"; }
  std::string AnsiToUtf8(std::string_view ansi) override { return std::string(ansi); }
  cli::FileRead ReadFile(const std::string& path, std::string* contents,
                         std::size_t limitBytes) override {
    if (path == "pipe")
      return cli::FileRead::NotADiskFile;
    const auto it = files.find(path);
    if (it == files.end())
      return cli::FileRead::Failed;
    if (it->second.size() > limitBytes)
      return cli::FileRead::TooLarge;
    *contents = it->second;
    return cli::FileRead::Read;
  }
  // A folder is every files[] name that is path, a separator and a name of its own.
  bool ListFiles(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    for (const auto& [name, contents] : files) {
      if (name.size() > path.size() + 1 && name.starts_with(path) &&
          (name[path.size()] == '\\' || name[path.size()] == '/') &&
          name.find_first_of("\\/", path.size() + 1) == std::string::npos)
        names->push_back(name.substr(path.size() + 1));
    }
    return !names->empty() || folders.contains(path);
  }
  // Writes land where the reads find them: files[] and folders. Each is logged first, as
  // "Operation path", and fails with what fault answers for it, where that is not 0.
  regapi::Status MakeFolder(const std::string& path) override {
    if (const regapi::Status status = Write("MakeFolder", path))
      return status;
    std::vector<std::string> names;
    if (ListFiles(path, &names))
      return regapi::kAlreadyExists;
    folders.insert(path);
    return regapi::kSuccess;
  }
  regapi::Status WriteWholeFile(const std::string& path, std::string_view bytes) override {
    if (const regapi::Status status = Write("WriteWholeFile", path))
      return status;
    if (!HasFolderOf(path))
      return regapi::kPathNotFound;
    files[path] = std::string(bytes);
    return regapi::kSuccess;
  }
  regapi::Status ReplaceFile(const std::string& from, const std::string& to) override {
    if (const regapi::Status status = Write("ReplaceFile", to))
      return status;
    const auto moved = files.find(from);
    if (moved == files.end())
      return regapi::kFileNotFound;
    if (!HasFolderOf(to))
      return regapi::kPathNotFound;
    if (folders.contains(to))
      return regapi::kAccessDenied;
    std::string bytes = std::move(moved->second);
    files.erase(moved);
    files[to] = std::move(bytes);
    return regapi::kSuccess;
  }
  regapi::Status RemoveFile(const std::string& path) override {
    if (const regapi::Status status = Write("RemoveFile", path))
      return status;
    return files.erase(path) == 1 ? regapi::kSuccess : regapi::kFileNotFound;
  }
  regapi::Status RemoveFolder(const std::string& path) override {
    if (const regapi::Status status = Write("RemoveFolder", path))
      return status;
    constexpr regapi::Status kDirNotEmpty = 145;  // ERROR_DIR_NOT_EMPTY
    for (const auto& [name, contents] : files) {
      if (name.size() > path.size() && name.starts_with(path) && name[path.size()] == '\\')
        return kDirNotEmpty;
    }
    return folders.erase(path) == 1 ? regapi::kSuccess : regapi::kFileNotFound;
  }
  // Held as Windows holds it: the file is there while the lock lives.
  regapi::Status LockFile(const std::string& path, std::unique_ptr<cli::FileLock>* lock) override {
    if (const regapi::Status status = Write("LockFile", path))
      return status;
    if (lockedElsewhere)
      return regapi::kSharingViolation;
    if (!HasFolderOf(path))
      return regapi::kPathNotFound;
    class Held : public cli::FileLock {
     public:
      Held(std::map<std::string, std::string>& files, std::string path)
          : files_(files), path_(std::move(path)) {
        files_[path_];
      }
      ~Held() override { files_.erase(path_); }

     private:
      std::map<std::string, std::string>& files_;
      std::string path_;
    };
    *lock = std::make_unique<Held>(files, path);
    return regapi::kSuccess;
  }
  // What web[] holds for the address, as it is; an address it does not hold answers 404.
  cli::Fetched Fetch(const std::string& url, std::size_t, std::chrono::seconds timeout) override {
    fetched.push_back(url);
    fetchTimeout = timeout;
    const auto page = web.find(url);
    if (page != web.end())
      return page->second;
    cli::Fetched missing;
    missing.outcome = cli::Fetched::Outcome::HttpStatus;
    missing.httpStatus = 404;
    return missing;
  }
  bool HasFolderOf(const std::string& path) {
    std::vector<std::string> names;
    return ListFiles(path.substr(0, path.find_last_of('\\')), &names);
  }
  regapi::Status Write(const char* operation, const std::string& path) {
    writes.push_back(std::string(operation) + " " + path);
    return fault ? fault(writes.size() - 1, path) : regapi::kSuccess;
  }

  survey::Date Today() override { return today; }
  std::string NowUtc() override { return nowUtc; }
  std::string StatusText(regapi::Status status) override {
    return "system text for " + std::to_string(status);
  }
  survey::SurveyOptions LocalSurvey() override {
    survey::SurveyOptions options;
    options.nativeArchitecture = "x64";
    options.programFiles = "C:\\Program Files";
    return options;
  }
  survey::ScanOutcome ScanRows(survey::RowSink& sink) override {
    if (setupKeyMissing)
      return survey::ScanOutcome::SetupKeyMissing;
    for (const Row& row : rows) {
      sink.AddRow();
      sink.SetVersion(row.version);
      if (row.servicePack == "!")
        throw ERegistryException("Invalid registry data type: \"SP\".");
      sink.AddServicePack(row.servicePack);
    }
    return survey::ScanOutcome::Scanned;
  }
  survey::MachineSurvey Survey(const survey::SurveyOptions& options) override {
    surveyed.push_back(options);
    if (surveyFails)
      throw ERegistryException("Failed to read the registry");
    // Each machine's tree says which survey it gives.
    regapi::Key key = nullptr;
    std::uint32_t release = 0;
    std::uint32_t sizeBytes = sizeof release;
    if (regapi::OpenKey(options.root, "SOFTWARE\\Fake", 0, regapi::kKeyRead, &key) == 0) {
      regapi::QueryValue(key, "Release", nullptr, reinterpret_cast<std::uint8_t*>(&release),
                         &sizeBytes);
      regapi::CloseKey(key);
    }
    survey::MachineSurvey machine = WithFramework(release);
    machine.nativeArchitecture = options.nativeArchitecture;
    // As the survey says of itself when it did not look in the folders.
    if (!options.scanFolders)
      machine.notes.push_back(survey::kFoldersNotScannedNote);
    return machine;
  }
  // Every computer answers unless reach[] says otherwise.
  cli::Reach CanReach(const std::string& computer, std::chrono::milliseconds limit) override {
    std::lock_guard<std::mutex> lock(probesMutex);
    probes.push_back({computer, limit});
    const auto it = reach.find(computer);
    return it == reach.end() ? cli::Reach{} : it->second;
  }

  std::string out;
  std::string err;
  std::vector<Row> rows;
  bool setupKeyMissing = false;
  bool surveyFails = false;
  std::map<std::string, std::string> files;
  std::set<std::string> folders;  // besides those files[] names: empty ones
  survey::Date today{2026, 12, 25};
  std::string nowUtc = "2026-12-25T12:00:00Z";
  bool errIsTerminal = false;
  bool outIsTerminal = false;
  bool outFails = false;  // standard output refuses every write (a full disk, a closed pipe)
  std::vector<survey::SurveyOptions> surveyed;
  std::map<std::string, cli::Reach> reach;
  std::mutex probesMutex;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> probes;  // each CanReach asked
  std::map<std::string, cli::Fetched> web;                                // by address
  std::vector<std::string> fetched;  // the addresses asked for, in order
  std::chrono::seconds fetchTimeout{};
  std::vector<std::string> writes;  // every write asked for, in order
  // Whether the write at that place in writes, of that path, fails, and how; null: none does.
  std::function<regapi::Status(std::size_t index, const std::string& path)> fault;
  bool lockedElsewhere = false;  // another process holds every lock
};

class CliCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { Registry().Reset(); }
  void TearDown() override { EXPECT_EQ(Registry().OpenHandleCount(), 0); }
  static memreg::Registry& Registry() { return memreg::Registry::Instance(); }

  int Run(std::vector<std::string> args) {
    env_.out.clear();
    env_.err.clear();
    return cli::Run(args, env_);
  }

  FakeEnvironment env_;
};

const char kWorkedExample[] =
    "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\n"
    "v2.0.50727.4927 / SP-2\r\nv3.0.30729.4926 / SP-2\r\nv3.5.30729.4926 / SP-1\r\n"
    "v4.0.30319 / -\r\n";

TEST_F(CliCommandTest, ReportWritesTheWindowsExportByteForByte) {
  env_.rows = {{"v2.0.50727.4927", "SP-2"},
               {"v3.0.30729.4926", "SP-2"},
               {"v3.5.30729.4926", "SP-1"},
               {"v4.0.30319", "-"}};
  EXPECT_EQ(Run({"report"}), 0);
  EXPECT_EQ(env_.out, kWorkedExample);
  EXPECT_EQ(env_.out.size(), 140u);
  EXPECT_EQ(env_.err, "");

  // Named per run: other checkouts' test runs may share this machine's temporary folder.
  const fs::path dir =
      fs::temp_directory_path() / ("verdalyn-cli-report-" + std::to_string(std::random_device{}()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream longer(dir / "r.txt", std::ios::binary);
    longer << std::string(500, 'x');
  }
  EXPECT_EQ(Run({"report", "--output", (dir / "r.txt").string()}), 0);
  {
    std::ifstream in(dir / "r.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kWorkedExample);
  }
  EXPECT_EQ(env_.out, "");

  EXPECT_EQ(Run({"report", "--output", (dir / "missing" / "r.txt").string()}), 2);
  EXPECT_EQ(env_.err, "Invalid filename\n");
  fs::remove_all(dir);
}

TEST_F(CliCommandTest, ReportWithoutTheSetupKeyIsTheHeaderAndExitOne) {
  env_.setupKeyMissing = true;
  EXPECT_EQ(Run({"report"}), 1);
  EXPECT_EQ(env_.out, "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\n");
  EXPECT_EQ(env_.err, "No .NET Frameworks Found!\n");
}

TEST_F(CliCommandTest, ARegistryErrorKeepsTheRowsBeforeItAndExitsTwo) {
  env_.rows = {{"v2.0.1", "SP-2"}, {"v3.0.1", "!"}, {"v3.5.1", "SP-1"}};
  EXPECT_EQ(Run({"report"}), 2);
  EXPECT_EQ(env_.out,
            "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\nv2.0.1 / SP-2\r\n");
  EXPECT_EQ(env_.err, "Invalid registry data type: \"SP\".\n");
}

TEST_F(CliCommandTest, UsageErrorsGoToStderrWithTheUsageAndExitTwo) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "--bogus"},
                                               {"check", "4.9"},
                                               {"check", "netcore"},
                                               {"list", "--computers", "nowhere.txt"},
                                               {}}) {
    EXPECT_EQ(Run(args), 2);
    EXPECT_EQ(env_.out, "");
    EXPECT_EQ(env_.err.substr(0, 13), "verdalyn-cli:");
    EXPECT_NE(env_.err.find("\nusage: verdalyn-cli COMMAND"), std::string::npos) << env_.err;
    EXPECT_EQ(env_.err.find('\n'), env_.err.find("\nusage:"));  // the message is one line
  }
  EXPECT_NE(env_.err.find("no command given"), std::string::npos);
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(env_.out.substr(0, 6), "usage:");
  EXPECT_EQ(Run({"check", "--version"}), 0);
  EXPECT_EQ(env_.out, "verdalyn-cli 1.2\n");
  EXPECT_TRUE(env_.surveyed.empty());
  // What could not be written is an error, said where it can be.
  env_.outFails = true;
  env_.today = {2026, 8, 1};  // the built-in data not yet stale: no word of its age on stderr
  for (const auto& [args, what] :
       {std::pair<std::vector<std::string>, const char*>{{"--help"}, "the usage"},
        {{"list", "--version"}, "the version"},
        {{"list", "--format", "csv"}, "the list"}}) {
    EXPECT_EQ(Run(args), 2) << what;
    EXPECT_EQ(env_.err,
              text::Concat({"verdalyn-cli: ", what, " could not be written to standard output\n"}));
  }
}

TEST_F(CliCommandTest, CheckExitsZeroWhenAllAreMetOneWhenAnyIsNot) {
  Registry().Key("SOFTWARE\\Fake").Dword("Release", 528040);
  EXPECT_EQ(Run({"check", "4.7.2", "4.8"}), 0);
  EXPECT_EQ(env_.out,
            "4.7.2: met by .NET Framework x (Release 528040; 64-bit)\n"
            "4.8: met by .NET Framework x (Release 528040; 64-bit)\n");
  EXPECT_EQ(Run({"check", "4.8", "4.8.1", "netcore", "8"}), 1);
  EXPECT_EQ(env_.out,
            "4.8: met by .NET Framework x (Release 528040; 64-bit)\n"
            "4.8.1: not met: .NET Framework 4.8.1 is missing; installed: .NET Framework x "
            "(Release 528040; 64-bit)\n"
            "netcore 8: not met: no Microsoft.NETCore.App 8 or a later 8.x for x64\n");
  ASSERT_FALSE(env_.surveyed.empty());
  EXPECT_TRUE(env_.surveyed.back().scanFolders);
  EXPECT_EQ(env_.surveyed.back().programFiles, "C:\\Program Files");
  env_.surveyFails = true;
  EXPECT_EQ(Run({"check", "4.8"}), 2);
  EXPECT_EQ(env_.out, "error: Failed to read the registry\n");
}

TEST_F(CliCommandTest, EachNamedComputerGetsOneResultAndAnyFailureExitsTwo) {
  Registry().Machine("alpha").Key("SOFTWARE\\Fake").Dword("Release", 461808);
  Registry().Machine("alpha").Key("SOFTWARE\\Wow6432Node");
  Registry().Machine("beta").Key("SOFTWARE\\Fake").Dword("Release", 528040);
  Registry().Machine("locked");
  Registry().RefuseConnect("locked", regapi::kAccessDenied);
  Registry().Machine("odd");
  Registry().RefuseConnect("odd", 1722);
  env_.files["fleet.txt"] = "# the fleet\r\nbeta\r\n\r\nlocked\r\n";
  // UTF-16LE without its byte-order mark, as some editors save it.
  env_.files["utf16.txt"] = std::string("b\0e\0t\0a\0", 8);

  EXPECT_EQ(Run({"check", "4.8", "--computer", "alpha", "--computers", "fleet.txt", "--jobs", "1"}),
            2);
  EXPECT_EQ(env_.out,
            "alpha: 4.8: not met: .NET Framework 4.8 is missing; installed: .NET Framework x "
            "(Release 461808; 64-bit)\n"
            "beta: 4.8: met by .NET Framework x (Release 528040; 64-bit)\n"
            "locked: error: access denied\n");
  // A remote registry is read without the install folders, in the views its Windows has.
  ASSERT_EQ(env_.surveyed.size(), 2u);
  EXPECT_FALSE(env_.surveyed[0].scanFolders);
  EXPECT_TRUE(env_.surveyed[0].bothViews);
  EXPECT_FALSE(env_.surveyed[1].bothViews);

  EXPECT_EQ(Run({"check", "4.7.2", "--computer", "alpha", "--computer", "beta"}), 0);
  EXPECT_EQ(
      Run({"list", "--format", "csv", "--computer", "nowhere", "--computer", "odd", "--jobs=1"}),
      2);
  EXPECT_EQ(env_.out,
            "computer,kind,name,version,service_pack,release,state,views,architecture,sources,"
            "location,key,message,support_status,support_ends,latest_patch,security_fix_missing,"
            "cves_missing\r\n"
            "nowhere,error,,,,,,,,,,,network path not found,,,,,\r\n"
            "odd,error,,,,,,,,,,,system text for 1722,,,,,\r\n");
  EXPECT_EQ(Run({"list", "--computer", "alpha", "--format", "json", "--jobs", "1"}), 0);
  EXPECT_NE(env_.out.find("\"notes\": [\"install folders not scanned on a remote host\"]"),
            std::string::npos)
      << env_.out;
  EXPECT_EQ(Run({"check", "4.5", "--computers", "utf16.txt"}), 0);
  EXPECT_EQ(env_.out, "beta: 4.5: met by .NET Framework x (Release 528040; 64-bit)\n");
  EXPECT_EQ(Run({"list", "--computers", "empty.txt"}), 2);  // not there
  env_.files["empty.txt"] = "# nobody\n";
  EXPECT_EQ(Run({"list", "--computers", "empty.txt"}), 2);
  EXPECT_NE(env_.err.find("names no computer"), std::string::npos);
}

// The lines of a text, each without its "\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// JSON text without the white space between its tokens: one line, the same value.
std::string CompactJson(std::string_view json) {
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < json.size())
        out += json[++i];
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

// For engines that carry each machine's output home: every computer's part goes out as soon as
// it and every earlier one are done, a JSON line is exactly the document's entry, and each
// result says when it was made, the document when it was begun.
TEST_F(CliCommandTest, EachComputerIsWrittenAsItComesAndEachLineIsTheDocumentsEntry) {
  class Clocked : public FakeEnvironment {
   public:
    std::string NowUtc() override {
      return "2026-12-25T12:00:" + std::to_string(10 + calls++) + "Z";
    }
    survey::MachineSurvey Survey(const survey::SurveyOptions& options) override {
      linesBefore.push_back(std::count(out.begin(), out.end(), '\n'));
      return FakeEnvironment::Survey(options);
    }
    std::atomic<int> calls{0};
    std::vector<std::ptrdiff_t> linesBefore;
  } env;
  Registry().Machine("alpha").Key("SOFTWARE\\Fake").Dword("Release", 461808);
  Registry().Machine("beta").Key("SOFTWARE\\Fake").Dword("Release", 528040);
  Registry().Machine("locked");
  Registry().RefuseConnect("locked", regapi::kAccessDenied);
  Registry().Machine("gamma");
  const std::vector<std::string> fleet = {"--computer", "alpha", "--computer", "locked",
                                          "--computer", "beta",  "--computer", "gamma",
                                          "--jobs",     "1"};
  // The clock as the document's run read it, which took its first reading for the head.
  auto run = [&](std::vector<std::string> args) {
    env.out.clear();
    env.calls = args[2] == "jsonl" ? 1 : 0;
    env.linesBefore.clear();
    args.insert(args.end(), fleet.begin(), fleet.end());
    return cli::Run(args, env);
  };
  for (const char* command : {"list", "audit"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(run({command, "--format", "json"}), 2);
    const std::string document = env.out;
    const json::Value parsed = json::Parse(document);
    EXPECT_EQ(parsed.members.at(1).name, "generator");
    EXPECT_EQ(parsed.members.at(2).name, "generated_at");
    EXPECT_EQ(parsed.members.at(2).value.text, "2026-12-25T12:00:10Z");  // before any computer
    const std::vector<json::Value>& computers = parsed.Find("computers")->items;
    ASSERT_EQ(computers.size(), 4u);
    for (std::size_t i = 0; i < computers.size(); ++i) {
      EXPECT_EQ(computers[i].members.at(1).name, "generated_at");
      EXPECT_EQ(computers[i].members.at(1).value.text,
                "2026-12-25T12:00:" + std::to_string(11 + i) + "Z");
    }

    // One computer at a time: each one's survey starts after every earlier one's line is out.
    ASSERT_EQ(run({command, "--format", "jsonl"}), 2);
    const std::vector<std::string> lines = Lines(env.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(env.out.back(), '\n');
    EXPECT_EQ(env.linesBefore, (std::vector<std::ptrdiff_t>{0, 2, 3}));  // "locked" has none
    // The document compacted is its head and then exactly these lines, in order.
    const std::string compact = CompactJson(document);
    const std::size_t array = compact.find("\"computers\":[") + 13;
    EXPECT_EQ(compact.substr(array), text::Join(lines, ",") + "]}");
    for (const std::string& line : lines)
      EXPECT_EQ(json::Parse(line).members.at(0).name, "computer");
  }
}

// A computer that cannot be reached gets why, in words and as its Winsock error, and its
// registry is never asked; one that can is surveyed as before.
TEST_F(CliCommandTest, AComputerThatCannotBeReachedGetsTheReasonAndNoRegistryCall) {
  using Answer = cli::Reach::Answer;
  const struct {
    const char* computer;
    cli::Reach reach;
    const char* error;
  } cases[] = {
      {"quiet", {Answer::Unreachable, cli::kReachTimedOut}, "not reachable on TCP 445 within 20 s"},
      {"closed",
       {Answer::Unreachable, cli::kReachRefused},
       "not reachable on TCP 445: connection refused"},
      {"island",
       {Answer::Unreachable, cli::kReachNetUnreachable},
       "not reachable on TCP 445: network unreachable"},
      {"gone",
       {Answer::Unreachable, cli::kReachHostUnreachable},
       "not reachable on TCP 445: host unreachable"},
      {"down", {Answer::Unreachable, 10050}, "not reachable on TCP 445: system text for 10050"},
      {"nobody", {Answer::UnknownName, cli::kReachNameNotFound}, "computer name not found"},
      {"nameonly", {Answer::UnknownName, cli::kReachNoAddress}, "computer name not found"},
      {"slowdns",
       {Answer::UnknownName, cli::kReachTimedOut},
       "computer name not resolved within 20 s"},
      {"flaky", {Answer::UnknownName, 11002}, "computer name not resolved: system text for 11002"},
  };
  std::vector<std::string> args = {"list", "--format",   "jsonl", "--timeout",
                                   "20",   "--computer", "alpha"};
  Registry().Machine("alpha").Key("SOFTWARE\\Fake").Dword("Release", 528040);
  for (const auto& c : cases) {
    // Each has a registry that would answer: only the probe keeps it from being read.
    Registry().Machine(c.computer).Key("SOFTWARE\\Fake").Dword("Release", 528040);
    env_.reach[c.computer] = c.reach;
    args.insert(args.end(), {"--computer", c.computer});
  }
  EXPECT_EQ(Run(args), 2);
  const std::vector<std::string> lines = Lines(env_.out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  EXPECT_EQ(json::Parse(lines[0]).Find("ok")->boolean, true);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json::Value entry = json::Parse(lines[i + 1]);
    EXPECT_EQ(entry.Find("computer")->text, cases[i].computer);
    EXPECT_EQ(entry.Find("error")->text, cases[i].error);
    EXPECT_EQ(entry.Find("error_code")->text, std::to_string(cases[i].reach.status));
  }
  EXPECT_EQ(env_.surveyed.size(), 1u);
  // The probe ends a little before the pool's own limit, so that its reason, not the pool's
  // "timed out", is what the computer gets.
  ASSERT_EQ(env_.probes.size(), std::size(cases) + 1);
  for (const auto& [computer, limit] : env_.probes) {
    EXPECT_LT(limit, std::chrono::seconds(20)) << computer;
    EXPECT_GE(limit, std::chrono::milliseconds(19500)) << computer;
  }

  // This computer is read as any other named one, but never probed: it answers at once whatever
  // its port does. A name written \\far is looked for on the network as far.
  env_.probes.clear();
  env_.surveyed.clear();
  Registry().Machine("desk-07");
  Registry().Machine("far");
  EXPECT_EQ(Run({"check", "4.0", "--computer", "desk-07", "--computer", "\\\\DESK-07", "--computer",
                 "\\\\far", "--computer", "\\\\", "--jobs", "1"}),
            2);
  ASSERT_EQ(env_.probes.size(), 1u);
  EXPECT_EQ(env_.probes[0].first, "far");
  EXPECT_EQ(env_.surveyed.size(), 3u);
  EXPECT_NE(env_.out.find("\\\\: error: invalid computer name"), std::string::npos) << env_.out;
}

// 64 computers that never answer, --jobs 8 --timeout 1, the worst way: their names are looked up
// on a few threads of their own that never come back, and a registry call to them would never
// come back either. Each is given up on at its limit and frees its place at once, so the run
// takes about eight limits (not 64 / 8 of Remote Registry's 28 s), and never more threads are
// alive than --jobs and the lookups' own.
TEST_F(CliCommandTest, ComputersThatNeverAnswerFreeTheirPlacesAtTheTimeout) {
  using Clock = std::chrono::steady_clock;
  constexpr int kComputers = 64;
  constexpr int kJobs = 8;
  constexpr std::size_t kLookups = 4;
  // What the stand-in's threads share, theirs to hold as long as they run.
  struct Network {
    Gate gate;  // opened once the test is over
    std::atomic<int> live{0};
    std::atomic<int> most{0};
    void Enter() {
      const int now = ++live;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
    }
    void Hang() {
      Enter();
      gate.Wait();
      --live;
    }
  };
  class Unanswering : public FakeEnvironment {
   public:
    cli::Reach CanReach(const std::string&, std::chrono::milliseconds limit) override {
      network->Enter();
      const bool resolved =
          lookups.RunBefore([network = network] { network->Hang(); }, Clock::now() + limit);
      --network->live;
      return resolved ? cli::Reach{}
                      : cli::Reach{cli::Reach::Answer::UnknownName, cli::kReachTimedOut};
    }
    survey::MachineSurvey Survey(const survey::SurveyOptions&) override {
      network->Hang();
      return {};
    }
    std::shared_ptr<Network> network = std::make_shared<Network>();
    cli::Errands lookups{kLookups};
  } env;
  std::vector<std::string> args = {
      "list", "--format", "jsonl", "--jobs", std::to_string(kJobs), "--timeout", "1"};
  for (int i = 0; i < kComputers; ++i) {
    const std::string name = "pc" + std::to_string(i);
    Registry().Machine(name);  // a registry to connect to, whose survey never ends
    args.insert(args.end(), {"--computer", name});
  }
  // Should the places not be freed, the run still ends, late: the network opens after the goal.
  std::thread watchdog([network = env.network] {
    network->gate.WaitFor(std::chrono::seconds(12));
    network->gate.Open();
  });
  const Clock::time_point begun = Clock::now();
  const int code = cli::Run(args, env);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
  env.network->gate.Open();
  watchdog.join();
  EXPECT_EQ(code, 2);
  const std::vector<std::string> lines = Lines(env.out);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kComputers));
  for (const std::string& line : lines)
    EXPECT_EQ(json::Parse(line).Find("error")->text, "computer name not resolved within 1 s");
  EXPECT_LT(took, std::chrono::seconds(10));  // the goal; about 64 / 8 of 0.9 s
  EXPECT_LE(env.network->most.load(), kJobs + static_cast<int>(kLookups));
  std::cout << "64 computers that never answer, --jobs 8 --timeout 1: " << took.count()
            << " ms, at most " << env.network->most.load() << " threads alive at once\n";
  EXPECT_TRUE(env.surveyed.empty());
}

TEST_F(CliCommandTest, ProgressIsShownOnAConsolesStandardErrorOnly) {
  for (const char* name : {"a", "b", "c"})
    Registry().Machine(name);
  Registry().RefuseConnect("b", regapi::kAccessDenied);
  env_.today = {2026, 8, 1};  // the built-in data is not stale yet: no word of it on stderr
  const std::vector<std::string> args = {"list", "--format",   "jsonl", "--computer",
                                         "a",    "--computer", "b",     "--computer",
                                         "c",    "--jobs",     "1"};
  EXPECT_EQ(Run(args), 2);
  EXPECT_EQ(env_.err, "");  // redirected: the diagnostics only, and there are none
  env_.errIsTerminal = true;
  EXPECT_EQ(Run(args), 2);
  // Drawn after each computer's line, taken away before the next one's (stdout may be the same
  // console) and at the end.
  const std::string clear = "\r" + std::string(23, ' ') + "\r";
  EXPECT_EQ(env_.err, "\r1/3 computers, 0 failed" + clear + "\r2/3 computers, 1 failed" + clear +
                          "\r3/3 computers, 1 failed" + clear);
  EXPECT_EQ(Lines(env_.out).size(), 3u);
  EXPECT_EQ(Run({"list", "--format", "jsonl"}), 0);  // one computer: nothing to show
  EXPECT_EQ(env_.err, "");
}

TEST_F(CliCommandTest, AComputerListThatIsNoTextFileIsRefusedUnread) {
  env_.files["latin1.txt"] = "caf\xE9\r\n";
  env_.files["nuls.txt"] = std::string("a\0\0b\r\n", 6);
  env_.files["odd.txt"] = std::string("\xFE\xFF\0a\0", 5);
  env_.files["con.txt"] = "beta\n";  // never read: Windows would open the console
  const std::pair<const char*, const char*> cases[] = {
      {"latin1.txt", "the computer list \"latin1.txt\" is not UTF-8 or UTF-16 text"},
      {"nuls.txt", "the computer list \"nuls.txt\" is not UTF-8 or UTF-16 text"},
      {"odd.txt", "the computer list \"odd.txt\" is UTF-16BE with an odd number of bytes"},
      {"con.txt", "the computer list \"con.txt\" names a device, not a file"},
      {"C:\\x\\Con .txt", "names a device, not a file"},
      {"\\\\.\\pipe\\fleet", "names a device, not a file"},
      {"pipe", "the computer list \"pipe\" is not a file on a disk"},
  };
  for (const auto& [path, message] : cases) {
    EXPECT_EQ(Run({"list", "--computers", path}), cli::kExitError) << path;
    EXPECT_NE(env_.err.find(message), std::string::npos) << env_.err;
    EXPECT_EQ(env_.out, "");
  }
  EXPECT_TRUE(env_.surveyed.empty());
}

// A registry text with a line break or an escape sequence reaches no terminal as such: check's
// lines and every message on stderr are filtered as the table for people is.
TEST_F(CliCommandTest, OutsideTextsCannotForgeLinesOrReachTheTerminalRaw) {
  class Hostile : public FakeEnvironment {
   public:
    survey::MachineSurvey Survey(const survey::SurveyOptions&) override {
      survey::MachineSurvey machine;
      machine.frameworks.push_back({"4.0 Full",
                                    "v4\\Full\x1B]0;owned\x07\xC2\x9B"
                                    "31m",
                                    "4.0",
                                    std::nullopt,
                                    std::nullopt,
                                    survey::EntryState::Installed,
                                    {"64-bit"},
                                    {}});
      machine.frameworks.push_back({"3.5",
                                    "v3.5",
                                    "3.5\r\n4.8: met by \x1B[31mx",
                                    1,
                                    std::nullopt,
                                    survey::EntryState::Installed,
                                    {"64-bit"},
                                    {}});
      return machine;
    }
  } env;
  EXPECT_EQ(cli::Run({"check", "3.5", "4.8"}, env), cli::kExitNotMet);
  EXPECT_EQ(env.out,
            "3.5: met by .NET Framework 3.5 SP1 (3.5??4.8: met by ?[31mx; 64-bit)\n"
            "4.8: not met: no .NET Framework 4.8 or later\n");
  env.out.clear();
  EXPECT_EQ(cli::Run({"list"}, env), cli::kExitSuccess);
  EXPECT_EQ(env.out.find('\x1B'), std::string::npos);
  EXPECT_NE(env.out.find("v4\\Full?]0;owned??31m  ended 2016-01-12\n"), std::string::npos)
      << env.out;
  EXPECT_EQ(cli::Run({"check", "\x1B[2J\x9B"}, env), cli::kExitError);
  EXPECT_EQ(env.err.find('\x1B'), std::string::npos);
  EXPECT_NE(env.err.find("not a requirement: \"?[2J\xEF\xBF\xBD\""), std::string::npos) << env.err;
  class Failing : public FakeEnvironment {
   public:
    survey::MachineSurvey Survey(const survey::SurveyOptions&) override {
      throw ERegistryException("bad value \"\x1B[2J\"\r\nforged");
    }
  } failing;
  Registry().Machine("pc\x1B[1m");
  EXPECT_EQ(cli::Run({"check", "4.8", "--computer", "pc\x1B[1m"}, failing), cli::kExitError);
  EXPECT_EQ(failing.out, "pc?[1m: error: bad value \"?[2J\"??forged\n");
}

TEST_F(CliCommandTest, AnUnreadDecidingValueExitsTwoWithItsNote) {
  class Unreadable : public FakeEnvironment {
   public:
    survey::MachineSurvey Survey(const survey::SurveyOptions&) override {
      survey::MachineSurvey machine;
      machine.frameworks.push_back({"3.5",
                                    "v3.5",
                                    "3.5.30729",
                                    1,
                                    std::nullopt,
                                    survey::EntryState::Installed,
                                    {"64-bit"},
                                    {}});
      machine.failures.push_back({"v4\\Full", "Release", "32-bit view: v4\\Full: Release: bad"});
      machine.notes.push_back(machine.failures.back().note);
      machine.runtimes.push_back({survey::RuntimeKind::Runtime,
                                  "Microsoft.NETCore.App",
                                  "8.0.5",
                                  "x86",
                                  survey::RuntimeState::Installed,
                                  true,
                                  true,
                                  "",
                                  {}});
      machine.nativeArchitecture = "x64";
      return machine;
    }
  } env;
  EXPECT_EQ(cli::Run({"check", "3.5", "4.8"}, env), cli::kExitError);
  EXPECT_EQ(env.out,
            "3.5: met by .NET Framework 3.5 SP1 (3.5.30729; 64-bit)\n"
            "4.8: not known: a value that decides it could not be read; of what could: no .NET "
            "Framework 4.8 or later\n");
  EXPECT_EQ(env.err, "verdalyn-cli: 4.8: 32-bit view: v4\\Full: Release: bad\n");
  env.out.clear();
  env.err.clear();
  // What could be read settles the others; the runtime is x86 on an x64 computer.
  EXPECT_EQ(cli::Run({"check", "3.5", "netcore 8"}, env), cli::kExitNotMet);
  EXPECT_EQ(env.err, "");
  env.out.clear();
  EXPECT_EQ(cli::Run({"check", "netcore 8", "--arch", "x86"}, env), cli::kExitSuccess);
  EXPECT_EQ(env.out, "netcore 8: met by Microsoft.NETCore.App 8.0.5 (x86)\n");
}

// The commands over the survey itself, as the exe runs them: what check makes of the survey's
// entries, in both views, from the registry and the folders, here and on a named computer.
class SurveyEnvironment : public FakeEnvironment {
 public:
  survey::SurveyOptions LocalSurvey() override {
    survey::SurveyOptions options;
    options.nativeArchitecture = "x64";
    options.programFiles = "C:\\Program Files";
    return options;
  }
  survey::ScanOutcome ScanRows(survey::RowSink& sink) override {
    return survey::ScanFrameworkRows(sink);
  }
  survey::MachineSurvey Survey(const survey::SurveyOptions& options) override {
    return survey::SurveyMachine(options);
  }
};

TEST_F(CliCommandTest, CheckReadsTheSurveysEntries) {
  memfolders::Folders::Instance().Reset();
  const std::string ndp64 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";
  const std::string ndp32 = "SOFTWARE\\Wow6432Node\\Microsoft\\NET Framework Setup\\NDP\\";
  auto seed = [&](memreg::KeyBuilder machine) {
    machine.Key(ndp64 + "v4\\Full")
        .Dword("Install", 1)
        .Dword("Release", 461808)
        .String("Version", "4.7.03062");
    machine.Key(ndp64 + "v3.5")
        .Dword("Install", 1)
        .Dword("SP", 1)
        .String("Version", "3.5.30729.4926");
    machine.Key(ndp64 + "v2.0.50727").Dword("SP", 2).String("Version", "2.0.50727.4927");
    machine.Key(ndp32 + "v1.1.4322")
        .Dword("Install", 1)
        .Dword("SP", 1)
        .String("Version", "1.1.4322.573");
    machine
        .Key(
            "SOFTWARE\\Wow6432Node\\dotnet\\Setup\\InstalledVersions\\x64\\sharedfx\\"
            "Microsoft.NETCore.App")
        .Dword("8.0.5", 1);
  };
  seed(Registry().Key(""));
  seed(Registry().Machine("far"));
  // What the host loads: a runtime's folder with its .deps.json.
  memfolders::Folders::Instance().AddFile(
      "C:\\Program Files\\dotnet\\shared\\Microsoft.AspNetCore.App\\8.0.5\\"
      "Microsoft.AspNetCore.App.deps.json");
  memfolders::Folders::Instance().Add(
      "C:\\Program Files\\dotnet\\shared\\Microsoft.NETCore.App\\8.0.5");
  SurveyEnvironment env;
  auto run = [&env](std::vector<std::string> args) {
    env.out.clear();
    return cli::Run(args, env);
  };

  EXPECT_EQ(run({"check", "4.7.2", "3.5sp1", "1.1", "aspnetcore", "8"}), 0) << env.out;
  // A folder without what the host loads, and a registry record alone, run nothing here; on a
  // computer whose folders are not read, the record is all there is.
  EXPECT_EQ(run({"check", "netcore 8.0.1"}), 1);
  EXPECT_EQ(env.out,
            "netcore 8.0.1: not met: no Microsoft.NETCore.App 8.0.1 or a later 8.x for x64; "
            "installed: 8.0.5 x64 incomplete\n");
  EXPECT_EQ(run({"check", "netcore 8.0.1", "--computer", "far"}), 0);
  EXPECT_EQ(env.out,
            "far: netcore 8.0.1: met by Microsoft.NETCore.App 8.0.5 (x64, registry only; any "
            "architecture: the computer's is not known)\n");
  EXPECT_EQ(run({"check", "4.8"}), 1);
  EXPECT_EQ(run({"check", "2.0"}), 1) << env.out;  // a key without Install is not installed
  EXPECT_EQ(run({"check", "1.1", "aspnetcore 8", "--computer", "far"}), 1);
  EXPECT_EQ(env.out,
            "far: 1.1: met by .NET Framework 1.1 SP1 (1.1.4322.573; 32-bit)\n"
            "far: aspnetcore 8: not met: no Microsoft.AspNetCore.App 8 or a later 8.x; any "
            "architecture: the computer's is not known; install folders not scanned on a remote "
            "host\n");
}

// The computer's Windows, here and on a named computer alike; one that cannot be read is a note
// and no error, so check and audit answer as they would without it.
TEST_F(CliCommandTest, ListNamesEachComputersWindowsAndAnUnreadableOneIsNoError) {
  memfolders::Folders::Instance().Reset();
  const std::string currentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  Registry()
      .Key("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full")
      .Dword("Install", 1)
      .Dword("Release", 461808);
  Registry()
      .Key(currentVersion)
      .String("ProductName", "Windows 10 Pro")
      .Dword("CurrentBuildNumber", 19045)
      .String("InstallationType", "Client");
  Registry()
      .Machine("far")
      .Key(currentVersion)
      .String("ProductName", "Windows Server 2019 Datacenter")
      .String("CurrentBuildNumber", "17763")
      .String("InstallationType", "Server");
  SurveyEnvironment env;
  // The "windows" member of the one computer's entry, as the document writes it.
  auto windowsOf = [&env](std::vector<std::string> args) {
    env.out.clear();
    args.insert(args.begin(), {"list", "--format", "json"});
    EXPECT_EQ(cli::Run(args, env), cli::kExitSuccess) << env.out << env.err;
    const std::size_t at = env.out.find("\"windows\": ");
    return at == std::string::npos ? "" : env.out.substr(at, env.out.find('\n', at) - at);
  };
  EXPECT_EQ(windowsOf({}), R"("windows": {"product": "Windows 10 Pro", "build": null},)");
  EXPECT_NE(env.out.find(R"(CurrentVersion: Invalid registry data type: \"CurrentBuildNumber\"")"),
            std::string::npos)
      << env.out;
  EXPECT_EQ(windowsOf({"--computer", "far"}),
            R"("windows": {"product": "Windows Server 2019 Datacenter", "build": 17763},)");

  env.out.clear();
  env.err.clear();  // the built-in data's age, which list said; check judges no support
  EXPECT_EQ(cli::Run({"check", "4.7.2"}, env), cli::kExitSuccess) << env.out << env.err;
  EXPECT_EQ(env.err, "");
  env.out.clear();
  EXPECT_NE(cli::Run({"audit"}, env), cli::kExitError) << env.out << env.err;
}

// ---- audit -------------------------------------------------------------------------------------

// One computer with frameworks and runtimes on both sides of their ends.
class AuditEnvironment : public FakeEnvironment {
 public:
  AuditEnvironment() {
    auto framework = [](const char* product, const char* key, std::optional<std::int32_t> sp,
                        survey::EntryState state) {
      survey::FrameworkEntry entry;
      entry.product = product;
      entry.key = key;
      entry.servicePack = sp;
      entry.state = state;
      entry.views = {"64-bit"};
      return entry;
    };
    using survey::EntryState;
    machine.frameworks = {framework("4.8.1", "v4\\Full", std::nullopt, EntryState::Installed),
                          framework("4.0", "v4.0", std::nullopt, EntryState::Deprecated),
                          framework("3.5", "v3.5", 1, EntryState::Installed),
                          framework("2.0", "v2.0.50727", 2, EntryState::Installed),
                          framework("1.1", "v1.1.4322", 1, EntryState::NotInstalled)};
    auto runtime = [](const char* version, survey::RuntimeState state,
                      survey::RuntimeKind kind = survey::RuntimeKind::Runtime) {
      survey::RuntimeEntry entry;
      entry.kind = kind;
      entry.name = kind == survey::RuntimeKind::Sdk ? "sdk" : "Microsoft.NETCore.App";
      entry.version = version;
      entry.architecture = "x64";
      entry.state = state;
      return entry;
    };
    using survey::RuntimeState;
    machine.runtimes = {runtime("10.0.15", RuntimeState::Installed),
                        runtime("10.0.5", RuntimeState::Installed),
                        runtime("8.0.5", RuntimeState::Installed),
                        runtime("6.0.1", RuntimeState::Incomplete),
                        runtime("7.0.1", RuntimeState::RegisteredOnly),
                        runtime("10.0.100", RuntimeState::Installed, survey::RuntimeKind::Sdk)};
    machine.nativeArchitecture = "x64";
  }
  survey::MachineSurvey Survey(const survey::SurveyOptions&) override { return machine; }
  survey::MachineSurvey machine;
};

TEST(CliAudit, ReportsWhatIsOutOfSupportOrUnpatchedAndNeverWhatIsNotInstalled) {
  AuditEnvironment env;
  EXPECT_EQ(cli::Run({"audit"}, env), 1);
  EXPECT_EQ(env.out,
            "Microsoft.NETCore.App 10.0.5 (x64): security release 10.0.10 of 2026-07-14 not "
            "installed; install 10.0.10 (fixes CVE-2026-50651, CVE-2026-50526, CVE-2026-50524 "
            "and 26 more)\n"
            "Microsoft.NETCore.App 8.0.5 (x64): support ended 2026-11-10 (vulnerabilities found "
            "after its end are not fixed for it); install 10.0.10 (fixes CVE-2026-50651, "
            "CVE-2026-50526, CVE-2026-50524 and 47 more)\n");
  // The day after 10.0.5's release: 10.0.4 was the newest security release, and 10.0.5 is
  // newer; 8.0 was supported, and its security release of that day is the advice.
  env.out.clear();
  EXPECT_EQ(cli::Run({"audit", "--as-of", "2026-03-13"}, env), 1);
  EXPECT_EQ(env.out,
            "Microsoft.NETCore.App 8.0.5 (x64): security release 8.0.25 of 2026-03-10 not "
            "installed; install 8.0.25 (fixes CVE-2026-26130, CVE-2026-21218, CVE-2025-55247 and "
            "19 more)\n");
  // Only the runtimes of an architecture; nothing found is exit 0 and nothing written.
  env.out.clear();
  EXPECT_EQ(cli::Run({"audit", "--arch", "x86"}, env), 0);
  EXPECT_EQ(env.out, "");
  // 2.0 without 3.5 SP1 beside it is on its own, and long out of support.
  env.machine.frameworks[2].servicePack = 0;
  env.machine.runtimes.resize(1);
  env.out.clear();
  EXPECT_EQ(cli::Run({"audit", "--format", "csv"}, env), 1);
  EXPECT_EQ(env.out,
            "computer,kind,name,version,architecture,finding,since,install,message,cves\r\n"
            "DESK-07,framework,3.5,,,out_of_support,2011-07-12,.NET Framework 3.5 SP1,.NET "
            "Framework 3.5 (v3.5): support ended 2011-07-12 (without SP1); install .NET Framework "
            "3.5 SP1,\r\n"
            "DESK-07,framework,2.0,,,out_of_support,2011-07-12,.NET Framework 3.5 SP1,.NET "
            "Framework 2.0 (v2.0.50727): support ended 2011-07-12 (end date not confirmed by "
            "Microsoft); install .NET Framework 3.5 SP1,\r\n");
}

// A value that decides an entry's judgement but could not be read: that entry is not judged
// (an unreadable Release leaves "4.0 Full", which would be called long out of support), the
// others are, and the audit ends in an error as check does.
TEST(CliAudit, WhatCouldNotBeReadIsNotJudgedAndIsAnError) {
  AuditEnvironment env;
  env.machine.frameworks[0].product = "4.0 Full";
  env.machine.failures = {
      {"v4\\Full", "Release", "64-bit view: v4\\Full: Release: not a number"},
      {"v3.5", "Version", "64-bit view: v3.5: Version: not a text"},  // decides nothing
      {survey::kRuntimesScope, "", "32-bit view: SOFTWARE\\dotnet: access denied"}};
  EXPECT_EQ(cli::Run({"audit"}, env), 2);
  EXPECT_EQ(env.out,
            "32-bit view: SOFTWARE\\dotnet: access denied; not judged\n"
            ".NET Framework (v4\\Full): 64-bit view: v4\\Full: Release: not a number; not judged\n"
            "Microsoft.NETCore.App 10.0.5 (x64): security release 10.0.10 of 2026-07-14 not "
            "installed; install 10.0.10 (fixes CVE-2026-50651, CVE-2026-50526, CVE-2026-50524 "
            "and 26 more)\n"
            "Microsoft.NETCore.App 8.0.5 (x64): support ended 2026-11-10 (vulnerabilities found "
            "after its end are not fixed for it); install 10.0.10 (fixes CVE-2026-50651, "
            "CVE-2026-50526, CVE-2026-50524 and 47 more)\n");
}

// One line a computer, for an engine that keeps only a little text: list's and audit's are the
// same line, which audit's --arch narrows.
TEST(CliAudit, TheLineSaysWhatMattersFirst) {
  AuditEnvironment env;
  env.machine.runtimes.push_back(env.machine.runtimes[2]);
  env.machine.runtimes.back().architecture = "x86";
  env.machine.runtimes.back().version = "8.0.4";
  const std::string line =
      "DESK-07: ok; framework 4.8.1; netcore 10.0.15 x64, 8.0.4 x86; sdk 10.0.100 x64; "
      "out_of_support 2, security_fix_missing 1, unknown 0, cves_missing 53; support data of "
      "2026-07-14 stale; "
      "generated_at 2026-12-25T12:00:00Z\n";
  EXPECT_EQ(cli::Run({"list", "--format", "line"}, env), 0);
  EXPECT_EQ(env.out, line);
  env.out.clear();
  EXPECT_EQ(cli::Run({"audit", "--format", "line"}, env), 1);
  EXPECT_EQ(env.out, line);
  env.out.clear();
  EXPECT_EQ(cli::Run({"audit", "--format", "line", "--arch", "x86"}, env), 1);
  EXPECT_EQ(env.out,
            "DESK-07: ok; framework 4.8.1; netcore 8.0.4 x86; out_of_support 1, "
            "security_fix_missing 0, unknown 0, cves_missing 52; support data of 2026-07-14 stale; "
            "generated_at "
            "2026-12-25T12:00:00Z\n");
  class Failing : public FakeEnvironment {
   public:
    survey::MachineSurvey Survey(const survey::SurveyOptions&) override {
      throw ERegistryException("Failed to read the registry");
    }
  } failing;
  EXPECT_EQ(cli::Run({"audit", "--format", "line"}, failing), 2);
  EXPECT_EQ(failing.out,
            "DESK-07: error: Failed to read the registry; generated_at 2026-12-25T12:00:00Z\n");
}

TEST(CliAudit, TheBuiltInDataIsMentionedAndAnyDayCanBeJudged) {
  AuditEnvironment env;
  EXPECT_EQ(cli::Run({"audit", "--format", "json", "--as-of", "2028-02-29"}, env), 1);
  const json::Value document = json::Parse(env.out);
  const json::Value* data = document.Find("support_data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Find("source")->text, "built-in");
  EXPECT_EQ(data->Find("date")->text, "2026-07-14");
  EXPECT_EQ(data->Find("as_of")->text, "2028-02-29");
  EXPECT_EQ(data->Find("age_days")->text, "595");
  EXPECT_TRUE(data->Find("stale")->boolean);
  // The data's age is said on stderr too: later security releases are not known to it.
  EXPECT_EQ(env.err,
            "verdalyn-cli: support data of 2026-07-14 is 595 days old: later security releases "
            "are not known to it; --releases FILE gives newer\n");
  const json::Value& computer = document.Find("computers")->items.at(0);
  EXPECT_EQ(computer.Find("audited")->text, "7");
  const json::Value& findings = *computer.Find("findings");
  ASSERT_EQ(findings.items.size(), 2u);
  EXPECT_EQ(findings.items[1].Find("finding")->text, "out_of_support");
  EXPECT_EQ(findings.items[1].Find("since")->text, "2026-11-10");
  EXPECT_EQ(findings.items[1].Find("install")->text, "10.0.10");
  for (const char* bad : {"2027-02-29", "2026-12-32", "tomorrow", ""}) {
    env.out.clear();
    env.err.clear();
    EXPECT_EQ(cli::Run({"audit", "--as-of", bad}, env), 2) << bad;
    EXPECT_NE(env.err.find(bad[0] == '\0' ? "--as-of needs a value"
                                          : "--as-of takes a day as YYYY-MM-DD"),
              std::string::npos)
        << env.err;
    EXPECT_EQ(env.out, "");
  }
  // list judges the same way, and says on which data.
  env.out.clear();
  EXPECT_EQ(cli::Run({"list", "--format", "json"}, env), 0);
  EXPECT_NE(env.out.find("\"support_data\": {\"source\": \"built-in\", \"date\": \"2026-07-14\", "
                         "\"as_of\": \"2026-12-25\", \"age_days\": 164, \"stale\": true}"),
            std::string::npos);
  EXPECT_NE(env.out.find("\"version\": \"8.0.5\", \"state\": \"installed\", \"architecture\": "
                         "\"x64\", \"sources\": [], \"location\": \"\", \"support\": {\"status\": "
                         "\"out_of_support\", \"ends\": \"2026-11-10\", \"latest_patch\": "
                         "\"8.0.29\", \"security_fix_missing\": true, \"cves_missing\": "
                         "[\"CVE-2026-50651\", "),
            std::string::npos)
      << env.out;
  env.out.clear();
  EXPECT_EQ(cli::Run({"list"}, env), 0);
  EXPECT_NE(env.out.find("Microsoft.NETCore.App  10.0.5    installed        x64           "
                         "                    10.0.10 available (security)\n"),
            std::string::npos)
      << env.out;
  EXPECT_NE(env.out.find("Support data as of 2026-07-14 (built-in), judged on 2026-12-25\n"
                         "Stale: support data of 2026-07-14 is 164 days old"),
            std::string::npos);
}

TEST(CliAudit, AnAdministratorsReleaseIndexTakesPrecedence) {
  AuditEnvironment env;
  env.machine.frameworks.clear();
  env.machine.runtimes.resize(3);  // 10.0.15, 10.0.5, 8.0.5
  env.machine.runtimes[0].version = "10.0.3";
  EXPECT_EQ(cli::Run({"audit"}, env), 1);
  // 8.0 kept alive, 10.0's newest patch 10.0.5, not a security release.
  env.files["C:\\data\\releases-index.json"] = R"({"releases-index": [
    {"channel-version": "10.0", "latest-release": "10.0.5", "latest-release-date": "2026-03-10",
     "security": false, "latest-runtime": "10.0.5", "latest-sdk": "10.0.105",
     "support-phase": "active", "release-type": "lts"},
    {"channel-version": "8.0", "latest-release": "8.0.5", "latest-release-date": "2024-05-14",
     "security": true, "latest-runtime": "8.0.5", "latest-sdk": "8.0.300",
     "support-phase": "active", "eol-date": "2030-01-01", "release-type": "lts"}]})";
  env.out.clear();
  EXPECT_EQ(cli::Run({"audit", "--releases", "C:\\data\\releases-index.json"}, env), 0);
  EXPECT_EQ(env.out, "");
  // The channel's releases.json beside the index says which patches were security releases.
  env.files["C:\\data\\10.0\\releases.json"] = R"({"channel-version": "10.0", "releases": [
    {"release-date": "2026-03-10", "release-version": "10.0.5", "security": false,
     "runtime": {"version": "10.0.5"}},
    {"release-date": "2026-02-10", "release-version": "10.0.4", "security": true,
     "runtime": {"version": "10.0.4"}}]})";
  EXPECT_EQ(cli::Run({"audit", "--releases", "C:\\data\\releases-index.json"}, env), 1);
  EXPECT_EQ(env.out,
            "Microsoft.NETCore.App 10.0.3 (x64): security release 10.0.4 of 2026-02-10 not "
            "installed; install 10.0.5\n");
  env.out.clear();
  EXPECT_EQ(
      cli::Run({"list", "--releases", "C:\\data\\releases-index.json", "--format", "json"}, env),
      0);
  EXPECT_NE(env.out.find("\"source\": \"C:\\\\data\\\\releases-index.json\", \"date\": "
                         "\"2026-03-10\""),
            std::string::npos)
      << env.out;
  env.files["C:\\data\\10.0\\releases.json"] = "{\"channel-version\": \"10.0\"}";
  env.err.clear();
  EXPECT_EQ(cli::Run({"audit", "--releases", "C:\\data\\releases-index.json"}, env), 2);
  EXPECT_EQ(env.err,
            "verdalyn-cli: C:\\data\\10.0\\releases.json: $ (1:1): \"releases\" is missing\n");
  struct Case {
    std::string index;
    const char* message;
  };
  const Case cases[] = {
      {"",
       "verdalyn-cli: C:\\data\\releases-index.json:1:1: the text ends where a value is "
       "expected\n"},
      {"{\"releases-index\": [{\"channel-version\": \"8.0\",",
       "verdalyn-cli: C:\\data\\releases-index.json:1:47: the text ends inside an object\n"},
      {"{\"releases\": []}",
       "verdalyn-cli: C:\\data\\releases-index.json: $ (1:1): \"releases-index\" is missing\n"},
      {std::string(survey::kMaxIndexBytes + 1, ' '),
       "verdalyn-cli: the release index \"C:\\data\\releases-index.json\" is larger than 1 MiB, "
       "more than Microsoft's file of that kind could be\n"},
  };
  for (const Case& c : cases) {
    env.files["C:\\data\\releases-index.json"] = c.index;
    env.out.clear();
    env.err.clear();
    EXPECT_EQ(cli::Run({"audit", "--releases", "C:\\data\\releases-index.json"}, env), 2);
    EXPECT_EQ(env.err, c.message);
    EXPECT_EQ(env.out, "");
  }
  env.err.clear();
  EXPECT_EQ(cli::Run({"list", "--releases", "C:\\data\\none.json"}, env), 2);
  EXPECT_EQ(env.err, "verdalyn-cli: cannot read the release index \"C:\\data\\none.json\"\n");
  env.err.clear();
  EXPECT_EQ(cli::Run({"audit", "--releases", "nul"}, env), 2);
  EXPECT_EQ(env.err, "verdalyn-cli: the release index \"nul\" names a device, not a file\n");
}

// ---- releases update ---------------------------------------------------------------------------

constexpr char kMirror[] = "https://mirror.example/release-metadata";
constexpr char kFolder[] = "C:\\releases";

// A file of the reduced copy of Microsoft's files in data/releases, as a mirror serves it.
std::string ReleasesText(const std::string& relative) {
  std::ifstream in(std::string(VERDALYN_SOURCE_DIR) + "/data/releases/" + relative,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

cli::Fetched Served(std::string bytes) {
  cli::Fetched page;
  page.outcome = cli::Fetched::Outcome::Ok;
  page.bytes = std::move(bytes);
  return page;
}

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index_ = ReleasesText("releases-index.json");
    survey::ReadReleaseFiles({"index", index_},
                             [&](const std::string& channel) -> std::optional<survey::ReleaseFile> {
                               channels_.push_back(channel);
                               return std::nullopt;
                             });
    Serve(env_);
  }

  void Serve(FakeEnvironment& env) const {
    env.web[Url("releases-index.json")] = Served(index_);
    for (const std::string& channel : channels_)
      env.web[Url(channel + "/releases.json")] = Served(ReleasesText(channel + "/releases.json"));
  }
  static std::string Url(const std::string& file) { return std::string(kMirror) + "/" + file; }
  static std::string InFolder(const std::string& file) {
    return std::string(kFolder) + "\\" + file;
  }
  static std::string ChannelFile(const std::string& channel) {
    return InFolder(channel + "\\releases.json");
  }

  // The folder as a good update leaves it: the mirror's files, nothing else.
  std::map<std::string, std::string> MirrorCopy() const {
    std::map<std::string, std::string> copy{{InFolder("releases-index.json"), index_}};
    for (const std::string& channel : channels_)
      copy[ChannelFile(channel)] = ReleasesText(channel + "/releases.json");
    return copy;
  }
  // An older copy: every file other than the mirror's, and the newest channel not there yet.
  void PutOlderCopy(FakeEnvironment& env) const {
    for (const auto& [path, bytes] : MirrorCopy()) {
      if (path != ChannelFile(channels_.front()))
        env.files[path] = bytes + "\n";
    }
  }

  static int RunUpdate(FakeEnvironment& env, const std::string& from = kMirror) {
    env.out.clear();
    env.err.clear();
    return cli::Run({"releases", "update", kFolder, "--from", from}, env);
  }

  AuditEnvironment env_;
  std::string index_;
  std::vector<std::string> channels_;
};

TEST_F(UpdateTest, FetchesEveryChannelIntoTheFolderThatReleasesReads) {
  const int builtIn = cli::Run({"audit"}, env_);
  const std::string builtInOut = env_.out;
  const std::string builtInErr = env_.err;
  ASSERT_EQ(RunUpdate(env_, std::string(kMirror) + "//"), 0) << env_.err;
  EXPECT_EQ(env_.out,
            "\"C:\\releases\": the release files of 2026-07-14 from "
            "https://mirror.example/release-metadata, 14 channels; 15 of 15 files written\n");
  EXPECT_EQ(env_.err, "");
  std::vector<std::string> asked = {Url("releases-index.json")};
  for (const std::string& channel : channels_)
    asked.push_back(Url(channel + "/releases.json"));
  EXPECT_EQ(env_.fetched, asked);
  EXPECT_EQ(env_.fetchTimeout, std::chrono::seconds(30));
  // Nothing else: the staging folder and the lock are gone.
  EXPECT_EQ(env_.files, MirrorCopy());
  EXPECT_FALSE(env_.folders.contains(InFolder(".verdalyn-update")));

  // --releases reads what it wrote: the judgement of the built-in data, made of the same files.
  env_.out.clear();
  env_.err.clear();
  EXPECT_EQ(cli::Run({"audit", "--releases", kFolder}, env_), builtIn);
  EXPECT_EQ(env_.out, builtInOut);
  EXPECT_EQ(env_.err, builtInErr);
  env_.out.clear();
  EXPECT_EQ(cli::Run({"list", "--releases", kFolder, "--format", "json"}, env_), 0);
  EXPECT_NE(env_.out.find("\"source\": \"C:\\\\releases\\\\releases-index.json\", \"date\": "
                          "\"2026-07-14\""),
            std::string::npos);

  // Again: every file is current, and none is replaced; then one channel's is newer.
  env_.writes.clear();
  EXPECT_EQ(RunUpdate(env_), 0);
  EXPECT_EQ(env_.out,
            "\"C:\\releases\": the release files of 2026-07-14 from "
            "https://mirror.example/release-metadata, 14 channels; all 15 files were current\n");
  EXPECT_EQ(
      std::count_if(env_.writes.begin(), env_.writes.end(),
                    [](const std::string& write) { return write.starts_with("ReplaceFile"); }),
      0);
  env_.web[Url("8.0/releases.json")].bytes += "\n";
  EXPECT_EQ(RunUpdate(env_), 0);
  EXPECT_NE(env_.out.find("; 1 of 15 files written\n"), std::string::npos) << env_.out;
  EXPECT_EQ(env_.files[ChannelFile("8.0")], env_.web[Url("8.0/releases.json")].bytes);
}

TEST_F(UpdateTest, FetchesFromMicrosoftUnlessToldAndOverHttpOnlyWhenTold) {
  FakeEnvironment env;
  EXPECT_EQ(cli::Run({"releases", "update", kFolder}, env), 2);
  EXPECT_EQ(env.fetched, std::vector<std::string>{"https://builds.dotnet.microsoft.com/dotnet/"
                                                  "release-metadata/releases-index.json"});
  EXPECT_EQ(
      env.err,
      "verdalyn-cli: cannot fetch https://builds.dotnet.microsoft.com/dotnet/release-metadata/"
      "releases-index.json: the server answered HTTP 404; \"C:\\releases\" is as it was\n");
  env.fetched.clear();
  cli::Run({"releases", "update", kFolder, "--from", "HTTP://127.0.0.1:8080/x/", "--timeout", "5"},
           env);
  EXPECT_EQ(env.fetched, std::vector<std::string>{"http://127.0.0.1:8080/x/releases-index.json"});
  EXPECT_EQ(env.fetchTimeout, std::chrono::seconds(5));
  // What is not the address of a folder over http or https, or could bring a line of its own
  // into the request, is refused before anything is fetched.
  for (const char* from : {"ftp://m/x", "file:///C:/releases", "\\\\files\\releases", "https://",
                           "https:///x", "https://m/x?y=1", "https://m/x#y", "https://m/a b",
                           "https://m/caf\xC3\xA9", "https://m/x\r\nHost: n"}) {
    env.fetched.clear();
    env.err.clear();
    EXPECT_EQ(cli::Run({"releases", "update", kFolder, "--from", from}, env), 2) << from;
    EXPECT_TRUE(
        env.err.starts_with("verdalyn-cli: --from takes an http:// or https:// address of "
                            "the folder that holds releases-index.json, not \""))
        << env.err;
    EXPECT_TRUE(env.fetched.empty()) << from;
  }
  env.err.clear();
  EXPECT_EQ(cli::Run({"releases", "update", "C:\\x\\con.txt"}, env), 2);
  EXPECT_TRUE(env.err.starts_with("verdalyn-cli: the folder \"C:\\x\\con.txt\" names a device\n"));
  EXPECT_TRUE(env.files.empty());
  EXPECT_TRUE(env.writes.empty());
}

TEST_F(UpdateTest, AnyBadFileLeavesTheFolderAsItWas) {
  FakeEnvironment old;
  PutOlderCopy(old);
  const std::string index = Url("releases-index.json");
  const std::string channel = Url("8.0/releases.json");
  auto outcome = [](cli::Fetched::Outcome kind, std::string reason = "") {
    cli::Fetched fetched;
    fetched.outcome = kind;
    fetched.reason = std::move(reason);
    return fetched;
  };
  struct Case {
    const char* what;
    std::function<void(std::map<std::string, cli::Fetched>&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"the index answers 404", [&](auto& web) { web.erase(index); },
       "cannot fetch " + index + ": the server answered HTTP 404"},
      {"a channel answers 404", [&](auto& web) { web.erase(channel); },
       "cannot fetch " + channel + ": the server answered HTTP 404"},
      // Cut in a string, as a connection dropped mid-file leaves it (a text of its own, so that
      // the place does not move with the data).
      {"a file cut short",
       [&](auto& web) {
         web[channel].bytes = "{\"channel-version\": \"8.0\", \"releases\": [{\"release-ver";
       },
       channel + ":1:54: the text ends inside a string"},
      {"a file that is no JSON",
       [&](auto& web) { web[channel].bytes = "<html>502 Bad Gateway</html>"; },
       channel + ":1:1: not a JSON value"},
      {"an index over 1 MiB",
       [&](auto& web) { web[index].bytes.append(survey::kMaxIndexBytes, ' '); },
       "cannot fetch " + index +
           ": larger than 1 MiB, more than Microsoft's file of that kind could be"},
      {"a channel's file over 64 MiB",
       [&](auto& web) { web[channel] = outcome(cli::Fetched::Outcome::TooLarge); },
       "cannot fetch " + channel +
           ": larger than 64 MiB, more than Microsoft's file of that kind could be"},
      {"a fetch that timed out",
       [&](auto& web) { web[channel] = outcome(cli::Fetched::Outcome::TimedOut); },
       "cannot fetch " + channel + ": no answer within 30 seconds (--timeout)"},
      {"a connection that broke",
       [&](auto& web) {
         web[channel] =
             outcome(cli::Fetched::Outcome::Failed, "the connection was closed or reset");
       },
       "cannot fetch " + channel + ": the connection was closed or reset"},
      {"another channel's file",
       [&](auto& web) { web[channel].bytes = ReleasesText("10.0/releases.json"); },
       channel + ": $.channel-version (2:21): the file names channel 10.0, but it is the file of "
                 "channel 8.0"},
      {"a redirect from https to http",
       [&](auto& web) { web[channel].finalUrl = "http://mirror.example/8.0/releases.json"; },
       "cannot fetch " + channel +
           ": it leads to http://mirror.example/8.0/releases.json, and an https address is never "
           "followed to http"},
  };
  for (const Case& c : cases) {
    FakeEnvironment env;
    env.files = old.files;
    Serve(env);
    c.change(env.web);
    EXPECT_EQ(RunUpdate(env), 2) << c.what;
    EXPECT_EQ(env.err, "verdalyn-cli: " + c.message + "; \"C:\\releases\" is as it was\n")
        << c.what;
    EXPECT_EQ(env.out, "") << c.what;
    EXPECT_EQ(env.files, old.files) << c.what;
    EXPECT_TRUE(env.folders.empty()) << c.what;
  }
}

// Whichever write fails, up to the one that puts the index in place, the folder keeps what it
// had byte for byte (and a folder the update made is gone again); after that one the update is
// done, and what could not be cleared away is said.
TEST_F(UpdateTest, AFailedWriteAtAnyStepLeavesTheOldCopyByteForByte) {
  FakeEnvironment older;
  PutOlderCopy(older);
  const FakeEnvironment none;
  for (const FakeEnvironment* start : {const_cast<const FakeEnvironment*>(&older), &none}) {
    const bool made = start->files.empty();
    FakeEnvironment good;
    good.files = start->files;
    Serve(good);
    ASSERT_EQ(RunUpdate(good), 0) << good.err;
    const std::vector<std::string> writes = good.writes;
    const std::size_t done = static_cast<std::size_t>(
        std::find(writes.begin(), writes.end(), "ReplaceFile " + InFolder("releases-index.json")) -
        writes.begin());
    ASSERT_LT(done, writes.size());
    for (std::size_t failing = 0; failing < writes.size(); ++failing) {
      const std::string what = (made ? "a new folder: " : "an older copy: ") + writes[failing];
      FakeEnvironment env;
      env.files = start->files;
      Serve(env);
      env.fault = [failing](std::size_t index, const std::string&) {
        return index == failing ? regapi::kDiskFull : regapi::kSuccess;
      };
      const int code = RunUpdate(env);
      ASSERT_GT(env.writes.size(), failing);
      ASSERT_EQ(env.writes[failing], writes[failing]) << what;
      if (failing <= done) {
        EXPECT_EQ(code, 2) << what;
        EXPECT_EQ(env.files, start->files) << what;
        EXPECT_TRUE(env.folders.empty()) << what;
        EXPECT_TRUE(env.err.ends_with("; \"C:\\releases\" is as it was\n")) << what << env.err;
      } else {
        EXPECT_EQ(code, 0) << what;
        for (const auto& [path, bytes] : MirrorCopy())
          EXPECT_EQ(env.files[path], bytes) << what << path;
        EXPECT_TRUE(env.err.starts_with("verdalyn-cli: could not remove \"C:\\releases\\"))
            << what << env.err;
      }
    }
  }
}

TEST_F(UpdateTest, AFileThatCannotBePutBackIsNamedWithWhereItsOldCopyIs) {
  PutOlderCopy(env_);
  const std::map<std::string, std::string> old = env_.files;
  // The third file's move fails (11.0, 10.0, then 9.0), and so does putting back the second.
  int movesOf10 = 0;
  env_.fault = [&](std::size_t index, const std::string&) {
    const std::string& write = env_.writes[index];
    if (write == "ReplaceFile " + ChannelFile("9.0") ||
        (write == "ReplaceFile " + ChannelFile("10.0") && ++movesOf10 == 2))
      return regapi::kAccessDenied;
    return regapi::kSuccess;
  };
  EXPECT_EQ(RunUpdate(env_), 2);
  EXPECT_EQ(env_.err,
            "verdalyn-cli: cannot put \"C:\\releases\\9.0\\releases.json\" in place: system text "
            "for 5; \"C:\\releases\\10.0\\releases.json\" could not be put back: system text for "
            "5; the files it replaced are in \"C:\\releases\\.verdalyn-update\"\n");
  // 10.0's new file stayed, and its old one waits; 11.0's, which was new, went again.
  EXPECT_EQ(env_.files[ChannelFile("10.0")], ReleasesText("10.0/releases.json"));
  EXPECT_EQ(env_.files[InFolder(".verdalyn-update\\10.0-releases.json.old")],
            old.at(ChannelFile("10.0")));
  EXPECT_FALSE(env_.files.contains(ChannelFile("11.0")));
  for (const auto& [path, bytes] : old) {
    if (path != ChannelFile("10.0")) {
      EXPECT_EQ(env_.files[path], bytes) << path;
    }
  }
  // The next update clears what this one left, and is done.
  env_.fault = nullptr;
  EXPECT_EQ(RunUpdate(env_), 0) << env_.err;
  EXPECT_EQ(env_.files, MirrorCopy());
}

TEST_F(UpdateTest, AnotherUpdateOfTheFolderIsRefusedAndWhatOneCutShortLeftIsCleared) {
  PutOlderCopy(env_);
  env_.folders.insert(InFolder(".verdalyn-update"));
  env_.files[InFolder(".verdalyn-update\\8.0-releases.json")] = "{\"cut sh";
  const std::map<std::string, std::string> files = env_.files;
  env_.lockedElsewhere = true;
  EXPECT_EQ(RunUpdate(env_), 2);
  EXPECT_EQ(env_.err, "verdalyn-cli: another releases update of \"C:\\releases\" is running\n");
  EXPECT_EQ(env_.files, files);  // what waits there is the other one's
  env_.lockedElsewhere = false;
  EXPECT_EQ(RunUpdate(env_), 0) << env_.err;
  EXPECT_EQ(env_.files, MirrorCopy());
  EXPECT_FALSE(env_.folders.contains(InFolder(".verdalyn-update")));
}

// ---- fleet -------------------------------------------------------------------------------------

// What a terminal would act on, besides the line ends (LF, CR LF): C0 controls, a lone CR,
// DEL and the C1 controls (U+0080 .. U+009F, U+009B among them, an escape sequence's start).
std::size_t TerminalControls(std::string_view out) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    const auto next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
    if ((byte < 0x20 && byte != '\n' && !(byte == '\r' && next == '\n')) || byte == 0x7F ||
        (byte == 0xC2 && next >= 0x80 && next <= 0x9F))
      ++count;
  }
  return count;
}

// list's own JSON of the audit computer, as the fleet's inputs hold it.
std::string ListJson(AuditEnvironment& env) {
  env.out.clear();
  EXPECT_EQ(cli::Run({"list", "--format", "json"}, env), 0);
  return env.out;
}

TEST(CliFleet, ReadsFoldersAndFilesAndNamesEveryInputItCouldNotUse) {
  AuditEnvironment env;
  env.files["C:\\fleet\\desk.json"] = ListJson(env);
  env.files["C:\\fleet\\broken.json"] = "{\"schema\": 1,";
  env.files["C:\\fleet\\readme.txt"] = "not an input";
  env.files["C:\\fleet\\old\\desk.json"] = "not read: a folder's folders are not";
  env.files["C:\\big.jsonl"] = std::string(cli::kMaxFleetFileBytes + 1, ' ');
  env.folders.insert("C:\\empty");
  env.errIsTerminal = true;
  env.out.clear();
  env.err.clear();  // the list's own lines
  EXPECT_EQ(
      cli::Run({"fleet", "C:\\fleet", "C:\\big.jsonl", "C:\\missing.json", "nul", "C:\\empty"},
               env),
      cli::kExitError);
  EXPECT_NE(env.out.find("Computers: 1 read, 1 ok, 0 failed\nInputs: 5 files, 1 result (0 older "
                         "or duplicate dropped), 4 unusable\n"),
            std::string::npos)
      << env.out;
  // The progress line, cleared before the problems are listed.
  EXPECT_NE(env.err.find("\r5/5 files, 4 failed"), std::string::npos) << env.err;
  EXPECT_EQ(env.err.substr(env.err.find("verdalyn-cli:")),
            "verdalyn-cli: C:\\empty: the folder holds no .json or .jsonl file\n"
            "verdalyn-cli: C:\\fleet\\broken.json:1:14: the text ends inside an object\n"
            "verdalyn-cli: the list result \"C:\\big.jsonl\" is larger than 32 MiB\n"
            "verdalyn-cli: cannot read the list result \"C:\\missing.json\"\n"
            "verdalyn-cli: the list result \"nul\" names a device, not a file\n");
  env.out.clear();
  env.err.clear();
  EXPECT_EQ(cli::Run({"fleet", "C:\\fleet\\desk.json"}, env), cli::kExitSuccess);
  EXPECT_EQ(env.err, "");
  // A JSON-lines file that gave its other lines is still input that was not all used.
  env.files["C:\\lines.jsonl"] = "{\"computer\": \"PC\", \"ok\": false}\n{\"computer\n";
  EXPECT_EQ(cli::Run({"fleet", "C:\\fleet\\desk.json", "C:\\lines.jsonl"}, env), cli::kExitError);
}

// The inputs are read on several threads; the merge still takes them in their order, so of
// equal times the last file in the folder's name order wins, however the reads interleave.
TEST(CliFleet, TiesGoToTheLaterInputWhateverOrderTheReadsEndIn) {
  FakeEnvironment env;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f\\" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jsonl";
    env.files[name] =
        "{\"computer\": \"PC\", \"generated_at\": \"2026-12-25T10:00:00Z\", "
        "\"ok\": false, \"error\": \"" +
        std::to_string(i) + "\"}\n";
  }
  EXPECT_EQ(cli::Run({"fleet", "f", "--format", "json"}, env), 0);
  const json::Value document = json::Parse(env.out);
  EXPECT_EQ(document.Find("inputs")->Find("superseded")->text, "39");
  EXPECT_EQ(document.Find("computers")->items.at(0).Find("error")->text, "39");
}

TEST(CliFleet, CsvIsListsOwnWithEachComputersTime) {
  AuditEnvironment env;
  const std::string list = ListJson(env);
  const json::Value document = json::Parse(list);
  const json::Value* time = document.Find("computers")->items.at(0).Find("generated_at");
  const std::string at =
      time != nullptr && time->kind == json::Value::Kind::String ? time->text : "";
  env.files["desk.json"] = list;
  env.files["down.jsonl"] =
      "{\"computer\": \"=DOWN\", \"generated_at\": \"2026-12-25T10:00:00Z\", \"ok\": false, "
      "\"error\": \"access denied\"}\n";
  env.out.clear();
  ASSERT_EQ(cli::Run({"list", "--format", "csv"}, env), 0);
  std::string expected;
  for (std::size_t at0 = 0; at0 < env.out.size();) {
    const std::size_t end = env.out.find("\r\n", at0);
    expected += env.out.substr(at0, end - at0) + (at0 == 0 ? ",generated_at" : "," + at) + "\r\n";
    if (at0 == 0)
      expected += "'=DOWN,error,,,,,,,,,,,access denied,,,,,,2026-12-25T10:00:00Z\r\n";
    at0 = end + 2;
  }
  env.out.clear();
  EXPECT_EQ(cli::Run({"fleet", "--format", "csv", "desk.json", "down.jsonl"}, env), 0);
  EXPECT_EQ(env.out, expected);
}

TEST(CliFleet, JsonAndThePageSayTheSameAndEscapeEveryName) {
  AuditEnvironment env;
  env.files["desk.json"] = ListJson(env);
  env.files["odd.jsonl"] =
      "{\"computer\": \"<img src=x onerror=alert(1)>&\\\"\", \"ok\": false, \"error\": "
      "\"</td><script>x</script>\"}\n"
      "{\"computer\": \"ctl\\u0001\\u001b[31m\\r\\n\\u007f\\u0085\\u009b\", \"ok\": false, "
      "\"error\": \"\\u001b]0;x\\u0007\\u009f\", \"generated_at\": \"2026-12-25T10:00:00Z\"}\n";
  env.nowUtc = "2026-12-26T01:02:03Z";
  env.out.clear();
  EXPECT_EQ(cli::Run({"fleet", "--format", "json", "desk.json", "odd.jsonl"}, env), 0);
  const json::Value document = json::Parse(env.out);
  EXPECT_EQ(document.Find("schema")->text, "1");
  EXPECT_EQ(document.Find("generator")->text, "verdalyn-cli 1.2");
  EXPECT_EQ(document.Find("generated_at")->text, "2026-12-26T01:02:03Z");
  const json::Value& totals = *document.Find("totals");
  EXPECT_EQ(totals.Find("computers")->text, "3");
  EXPECT_EQ(totals.Find("failed")->text, "2");
  EXPECT_EQ(totals.Find("out_of_support")->text, "1");
  EXPECT_EQ(totals.Find("security_fix_missing")->text, "1");
  EXPECT_EQ(document.Find("out_of_support")->items.at(0).Find("entries")->items.at(0).text,
            "Microsoft.NETCore.App 8.0.5 x64");
  EXPECT_EQ(document.Find("runtimes")->items.at(0).Find("runtime")->text,
            "Microsoft.NETCore.App 10.0 x64");

  env.out.clear();
  EXPECT_EQ(cli::Run({"fleet", "--format", "html", "desk.json", "odd.jsonl"}, env), 0);
  const std::string& page = env.out;
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 40);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("src=\"http"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&amp;&quot;"), std::string::npos);
  EXPECT_NE(page.find("&lt;/td&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("<b>3</b><span>computers</span>"), std::string::npos);
  // No control character of a name or an error reaches the page (its own line ends aside).
  EXPECT_EQ(TerminalControls(page), 0u);
  EXPECT_NE(page.find("<td>ctl  [31m     </td>"), std::string::npos);

  const fs::path file = fs::temp_directory_path() / "verdalyn-fleet.html";
  env.out.clear();
  EXPECT_EQ(cli::Run({"fleet", "desk.json", "--format", "html", "--output", file.string()}, env),
            0);
  EXPECT_EQ(env.out, "");
  {
    // Closed before it is removed: Windows refuses to remove a file that is open.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 15), "<!DOCTYPE html>");
  }
  fs::remove(file);
}

// The run-time's reason alone ("Access denied") would say neither who failed nor at what.
TEST(CliFleet, OutputIntoAMissingFolderOrAReadOnlyFileNamesTheFileAndTheReason) {
  AuditEnvironment env;
  env.files["desk.json"] = ListJson(env);
  const fs::path dir =
      fs::temp_directory_path() / ("verdalyn-cli-fleet-" + std::to_string(std::random_device{}()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path locked = dir / "locked.html";
  std::ofstream(locked) << "kept";
  fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir / "missing" / "fleet.html", "Invalid filename"},
      {dir, "Access denied"},  // a folder, which no one may write as a file
      {locked, "Access denied"},
  };
  for (const auto& c : cases) {
    if (c.path == locked) {
      if (const auto reason = filetest::ReadOnlyIgnoredBecause()) {
        std::cout << "[ SKIPPED  ] the read-only file: " << *reason << "\n";
        continue;
      }
    }
    env.out.clear();
    env.err.clear();
    EXPECT_EQ(cli::Run({"fleet", "desk.json", "--output", c.path.string()}, env), 2);
    EXPECT_EQ(env.err,
              "verdalyn-cli: cannot write \"" + c.path.string() + "\": " + c.reason + "\n");
    EXPECT_EQ(env.out, "");
  }
  std::ifstream in(locked, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
  in.close();
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
  fs::remove_all(dir);
}

// CSV and JSON carry outside texts raw (CSV all of them, JSON DEL and the C1 controls): on a
// console every format is filtered as the table is, its lines kept; redirected, it is not.
TEST(CliOutput, EveryFormatOnAConsoleShowsNoControlCharacterAndKeepsItsLines) {
  AuditEnvironment env;
  env.machine.frameworks[0].key = "v4\\Full\x1B]0;owned\x07\r\xC2\x9B[2J\x7F";
  env.files["hostile.jsonl"] =
      "{\"computer\": \"pc\\u001b]0;x\\u0007\\r\\u009b\\u007f\", \"ok\": false, \"error\": "
      "\"\\u001b[2J\"}\n";
  const std::vector<std::vector<std::string>> commands = {
      {"list", "--format", "csv"},
      {"list", "--format", "json"},
      {"list", "--format", "jsonl"},
      {"list", "--format", "line"},
      {"list"},
      {"fleet", "hostile.jsonl", "--format", "csv"},
      {"fleet", "hostile.jsonl", "--format", "json"},
      {"fleet", "hostile.jsonl"},
      {"fleet", "hostile.jsonl", "--format", "html"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(text::Join(args, " "));
    env.outIsTerminal = false;
    env.out.clear();
    cli::Run(args, env);
    const std::string redirected = env.out;
    env.outIsTerminal = true;
    env.out.clear();
    cli::Run(args, env);
    EXPECT_EQ(TerminalControls(env.out), 0u) << env.out;
    EXPECT_EQ(Lines(env.out).size(), Lines(redirected).size());
    if (args.back() == "csv") {
      EXPECT_NE(TerminalControls(redirected), 0u);  // the bytes as they are
    }
  }
}

}  // namespace

namespace {

// The real survey over the in-memory registry: what check and audit read is the same tree.
class RegistrySurvey : public FakeEnvironment {
 public:
  survey::MachineSurvey Survey(const survey::SurveyOptions& options) override {
    return survey::SurveyMachine(options);
  }
};

}  // namespace

// One registry, one verdict: a value that decides an entry and could not be read leaves both
// check and audit without an answer (exit 2), and what reads well answers both.
TEST_F(CliCommandTest, CheckAndAuditAgreeOnWhatCouldNotBeRead) {
  const std::string ndp = survey::kNdpKeyPath;
  struct Case {
    const char* what;
    std::function<void()> build;
    const char* requirement;
    int check;
    int audit;
  };
  const Case cases[] = {
      {"3.0's InstallSuccess as text",
       [&] {
         Registry().Key(ndp + "v3.0").String("Version", "3.0.30729.4926").Dword("SP", 2);
         Registry().Key(ndp + "v3.0\\Setup").String("InstallSuccess", "1");
       },
       "3.0", 2, 2},
      {"v4\\Full's Install as text",
       [&] { Registry().Key(ndp + "v4\\Full").String("Install", "1").Dword("Release", 533320); },
       "4.8", 2, 2},
      {"v4\\Full's Release as text",
       [&] { Registry().Key(ndp + "v4\\Full").Dword("Install", 1).String("Release", "533320"); },
       "4.8", 2, 2},
      {"3.5's SP as text",
       [&] { Registry().Key(ndp + "v3.5").Dword("Install", 1).String("SP", "1"); }, "3.5sp1", 2, 2},
      {"3.5's Version as a number decides nothing",
       [&] { Registry().Key(ndp + "v3.5").Dword("Install", 1).Dword("SP", 1).Dword("Version", 3); },
       "3.5sp1", 0, 0},
      {"4.8.1 read well",
       [&] { Registry().Key(ndp + "v4\\Full").Dword("Install", 1).Dword("Release", 533320); },
       "4.8", 0, 0},
      {"nothing there", [] {}, "4.8", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registry().Reset();
    memfolders::Folders::Instance().Reset();
    c.build();
    RegistrySurvey env;
    const int check = cli::Run({"check", c.requirement}, env);
    const int audit = cli::Run({"audit", "--as-of", "2026-12-25"}, env);
    EXPECT_EQ(check, c.check) << env.out << env.err;
    EXPECT_EQ(audit, c.audit) << env.out << env.err;
    EXPECT_EQ(check == cli::kExitError, audit == cli::kExitError);
  }
}

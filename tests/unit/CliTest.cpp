// verdalyn-cli's logic over machine surveys built in the test: the command line, the requirements
// and their checks, the three list formats and the pool of computers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "cli/Args.h"
#include "cli/Errands.h"
#include "cli/Files.h"
#include "cli/Hosts.h"
#include "cli/Line.h"
#include "cli/List.h"
#include "cli/Requirements.h"
#include "platform/runtime/Text.h"
#include "tests/unit/Gate.h"

namespace {

using survey::EntryState;
using survey::FrameworkEntry;
using survey::MachineSurvey;
using survey::RuntimeEntry;

FrameworkEntry Framework(std::string product, std::string key, std::string version,
                         std::optional<std::int32_t> sp, std::optional<std::uint32_t> release,
                         EntryState state = EntryState::Installed,
                         std::vector<std::string> views = {"64-bit"}) {
  return {std::move(product),
          std::move(key),
          std::move(version),
          sp,
          release,
          state,
          std::move(views),
          {}};
}

RuntimeEntry Runtime(std::string name, std::string version,
                     survey::RuntimeKind kind = survey::RuntimeKind::Runtime) {
  RuntimeEntry entry;
  entry.kind = kind;
  entry.name = std::move(name);
  entry.version = std::move(version);
  entry.architecture = "x64";
  entry.fromFolder = true;
  entry.location = "C:\\Program Files\\dotnet\\";
  return entry;
}

const cli::CheckContext kLocal{};
const cli::CheckContext kRemote{"", true};

std::vector<std::string> Words(std::initializer_list<const char*> words) {
  return std::vector<std::string>(words.begin(), words.end());
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    parts.emplace_back(text.substr(at, end - at));
    if (end == std::string_view::npos)
      return parts;
    at = end + separator.size();
  }
}

// ---- the command line --------------------------------------------------------------------

TEST(CliArgs, OptionsGoAnywhereAfterTheCommandInEitherSpelling) {
  const cli::Options options = cli::ParseArguments(
      Words({"check", "--computer", "a", "4.8", "--jobs=3", "--computer=b", "--", "--timeout"}));
  EXPECT_EQ(options.command->name, "check");
  EXPECT_EQ(options.computers, Words({"a", "b"}));
  EXPECT_EQ(options.jobs, 3);
  EXPECT_EQ(options.arguments, Words({"4.8", "--timeout"}));
  EXPECT_EQ(cli::ParseArguments(Words({"list", "--format", "json"})).format, cli::Format::Json);
  EXPECT_EQ(cli::ParseArguments(Words({"report", "--output=r.txt"})).outputPath, "r.txt");
  EXPECT_TRUE(cli::ParseArguments(Words({"--help"})).help);
  EXPECT_TRUE(cli::ParseArguments(Words({"list", "--version"})).version);
  EXPECT_TRUE(cli::ParseArguments(Words({"check", "--help"})).help);  // no requirement needed
  // A command of two words, its folder and its own --timeout.
  const cli::Options update = cli::ParseArguments(
      Words({"releases", "update", "--from=https://m/x", "\\\\files\\r", "--timeout", "9"}));
  EXPECT_EQ(update.command->name, "releases update");
  EXPECT_EQ(update.arguments, Words({"\\\\files\\r"}));
  EXPECT_EQ(update.from, "https://m/x");
  EXPECT_EQ(update.timeoutSeconds, 9);
  EXPECT_EQ(cli::ParseArguments(Words({"releases", "update", "r"})).timeoutSeconds, 30);
}

TEST(CliArgs, WhatCannotRunIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--format", "json", "list"},
      {"inventory"},
      {"list", "--colour"},
      {"list", "--format"},
      {"list", "--format", "xml"},
      {"list", "--output", "x"},
      {"report", "--computer", "x"},
      {"report", "extra"},
      {"check"},
      {"check", "4.8", "--jobs", "0"},
      {"check", "4.8", "--timeout", "9x"},
      {"list", "--help=yes"},
      {"list", "--computer="},
      {"check", "4.8", "--arch", "amd64"},
      {"check", "4.8", "--arch=X64"},
      {"list", "--arch", "x64"},
      {"releases"},
      {"releases", "r"},
      {"update", "r"},
      {"releases", "update"},
      {"releases", "update", "a", "b"},
      {"releases", "update", "a", "--from"},
      {"releases", "update", "a", "--format", "json"},
      {"releases", "update", "a", "--timeout", "0"},
      {"list", "--from", "https://m"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& word : args)
      line += word + " ";
    EXPECT_THROW(cli::ParseArguments(args), cli::UsageError) << line;
  }
}

TEST(CliArgs, TheUsageShowsEveryOptionOfTheTable) {
  EXPECT_EQ(cli::ParseArguments(Words({"check", "4.8", "--arch", "arm64"})).architecture, "arm64");
  EXPECT_EQ(cli::ParseArguments(Words({"check", "4.8", "--arch=any"})).architecture, "any");
  EXPECT_EQ(cli::ParseArguments(Words({"check", "4.8"})).architecture, "");
  const std::string usage = cli::UsageText();
  for (const char* line :
       {"\n  check REQUIREMENT...  ", "\nOptions for report and fleet:\n  --output FILE  ",
        "\nOptions for fleet:\n  --format text|json|csv|html  ",
        "\nOptions for check and audit:\n  --arch x86|x64|arm64|any  ",
        "\nOptions for list and check and audit:\n", "\nOptions for list and audit:\n  --format ",
        "  --as-of YYYY-MM-DD ", "  --releases FILE ", "  --jobs N ", "until its survey ends\n",
        "\nOptions for every command:\n  --help ", "\n  releases update FOLDER  ",
        "\nOptions for releases update:\n  --from BASE  ",
        "\nExit codes: 0 success; 1 not found, not met, or (audit) a finding; 2 usage, registry, "
        "computer or update error.\n"})
    EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;
  try {
    cli::ParseArguments(Words({"list", "--format", "yaml"}));
    ADD_FAILURE();
  } catch (const cli::UsageError& error) {
    EXPECT_EQ(error.Message(), "--format is text, json, csv, jsonl or line, not \"yaml\"");
  }
  // Each word is its own format, for both commands.
  EXPECT_EQ(cli::ParseArguments(Words({"list", "--format", "jsonl"})).format, cli::Format::Jsonl);
  EXPECT_EQ(cli::ParseArguments(Words({"audit", "--format=line"})).format, cli::Format::Line);
  EXPECT_EQ(cli::ParseArguments(Words({"audit", "--format", "csv"})).format, cli::Format::Csv);
  // fleet's --format is a row of its own, with its own words; list's stays list's.
  EXPECT_EQ(cli::ParseArguments(Words({"fleet", "x", "--format", "html"})).fleetFormat, "html");
  EXPECT_THROW(cli::ParseArguments(Words({"list", "--format", "html"})), cli::UsageError);
  EXPECT_THROW(cli::ParseArguments(Words({"fleet"})), cli::UsageError);
}

TEST(CliArgs, DeviceNamesAreToldFromFiles) {
  for (const char* device :
       {"CON", "nul", "C:\\x\\con.txt", "aux.tar.gz", "PRN .log", "lpt9", "com1.", "COM\xC2\xB9",
        "dir/Conout$", "conin$", "\\\\.\\pipe\\x", "//./C:", "C:nul"})
    EXPECT_TRUE(cli::IsDevicePath(device)) << device;
  for (const char* file : {"fleet.txt", "console.txt", "com10", "lpt0", "C:\\con\\fleet.txt",
                           "nul_list", "\\\\?\\C:\\x\\fleet.txt", "\\\\server\\share\\auxiliary"})
    EXPECT_FALSE(cli::IsDevicePath(file)) << file;
}

TEST(CliArgs, AComputerListIsUtf8OrUtf16InEitherOrder) {
  const std::vector<std::string> ab = Words({"a1", "b\xC3\xA9"});
  const std::pair<std::string, const char*> cases[] = {
      {"a1\rb\xC3\xA9\r", "CR"},
      {"a1\r\n\r\nb\xC3\xA9", "CR LF"},
      {std::string("\xFE\xFF\0a\0"
                   "1\0\n\0b\0\xE9",
                   12),
       "UTF-16BE with its mark"},
      {std::string("\0a\0"
                   "1\0\r\0\n\0b\0\xE9",
                   12),
       "UTF-16BE without it"},
      {std::string("a\0"
                   "1\0\n\0b\0\xE9\0",
                   10),
       "UTF-16LE without it"},
  };
  for (const auto& [contents, what] : cases)
    EXPECT_EQ(cli::ParseComputerList(contents), ab) << what;
  for (const std::string& bad :
       {std::string("caf\xE9"), std::string("a\0b\0\0\0c", 7), std::string("\xFF\xFE\x00\xD8", 4),
        std::string("\xFF\xFE"
                    "a\0\0\0",
                    6),
        std::string("x\xC0\x80")})
    EXPECT_THROW(cli::ParseComputerList(bad), cli::UsageError) << bad;
}

TEST(CliArgs, AComputerListTakesOneNameALine) {
  EXPECT_EQ(cli::ParseComputerList(
                "\xEF\xBB\xBF"
                "alpha\r\n  # a comment\r\n\r\n  beta \t\n#gamma\ndelta # the web server"),
            Words({"alpha", "beta", "delta"}));
  EXPECT_TRUE(cli::ParseComputerList("\n \n# only comments\n").empty());
  // What Windows PowerShell's ">" writes: UTF-16LE with its mark, here
  // "pc1\r\nsrv-\u00e9\U0001F600".
  const std::string utf16(
      "\xFF\xFEp\0c\0"
      "1\0\r\0\n\0s\0r\0v\0-\0\xE9\0\x3D\xD8\x00\xDE",
      26);
  EXPECT_EQ(cli::ParseComputerList(utf16), Words({"pc1", "srv-\xC3\xA9\xF0\x9F\x98\x80"}));
}

// ---- requirements ------------------------------------------------------------------------

TEST(CliRequirements, FrameworkAndRuntimeWordsParse) {
  const auto requirements = cli::ParseRequirements(
      Words({"4.7.2", "3.5SP1", "Microsoft.NETCore.App", "8.0.5", "aspnetcore 8", "sdk", "8.0.1"}));
  ASSERT_EQ(requirements.size(), 5u);
  EXPECT_EQ(requirements[0].minimumRelease, 461808u);
  EXPECT_EQ(requirements[1].framework, "3.5");
  EXPECT_EQ(requirements[1].servicePack, 1);
  EXPECT_EQ(requirements[2].runtimeName, "Microsoft.NETCore.App");
  EXPECT_EQ(requirements[2].text, "Microsoft.NETCore.App 8.0.5");
  EXPECT_EQ(requirements[2].version, (std::vector<std::uint32_t>{8, 0, 5}));
  EXPECT_EQ(requirements[3].runtimeName, "Microsoft.AspNetCore.App");
  EXPECT_EQ(requirements[3].version, (std::vector<std::uint32_t>{8}));
  EXPECT_EQ(requirements[4].runtimeName, "sdk");

  for (const char* bad : {"4.9", "4.7.2sp1", "sp1", "3.5sp", "3.5spx", "v4.8", "8.0.5", "",
                          "windowsdesktop 6.x", "netcore 8.0.0.1", "netcore 8.0-rc1", "4.8 x"}) {
    EXPECT_THROW(cli::ParseRequirements({bad}), cli::UsageError) << bad;
  }
  EXPECT_THROW(cli::ParseRequirements(Words({"4.8", "netcore"})), cli::UsageError);
}

MachineSurvey TypicalMachine() {
  MachineSurvey machine;
  machine.frameworks = {
      Framework("4.7.2", "v4\\Full", "4.7.03062", std::nullopt, 461814, EntryState::Installed,
                {"64-bit", "32-bit"}),
      Framework("4.0 Client", "v4\\Client", "4.7.03062", std::nullopt, std::nullopt),
      Framework("3.5", "v3.5", "3.5.30729.4926", 1, std::nullopt),
      Framework("2.0", "v2.0.50727", "2.0.50727.4927", 2, std::nullopt, EntryState::NotInstalled),
      Framework("1.1", "v1.1.4322", "1.1.4322.573", 0, std::nullopt, EntryState::Installed,
                {"32-bit"}),
  };
  machine.runtimes = {Runtime("Microsoft.NETCore.App", "8.0.5"),
                      Runtime("Microsoft.NETCore.App", "6.0.25"),
                      Runtime("Microsoft.WindowsDesktop.App", "9.0.0-rc.1.24431.7"),
                      Runtime("sdk", "8.0.300", survey::RuntimeKind::Sdk)};
  machine.nativeArchitecture = "x64";
  return machine;
}

TEST(CliCheck, FrameworksByReleaseServicePackAndState) {
  struct Case {
    const char* requirement;
    bool met;
    const char* detail;
  };
  const Case cases[] = {
      {"4.5", true, "met by .NET Framework 4.7.2 (Release 461814; 64-bit, 32-bit)"},
      {"4.7.2", true, "met by .NET Framework 4.7.2 (Release 461814; 64-bit, 32-bit)"},
      {"4.8", false,
       "not met: .NET Framework 4.8 is missing; installed: .NET Framework 4.7.2 (Release "
       "461814; 64-bit, 32-bit)"},
      {"4.0", true, "met by .NET Framework 4.7.2 (Release 461814; 64-bit, 32-bit)"},
      {"3.5", true, "met by .NET Framework 3.5 SP1 (3.5.30729.4926; 64-bit)"},
      {"3.5sp1", true, "met by .NET Framework 3.5 SP1 (3.5.30729.4926; 64-bit)"},
      {"3.5sp2", false,
       "not met: .NET Framework 3.5 SP2 is missing; installed: .NET Framework 3.5 SP1 "
       "(3.5.30729.4926; 64-bit)"},
      // A leftover key without Install = 1 is not an installed 2.0.
      {"2.0", false, "not met: no .NET Framework 2.0"},
      {"1.1", true, "met by .NET Framework 1.1 (1.1.4322.573; 32-bit)"},
      {"3.0", false, "not met: no .NET Framework 3.0"},
  };
  const MachineSurvey machine = TypicalMachine();
  for (const Case& c : cases) {
    const cli::CheckResult result =
        cli::Check(cli::ParseRequirements({c.requirement}).front(), machine, kLocal);
    EXPECT_EQ(result.met, c.met) << c.requirement;
    EXPECT_EQ(result.detail, c.detail) << c.requirement;
  }
}

TEST(CliCheck, EachReleaseMinimumIsMetOnItsValueAndNotOneBelow) {
  const std::pair<const char*, std::uint32_t> minimums[] = {
      {"4.5", 378389},   {"4.5.1", 378675}, {"4.5.2", 379893}, {"4.6", 393295},
      {"4.6.1", 394254}, {"4.6.2", 394802}, {"4.7", 460798},   {"4.7.1", 461308},
      {"4.7.2", 461808}, {"4.8", 528040},   {"4.8.1", 533320}};
  for (const auto& [product, release] : minimums) {
    const cli::Requirement requirement = cli::ParseRequirements({product}).front();
    for (std::uint32_t value : {release - 1, release, release + 1}) {
      MachineSurvey machine;
      machine.frameworks = {Framework("x", "v4\\Full", "4.x", std::nullopt, value)};
      EXPECT_EQ(cli::Check(requirement, machine, kLocal).met, value >= release)
          << product << " with Release " << value;
    }
  }
  // Only a full 4.0 (or a later 4.x, which replaces it) meets "4.0".
  MachineSurvey clientOnly;
  clientOnly.frameworks = {Framework("4.0 Client", "v4\\Client", "4.0.30319", 0, std::nullopt)};
  EXPECT_FALSE(cli::Check(cli::ParseRequirements({"4.0"}).front(), clientOnly, kLocal).met);
  clientOnly.frameworks.push_back(Framework("4.0 Full", "v4\\Full", "4.0.30319", 0, std::nullopt));
  EXPECT_TRUE(cli::Check(cli::ParseRequirements({"4.0"}).front(), clientOnly, kLocal).met);
}

TEST(CliCheck, RuntimesRollForwardWithinTheirMajorOnly) {
  struct Case {
    std::vector<std::string> words;
    bool met;
    const char* detail;
  };
  const Case cases[] = {
      {{"netcore", "8.0.5"}, true, "met by Microsoft.NETCore.App 8.0.5 (x64)"},
      {{"netcore", "8"}, true, "met by Microsoft.NETCore.App 8.0.5 (x64)"},
      {{"Microsoft.NETCore.App", "6.0.2"}, true, "met by Microsoft.NETCore.App 6.0.25 (x64)"},
      {{"netcore", "8.0.6"},
       false,
       "not met: no Microsoft.NETCore.App 8.0.6 or a later 8.x for x64; installed: 8.0.5 x64, "
       "6.0.25 x64"},
      {{"netcore", "7.0"},
       false,
       "not met: no Microsoft.NETCore.App 7.0 or a later 7.x for x64; installed: 8.0.5 x64, "
       "6.0.25 x64"},
      {{"aspnetcore", "8"}, false, "not met: no Microsoft.AspNetCore.App 8 or a later 8.x for x64"},
      // A prerelease ranks below its release, above the releases before it.
      {{"windowsdesktop", "9.0"},
       false,
       "not met: no Microsoft.WindowsDesktop.App 9.0 or a later 9.x for x64; installed: "
       "9.0.0-rc.1.24431.7 x64"},
      {{"sdk", "8.0.100"}, true, "met by SDK 8.0.300 (x64)"},
  };
  const MachineSurvey machine = TypicalMachine();
  for (const Case& c : cases) {
    const cli::CheckResult result =
        cli::Check(cli::ParseRequirements(c.words).front(), machine, kLocal);
    EXPECT_EQ(result.met, c.met) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(result.detail, c.detail) << c.words[0] << " " << c.words[1];
  }
  // The host does not roll forward from a release onto a preview.
  MachineSurvey previewOnly;
  previewOnly.runtimes = {Runtime("sdk", "9.0.100-preview.1", survey::RuntimeKind::Sdk)};
  EXPECT_FALSE(cli::Check(cli::ParseRequirements({"sdk", "9"}).front(), previewOnly, kLocal).met);
  // A "+" part names a build: the release it belongs to counts as such.
  MachineSurvey withBuild;
  withBuild.runtimes = {Runtime("Microsoft.NETCore.App", "8.0.7+abc")};
  EXPECT_TRUE(
      cli::Check(cli::ParseRequirements({"netcore", "8.0.6"}).front(), withBuild, kLocal).met);
  EXPECT_EQ(
      cli::Check(cli::ParseRequirements({"aspnetcore 8"}).front(), MachineSurvey{}, kRemote).detail,
      "not met: no Microsoft.AspNetCore.App 8 or a later 8.x; any architecture: the computer's "
      "is not known; install folders not scanned on a remote host");
}

TEST(CliCheck, RuntimesCountForTheirArchitectureAndWhenTheHostCanRunThem) {
  MachineSurvey machine;
  auto add = [&](const char* version, const char* architecture, survey::RuntimeState state) {
    machine.runtimes.push_back(Runtime("Microsoft.NETCore.App", version));
    machine.runtimes.back().architecture = architecture;
    machine.runtimes.back().state = state;
  };
  add("7.0.20", "x86", survey::RuntimeState::Installed);
  add("7.0.18", "x64", survey::RuntimeState::Installed);
  add("7.0.25", "x64", survey::RuntimeState::Incomplete);
  add("7.0.22", "arm64", survey::RuntimeState::RegisteredOnly);
  add("7.0.30", "x64", survey::RuntimeState::Unverified);
  machine.nativeArchitecture = "x64";
  const char* const others =
      "installed: 7.0.20 x86, 7.0.18 x64, 7.0.25 x64 incomplete, 7.0.22 arm64 registered_only, "
      "7.0.30 x64 "
      "unverified";
  struct Case {
    const char* version;
    std::string architecture;
    std::string native;
    bool remote;
    std::string detail;
  };
  const Case cases[] = {
      {"7.0", "", "x64", false, "met by Microsoft.NETCore.App 7.0.18 (x64)"},
      {"7.0", "x86", "x64", false, "met by Microsoft.NETCore.App 7.0.20 (x86)"},
      {"7.0", "any", "x64", false, "met by Microsoft.NETCore.App 7.0.20 (x86)"},
      {"7.0", "", "", false,
       "met by Microsoft.NETCore.App 7.0.20 (x86; any architecture: the computer's is not "
       "known)"},
      {"7.0.19", "", "x64", false,
       std::string("not met: no Microsoft.NETCore.App 7.0.19 or a later 7.x for x64; ") + others},
      {"7.0", "arm64", "x64", false,
       "not met: no Microsoft.NETCore.App 7.0 or a later 7.x for arm64; installed: 7.0.20 x86, "
       "7.0.18 x64, 7.0.25 x64 incomplete, 7.0.22 arm64 registered_only, 7.0.30 x64 "
       "unverified"},
      // A remote computer's record is all there is to go by.
      {"7.0.19", "", "x64", true, "met by Microsoft.NETCore.App 7.0.30 (x64, registry only)"},
  };
  for (const Case& c : cases) {
    machine.nativeArchitecture = c.native;
    const cli::CheckResult result =
        cli::Check(cli::ParseRequirements({"netcore", c.version}).front(), machine,
                   {c.architecture, c.remote});
    EXPECT_EQ(result.detail, c.detail) << c.version << " " << c.architecture;
    EXPECT_EQ(result.met, c.detail.starts_with("met")) << c.version << " " << c.architecture;
  }
}

TEST(CliCheck, ADecidingValueThatCouldNotBeReadLeavesTheAnswerUnknown) {
  struct Case {
    const char* requirement;
    survey::ReadFailure failure;
    bool unknown;
  };
  const Case cases[] = {
      {"4.8", {"v4\\Full", "Release", "n"}, true},
      {"4.8", {"v4\\Full", "", "n"}, true},
      {"4.0", {"v4\\Full", "Install", "n"}, true},
      {"4.8", {"NDP", "", "n"}, true},
      {"4.8", {"v4\\Full", "Version", "n"}, false},
      {"4.8", {"v4\\Client", "Install", "n"}, false},
      {"4.8", {"dotnet", "", "n"}, false},
      {"3.5sp1", {"v3.5", "SP", "n"}, true},
      {"3.5", {"v3.5", "Version", "n"}, false},
      {"3.0", {"v3.0", "InstallSuccess", "n"}, true},
      {"1.0", {"Policy\\v1.0", "Version", "n"}, true},
      {"2.0", {"v3.5", "", "n"}, false},
      {"netcore 8", {"dotnet", "InstallLocation", "n"}, true},
      {"netcore 8", {"NDP", "", "n"}, false},
  };
  for (const Case& c : cases) {
    MachineSurvey machine;
    machine.failures = {c.failure};
    const cli::CheckResult result =
        cli::Check(cli::ParseRequirements({c.requirement}).front(), machine, kLocal);
    EXPECT_FALSE(result.met);
    EXPECT_EQ(result.unread, c.unknown ? std::vector<std::string>{"n"} : std::vector<std::string>{})
        << c.requirement << " " << c.failure.scope << " " << c.failure.value;
  }
  // Met by what could be read, it is met.
  MachineSurvey machine = TypicalMachine();
  machine.failures = {{"v4\\Full", "Release", "32-bit view: v4\\Full: Release: wrong type"}};
  const cli::CheckResult met = cli::Check(cli::ParseRequirements({"4.7"}).front(), machine, kLocal);
  EXPECT_TRUE(met.met);
  EXPECT_TRUE(met.unread.empty());
}

// ---- formats -----------------------------------------------------------------------------

const cli::SupportContext kSupport{"built-in", {2026, 11, 10}, {2026, 12, 25}};
const cli::DocumentHead kHead{"verdalyn-cli 1.2", "2026-12-25T23:59:01Z", kSupport};

std::vector<cli::HostResult> TwoHosts() {
  cli::HostResult local;
  local.computer = "DESK-07";
  local.local = true;
  local.ok = true;
  local.machine.frameworks = {
      Framework("4.8.1", "v4\\Full", "4.8.09037", std::nullopt, 533320, EntryState::Installed,
                {"64-bit", "32-bit"}),
      Framework("2.0", "v2.0.50727", "2.0.50727.4927", 2, std::nullopt, EntryState::NotInstalled)};
  local.machine.runtimes = {Runtime("Microsoft.NETCore.App", "8.0.5")};
  local.machine.runtimes[0].fromRegistry = true;
  local.machine.nativeArchitecture = "x64";
  local.machine.windows = {"Windows 10 Pro", 19045, "Client"};
  local.generatedAt = "2026-12-25T23:59:02Z";
  cli::HostResult remote;
  remote.computer = "far";
  remote.generatedAt = "2026-12-25T23:59:31Z";
  remote.error = "network path not found";
  remote.errorCode = 53;
  return {local, remote};
}

TEST(CliFormats, JsonIsSchemaOneWithEveryFieldAlwaysPresent) {
  EXPECT_EQ(cli::FormatJson(TwoHosts(), kHead),
            R"({
  "schema": 1,
  "generator": "verdalyn-cli 1.2",
  "generated_at": "2026-12-25T23:59:01Z",
  "support_data": {"source": "built-in", "date": "2026-11-10", "as_of": "2026-12-25", "age_days": 0, "stale": false},
  "computers": [
    {
      "computer": "DESK-07",
      "generated_at": "2026-12-25T23:59:02Z",
      "support_data": {"source": "built-in", "date": "2026-11-10", "as_of": "2026-12-25", "age_days": 0, "stale": false},
      "local": true,
      "ok": true,
      "error": null,
      "error_code": null,
      "native_architecture": "x64",
      "windows": {"product": "Windows 10 Pro", "build": 19045},
      "notes": [],
      "frameworks": [
        {"product": "4.8.1", "version": "4.8.09037", "service_pack": null, "release": 533320, "state": "installed", "views": ["64-bit", "32-bit"], "key": "v4\\Full", "support": {"status": "unknown", "ends": null, "latest_patch": null, "security_fix_missing": null, "cves_missing": null}},
        {"product": "2.0", "version": "2.0.50727.4927", "service_pack": 2, "release": null, "state": "not_installed", "views": ["64-bit"], "key": "v2.0.50727", "support": {"status": "unknown", "ends": null, "latest_patch": null, "security_fix_missing": null, "cves_missing": null}}
      ],
      "runtimes": [
        {"kind": "runtime", "name": "Microsoft.NETCore.App", "version": "8.0.5", "state": "installed", "architecture": "x64", "sources": ["registry", "folder"], "location": "C:\\Program Files\\dotnet\\", "support": {"status": "unknown", "ends": null, "latest_patch": null, "security_fix_missing": null, "cves_missing": null}}
      ]
    },
    {
      "computer": "far",
      "generated_at": "2026-12-25T23:59:31Z",
      "support_data": {"source": "built-in", "date": "2026-11-10", "as_of": "2026-12-25", "age_days": 0, "stale": false},
      "local": false,
      "ok": false,
      "error": "network path not found",
      "error_code": 53,
      "native_architecture": null,
      "windows": null,
      "notes": [],
      "frameworks": [],
      "runtimes": []
    }
  ]
}
)");
  // A computer read whose Windows was not: the object is there, each member null.
  cli::HostResult unread = TwoHosts().front();
  unread.machine.windows = {};
  EXPECT_NE(
      cli::JsonHost(unread, kHead.support).find(R"("windows": {"product": null, "build": null},)"),
      std::string::npos);
}

TEST(CliFormats, HostileTextsStayWellFormed) {
  cli::HostResult host;
  host.computer = "q\"\\\n\x01";
  host.ok = true;
  // A lone continuation byte, a cut sequence, an overlong NUL, a surrogate: each one U+FFFD.
  host.machine.frameworks = {
      Framework("a\x80"
                "b\xE2\x82"
                "c\xC0\x80"
                "d\xED\xA0\x80",
                "k,\"x\"", "caf\xC3\xA9", 1, std::nullopt)};
  const std::string json = cli::FormatJson({host}, kHead);
  EXPECT_NE(json.find(R"("computer": "q\"\\\n\u0001")"), std::string::npos) << json;
  EXPECT_NE(json.find("\"product\": \"a\xEF\xBF\xBD"
                      "b\xEF\xBF\xBD\xEF\xBF\xBD"
                      "c\xEF\xBF\xBD"
                      "\xEF\xBF\xBD"
                      "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"version\": \"caf\xC3\xA9\""), std::string::npos);
  // The table for people keeps one line a row.
  const std::string text = cli::FormatTable({host}, kSupport);
  EXPECT_NE(text.find("Computer q\"\\??\n"), std::string::npos) << text;
  EXPECT_NE(text.find("a\xEF\xBF\xBD"
                      "b"),
            std::string::npos)
      << text;
  const std::string csv = cli::FormatCsv({host});
  EXPECT_NE(csv.find("\r\n\"q\"\"\\\n\x01\",framework,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",\"k,\"\"x\"\"\",,unknown,,,,\r\n"), std::string::npos) << csv;
}

TEST(CliFormats, EachFormatEscapesWhatItMust) {
  const std::pair<std::string, const char*> json[] = {
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01", R"("\u0001")"},
      {"\x1B[1m", R"("\u001b[1m")"},
      {"\x1F\x7F", "\"\\u001f\x7F\""},
      {"\b\f", R"("\u0008\u000c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"\"\\/", R"("\"\\/")"},
      {"\xC2\x9B", "\"\xC2\x9B\""},
  };
  for (const auto& [text, escaped] : json) {
    cli::HostResult host;
    host.computer = text;
    const std::string out = cli::FormatJson({host}, kHead);
    EXPECT_NE(out.find(std::string("\"computer\": ") + escaped + ",\n"), std::string::npos)
        << escaped << "\n"
        << out;
  }
  // A spreadsheet would run these as formulas; a line break alone calls for quotes.
  const std::pair<const char*, const char*> csv[] = {
      {"=1+1", "'=1+1"},
      {"+x", "'+x"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& [text, cell] : csv) {
    cli::HostResult host;
    host.computer = "pc";
    host.error = text;
    EXPECT_EQ(cli::FormatCsv({host}).substr(cli::FormatCsv({}).size()),
              std::string("pc,error,,,,,,,,,,,") + cell + ",,,,,\r\n")
        << text;
  }
  EXPECT_EQ(cli::TerminalText("a\x1B[2J\x07\x7F\xC2\x85\xC2\x9B\xC2\xA0\xC3\xA9\r\n\xFF"),
            "a?[2J????\xC2\xA0\xC3\xA9??\xEF\xBF\xBD");
}

TEST(CliFormats, CsvHasAHeaderAndOneRowPerEntryOrError) {
  EXPECT_EQ(
      cli::FormatCsv(TwoHosts()),
      "computer,kind,name,version,service_pack,release,state,views,architecture,sources,"
      "location,key,message,support_status,support_ends,latest_patch,security_fix_missing,"
      "cves_missing\r\n"
      "DESK-07,framework,4.8.1,4.8.09037,,533320,installed,64-bit;32-bit,,,,v4\\Full,,"
      "unknown,,,,\r\n"
      "DESK-07,framework,2.0,2.0.50727.4927,2,,not_installed,64-bit,,,,v2.0.50727,,unknown,,,,"
      "\r\n"
      "DESK-07,runtime,Microsoft.NETCore.App,8.0.5,,,installed,,x64,registry;folder,"
      "C:\\Program Files\\dotnet\\,,,unknown,,,,\r\n"
      "far,error,,,,,,,,,,,network path not found,,,,,\r\n");
}

TEST(CliFormats, TextAlignsColumnsByCharacters) {
  std::vector<cli::HostResult> hosts = TwoHosts();
  hosts[0].machine.frameworks[1].version = "\xC3\xA9t\xC3\xA9";  // 3 characters, 5 bytes
  EXPECT_EQ(cli::FormatTable(hosts, kSupport),
            "Computer DESK-07\n"
            ".NET Framework\n"
            "Product  Version    SP  Release  State          Views           Key         Support\n"
            "4.8.1    4.8.09037      533320   installed      64-bit, 32-bit  v4\\Full     unknown\n"
            "2.0      \xC3\xA9t\xC3\xA9        2            not installed  64-bit          "
            "v2.0.50727  unknown\n"
            "\n"
            ".NET runtimes and SDKs\n"
            "Name                   Version  State      Architecture  Found in          Location"
            "                  Support\n"
            "Microsoft.NETCore.App  8.0.5    installed  x64           registry, folder  "
            "C:\\Program Files\\dotnet\\  unknown\n"
            "\n"
            "Computer far: network path not found\n"
            "\n"
            "Support data as of 2026-11-10 (built-in), judged on 2026-12-25\n");
}

// The line's cap holds whatever a machine holds: a hundred runtimes, names and texts that are
// long or hostile. What is cut is cut between two items, or between two characters of a text.
TEST(CliFormats, ALineNeverPassesItsCapNorCutsACharacter) {
  const std::string hostile = "\x1B]0;owned\x07\r\nx\xC2\x9B\xFF";
  std::string longName;
  while (longName.size() < 5000)
    longName += "\xC3\xA9" + hostile;  // two-byte characters, so a cut by bytes would split one
  cli::HostResult many;
  many.computer = "BUILD-01";
  many.ok = true;
  many.generatedAt = "2026-12-25T23:59:01Z";
  for (int i = 0; i < 100; ++i) {
    many.machine.runtimes.push_back(Runtime("Microsoft.NETCore.App", "8.0." + std::to_string(i)));
    // Each its own architecture, as a registry key's name may be anything.
    many.machine.runtimes.back().architecture = "arch-" + std::to_string(i) + "-" + longName;
  }
  cli::HostResult named = many;
  named.computer = longName;
  cli::HostResult failed;
  failed.computer = longName;
  failed.error = longName + longName;
  failed.generatedAt = hostile;
  for (const cli::HostResult& host : {many, named, failed}) {
    const std::string line = cli::FormatLine(host, {1, 2, 3, 17, "2026-07-14"}, "");
    EXPECT_LE(line.size() + 1, cli::kLineMaxBytes);
    EXPECT_TRUE(text::IsValidUtf8(line));
    EXPECT_EQ(cli::TerminalText(line), line) << line;  // nothing a terminal would act on
    EXPECT_NE(line.find("; generated_at "), std::string::npos);
    EXPECT_EQ(host.ok, line.find("; support data of 2026-07-14 stale; ") != std::string::npos);
  }
  const std::string line = cli::FormatLine(many, {1, 2, 3, 17, "2026-07-14"}, "");
  // The runtimes that fit, each whole, then how many did not; the counts and the time always.
  const std::size_t more = line.find(" (+");
  ASSERT_NE(more, std::string::npos) << line;
  const std::string head = "BUILD-01: ok; framework none; netcore ";
  ASSERT_EQ(line.substr(0, head.size()), head);
  const std::vector<std::string> items = Split(line.substr(head.size(), more - head.size()), ", ");
  const std::size_t count = items.size();
  EXPECT_GT(count, 1u);
  for (std::size_t i = 0; i < count; ++i) {
    const RuntimeEntry& entry = many.machine.runtimes[i];
    const std::string architecture = cli::TerminalText(entry.architecture);
    ASSERT_EQ(items[i].substr(0, entry.version.size() + 1), entry.version + " ") << items[i];
    const std::string kept = items[i].substr(entry.version.size() + 1);
    ASSERT_TRUE(kept.ends_with("...")) << kept;
    EXPECT_TRUE(architecture.starts_with(kept.substr(0, kept.size() - 3))) << kept;
    EXPECT_GE(kept.size(), 61u);  // at most a character's last bytes given back
    EXPECT_LE(kept.size(), 64u);
  }
  EXPECT_EQ(line.substr(more),
            " (+" + std::to_string(100 - count) +
                " more); out_of_support 1, security_fix_missing 2, unknown 3, cves_missing 17; "
                "support data of 2026-07-14 stale; "
                "generated_at 2026-12-25T23:59:01Z");
  // A long name is cut between two characters and says so.
  const std::string name = cli::FormatLine(named, {}, "");
  const std::size_t cut = name.find("...: ok; framework none; netcore 8.0.0 ");
  ASSERT_NE(cut, std::string::npos) << name;
  EXPECT_LE(cut, 253u);
  EXPECT_EQ(name.substr(0, cut), cli::TerminalText(longName).substr(0, cut));
  const std::string error = cli::FormatLine(failed, {}, "");
  EXPECT_TRUE(error.ends_with("...; generated_at ?]0;owned???x?\xEF\xBF\xBD")) << error;
  // Every name length up to a DNS name's, in three-byte characters, on the fullest line: the
  // cap holds, and a name is shown whole or cut between two characters.
  const std::string euro = "\xE2\x82\xAC";
  cli::HostResult swept = many;
  swept.computer.clear();
  for (RuntimeEntry& entry : swept.machine.runtimes)
    entry.architecture.resize(40);  // still more runtimes than the line holds, at less cost
  for (std::size_t chars = 1; chars <= 250; ++chars) {
    swept.computer += euro;
    const std::string sweptLine = cli::FormatLine(swept, {1, 2, 3, 17, "2026-07-14"}, "");
    ASSERT_LE(sweptLine.size() + 1, cli::kLineMaxBytes) << chars;
    ASSERT_TRUE(text::IsValidUtf8(sweptLine)) << chars;
    std::string_view shown = std::string_view(sweptLine).substr(0, sweptLine.find(": ok; "));
    if (shown.ends_with("...") && shown.size() - 3 < swept.computer.size())
      shown.remove_suffix(3);
    else
      ASSERT_EQ(shown, swept.computer) << chars;
    ASSERT_TRUE(swept.computer.starts_with(shown) && shown.size() % euro.size() == 0) << chars;
  }
}

// ---- many computers ----------------------------------------------------------------------

TEST(CliHosts, ResultsKeepTheOrderNamedAndThePoolItsBound) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  const cli::HostWork work = [&](const std::string& computer) {
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Later names finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 - 3 * std::stoi(computer)));
    --running;
    if (computer == "4")
      throw std::runtime_error("the registry said no");
    cli::HostResult result;
    result.ok = true;
    return result;
  };
  const std::vector<std::string> names = Words({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
  const auto results = cli::SurveyHosts(names, work, 3, std::chrono::seconds(10));
  ASSERT_EQ(results.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(results[i].computer, names[i]);
    EXPECT_EQ(results[i].ok, names[i] != "4");
  }
  EXPECT_EQ(results[4].error, "the registry said no");
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2);
}

TEST(CliHosts, ATimedOutComputerKeepsItsPlaceUntilItsWorkerEnds) {
  using Clock = std::chrono::steady_clock;
  auto gate = std::make_shared<Gate>();
  auto live = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  auto firstOtherStart = std::make_shared<std::atomic<Clock::rep>>(0);
  const cli::HostWork work = [=](const std::string& computer) {
    const int now = ++*live;
    int seen = most->load();
    while (now > seen && !most->compare_exchange_weak(seen, now)) {
    }
    if (computer.starts_with("stuck")) {
      gate->Wait();
    } else {
      Clock::rep expected = 0;
      firstOtherStart->compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
    }
    --*live;
    cli::HostResult result;
    result.ok = true;
    return result;
  };
  std::atomic<Clock::rep> openedAt{0};
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    openedAt = Clock::now().time_since_epoch().count();
    gate->Open();
  });
  const auto results = cli::SurveyHosts(Words({"stuck1", "stuck2", "a", "b", "c"}), work, 2,
                                        std::chrono::milliseconds(100));
  opener.join();
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0].error, "timed out after 1 s");
  EXPECT_EQ(results[1].error, "timed out after 1 s");
  EXPECT_FALSE(results[0].ok);
  for (std::size_t i = 2; i < 5; ++i)
    EXPECT_TRUE(results[i].ok) << results[i].computer;
  // The two hung workers held both places until the gate let them end.
  EXPECT_LE(most->load(), 2);
  EXPECT_GE(firstOtherStart->load(), openedAt.load());
}

// The window is SurveyHosts' own, not only the pool's: while the first computer is stuck, twice
// --jobs names are started, and no more.
TEST(CliHosts, TwiceJobsComputersStartWhileTheFirstIsStuck) {
  constexpr int kJobs = 2;
  auto gate = std::make_shared<Gate>();
  std::atomic<int> started{0};
  const cli::HostWork work = [&started, gate](const std::string& computer) {
    ++started;
    if (computer == "0")
      gate->Wait();
    cli::HostResult result;
    result.ok = true;
    return result;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i)
    names.push_back(std::to_string(i));
  std::atomic<int> startedWhileStuck{0};
  std::thread opener([&] {
    // Until the pool has started what it may, then a while longer for any it may not.
    for (int i = 0; i < 500 && started.load() < 2 * kJobs; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    startedWhileStuck = started.load();
    gate->Open();
  });
  std::size_t handed = 0;
  cli::SurveyHosts(names, work, kJobs, std::chrono::seconds(20),
                   [&handed](cli::HostResult&&) { ++handed; });
  opener.join();
  EXPECT_EQ(startedWhileStuck.load(), 4);  // twice --jobs
  EXPECT_EQ(handed, names.size());
}

// A call that may never return (a name lookup) is given up on at its deadline, and the threads it
// leaves running are bounded: once they are all taken, a call gives up at its deadline without
// ever starting; once they end, their places are free again.
TEST(CliErrands, ACallIsGivenUpOnAtItsDeadlineAndTheThreadsLeftRunningAreBounded) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLimit = std::chrono::milliseconds(100);
  auto gate = std::make_shared<Gate>();
  auto started = std::make_shared<std::atomic<int>>(0);
  const auto hang = [gate, started] {
    ++*started;
    gate->Wait();
  };
  cli::Errands errands(2);
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point begun = Clock::now();
    EXPECT_FALSE(errands.RunBefore(hang, begun + kLimit)) << i;
    const Clock::duration took = Clock::now() - begun;
    EXPECT_GE(took, kLimit) << i;
    EXPECT_LT(took, 5 * kLimit) << i;
  }
  EXPECT_EQ(started->load(), 2);  // the third found both threads taken
  gate->Open();
  auto answer = std::make_shared<int>(0);
  for (int i = 0; i < 2; ++i) {
    *answer = 0;
    EXPECT_TRUE(
        errands.RunBefore([answer] { *answer = 42; }, Clock::now() + std::chrono::seconds(20)));
    EXPECT_EQ(*answer, 42);  // what it made is there once it says it ended
  }
  // What a call raises is its own: the caller only learns that it ended.
  EXPECT_TRUE(errands.RunBefore([] { throw std::runtime_error("lost"); },
                                Clock::now() + std::chrono::seconds(20)));
}

}  // namespace

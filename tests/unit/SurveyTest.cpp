// The survey over in-memory registry trees and folders: product names by Release, the states of
// each generation, the two views, .NET 5+ from the registry and the folders, and hostile data
// that must neither raise nor cut the survey short.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/Exception.h"
#include "platform/runtime/memory/MemoryFolders.h"
#include "survey/Survey.h"
#include "survey/Windows.h"
#include "tests/unit/TestSupport.h"

using namespace std::string_literals;

namespace {

using survey::EntryState;
using survey::FrameworkEntry;
using survey::RuntimeEntry;

const std::string kNdp64 = survey::kNdpKeyPath;
const std::string kNdp32 = "SOFTWARE\\Wow6432Node\\Microsoft\\NET Framework Setup\\NDP\\";
const std::string kDotnet32 = "SOFTWARE\\Wow6432Node\\dotnet\\Setup\\InstalledVersions\\";
const std::string kDotnetNative = "SOFTWARE\\dotnet\\Setup\\InstalledVersions\\";

// An entry as a test compares it: what a person reads in one line.
struct Seen {
  std::string product;
  std::string key;
  std::string version;
  std::optional<std::int32_t> servicePack;
  std::optional<std::uint32_t> release;
  EntryState state;
  std::vector<std::string> views;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  out << seen.product << " [" << seen.key << "] version \"" << seen.version << "\" sp "
      << (seen.servicePack ? std::to_string(*seen.servicePack) : "none") << " release "
      << (seen.release ? std::to_string(*seen.release) : "none") << " state "
      << static_cast<int>(seen.state) << " views";
  for (const auto& view : seen.views)
    out << ' ' << view;
  return out;
}

struct SeenRuntime {
  std::string kind;
  std::string name;
  std::string version;
  std::string architecture;
  std::string state;
  bool fromRegistry;
  bool fromFolder;
  std::string location;
  bool operator==(const SeenRuntime&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenRuntime& seen) {
  return out << seen.kind << ' ' << seen.name << ' ' << seen.version << ' ' << seen.architecture
             << ' ' << seen.state << (seen.fromRegistry ? " registry" : "")
             << (seen.fromFolder ? " folder" : "") << " at \"" << seen.location << '"';
}

class SurveyTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    Folders().Reset();
  }

  static memfolders::Folders& Folders() { return memfolders::Folders::Instance(); }
  static memreg::KeyBuilder Key64(const std::string& below) {
    return Registry().Key(kNdp64 + below);
  }
  static memreg::KeyBuilder Key32(const std::string& below) {
    return Registry().Key(kNdp32 + below);
  }

  survey::MachineSurvey Survey(survey::SurveyOptions options = {}) {
    survey::MachineSurvey machine;
    EXPECT_NO_THROW(machine = survey::SurveyMachine(options));
    return machine;
  }

  // As on 32-bit Windows: the caller's own view, labelled "native".
  static survey::SurveyOptions OneView() {
    survey::SurveyOptions options;
    options.bothViews = false;
    return options;
  }

  static std::vector<Seen> Frameworks(const survey::MachineSurvey& machine) {
    std::vector<Seen> seen;
    for (const FrameworkEntry& e : machine.frameworks)
      seen.push_back({e.product, e.key, e.version, e.servicePack, e.release, e.state, e.views});
    return seen;
  }

  static std::vector<SeenRuntime> Runtimes(const survey::MachineSurvey& machine) {
    std::vector<SeenRuntime> seen;
    for (const RuntimeEntry& e : machine.runtimes) {
      seen.push_back({survey::RuntimeKindToken(e.kind), e.name, e.version, e.architecture,
                      survey::RuntimeStateToken(e.state), e.fromRegistry, e.fromFolder,
                      e.location});
    }
    return seen;
  }

  // A version folder with what the .NET host loads from it.
  static void InstallRuntime(const std::string& dotnet, const std::string& name,
                             const std::string& version) {
    Folders().AddFile(dotnet + "\\shared\\" + name + "\\" + version + "\\" + name + ".deps.json");
  }
  static void InstallSdk(const std::string& dotnet, const std::string& version) {
    Folders().AddFile(dotnet + "\\sdk\\" + version + "\\dotnet.dll");
  }

  // This computer as 64-bit Windows on x64 has it.
  static survey::SurveyOptions Local64() {
    survey::SurveyOptions options;
    options.nativeArchitecture = "x64";
    options.programFiles = "C:\\Program Files";
    options.programFilesX86 = "C:\\Program Files (x86)";
    return options;
  }
};

const std::vector<std::string> kBoth = {survey::kView64, survey::kView32};
const std::vector<std::string> k64 = {survey::kView64};
const std::vector<std::string> k32 = {survey::kView32};

TEST(ReleaseTest, ProductsOnAndBetweenTheMinimums) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, ""},
      {378388, ""},
      {378389, "4.5"},
      {378390, "4.5"},
      {378674, "4.5"},
      {378675, "4.5.1"},
      {379893, "4.5.2"},
      {393295, "4.6"},
      {394253, "4.6"},
      {394254, "4.6.1"},
      {394802, "4.6.2"},
      {460798, "4.7"},
      {461308, "4.7.1"},
      {461807, "4.7.1"},
      {461808, "4.7.2"},
      {528039, "4.7.2"},
      {528040, "4.8"},
      {528049, "4.8"},
      {533319, "4.8"},
      {533320, "4.8.1"},
      {533325, "4.8.1"},  // 4.8.1 outside Windows 11
      {533326, "4.8.1"},
      {533509, "4.8.1"},  // Windows 11 2025 Update: the highest documented
      {533510, "4.8.1 or later"},
      {0xFFFFFFFFu, "4.8.1 or later"},
  };
  for (const auto& [release, product] : cases)
    EXPECT_EQ(survey::FrameworkProductForRelease(release), product) << release;
}

TEST(ReleaseTest, EachReleaseProductsMinimumNamesItAndNothingElseHasOne) {
  ASSERT_EQ(survey::ReleaseProducts().size(), 11u);
  EXPECT_STREQ(survey::ReleaseProducts().front(), "4.5");
  EXPECT_STREQ(survey::ReleaseProducts().back(), "4.8.1");
  for (const char* product : survey::ReleaseProducts()) {
    const std::optional<std::uint32_t> minimum = survey::MinimumReleaseOf(product);
    ASSERT_TRUE(minimum) << product;
    EXPECT_EQ(survey::FrameworkProductForRelease(*minimum), product);
    EXPECT_NE(survey::FrameworkProductForRelease(*minimum - 1), product);
  }
  for (const char* other : {"4.0", "4.8.1 or later", "3.5", "", "4.5 "})
    EXPECT_FALSE(survey::MinimumReleaseOf(other)) << other;
  // The generations: newest first, only v4\Full by Release, service packs up to 3.5.
  std::vector<std::string> withServicePacks;
  for (const survey::FrameworkGeneration& generation : survey::FrameworkGenerations()) {
    EXPECT_EQ(generation.byRelease, std::string(generation.key) == "v4\\Full") << generation.key;
    if (generation.hasServicePacks)
      withServicePacks.push_back(generation.product);
  }
  EXPECT_STREQ(survey::FrameworkGenerations().front().product, "4.0 Full");
  EXPECT_EQ(withServicePacks, (std::vector<std::string>{"3.5", "3.0", "2.0", "1.1", "1.0"}));
}

TEST(ArchitectureTest, MachineValuesAndTheirNames) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x014c, "x86"}, {0x8664, "x64"}, {0xAA64, "arm64"}, {0x01c4, "arm"},
      {0x0000, ""},    {0x0200, ""},    {0xFFFF, ""},
  };
  for (const auto& [machine, name] : cases)
    EXPECT_STREQ(survey::ArchitectureOfMachine(machine), name) << machine;
}

TEST(VersionTest, WhatParsesAndWhatCountsAsAFolderOrValueVersion) {
  struct Case {
    const char* text;
    std::vector<std::uint32_t> numbers;
    const char* prerelease;
  };
  const Case good[] = {
      {"8", {8}, ""},
      {"8.0.5", {8, 0, 5}, ""},
      {"1.2.3.4", {1, 2, 3, 4}, ""},
      {"999999999.0", {999999999, 0}, ""},
      {"9.0.0-preview.1.23110.8", {9, 0, 0}, "preview.1.23110.8"},
      {"8.0.0+abc", {8, 0, 0}, ""},
      {"8.0.0-rc-1+build.7-x", {8, 0, 0}, "rc-1"},
      {"08.00.1", {8, 0, 1}, ""},
  };
  for (const Case& c : good) {
    const std::optional<survey::Version> version = survey::Version::Parse(c.text);
    ASSERT_TRUE(version) << c.text;
    EXPECT_EQ(version->Numbers(), c.numbers) << c.text;
    EXPECT_EQ(version->Major(), c.numbers.front()) << c.text;
    EXPECT_EQ(version->Prerelease(), c.prerelease) << c.text;
    EXPECT_EQ(version->IsPrerelease(), *c.prerelease != '\0') << c.text;
    EXPECT_EQ(version->Text(), c.text);
  }
  for (const char* bad :
       {"",       "latest",    "8.0.",       ".8.0",          "8..0",         "8.0.5-",
        "8.0.5+", "8.0.5 ",    "1.2.3.4.5",  "8.0.5-b\xe9ta", "1234567890.0", "8.0.5/x",
        "v8.0.5", "8.0.0+a+b", "8.0.0-rc_1", "-1.0",          "+1.0",         "1.+0",
        "1.-0",   " 1.0",      "1. 0",       "4294967296.0",  "0000000001.0"}) {
    EXPECT_FALSE(survey::Version::Parse(bad)) << bad;
  }
  EXPECT_TRUE(survey::Version::Parse("1.0-" + std::string(60, 'a')));
  EXPECT_FALSE(survey::Version::Parse("1.0-" + std::string(61, 'a')));  // 65 characters

  // A folder or value name is a version of 2 to 4 numbers.
  for (const char* name : {"8.0.5", "1.2", "1.2.3.4", "9.0.0-rc.1", "8.0.0+abc"})
    EXPECT_TRUE(survey::IsVersionText(name)) << name;
  for (const char* name : {"8", "8-rc.1", "1.2.3.4.5", "NuGetFallback", "8.0.0+a+b"})
    EXPECT_FALSE(survey::IsVersionText(name)) << name;
}

TEST(VersionTest, SemanticVersioningPrecedence) {
  // Each lower than every one after it.
  const char* ascending[] = {
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
      "6.0.30",       "8.0.5",         "8.0.10",           "9.0.0-rc.2",
      "9.0.0-rc.10",  "9.0.0",         "9.0.0.1",          "10.0.100-rc.1a",
      "10.0.100",
  };
  auto parse = [](const char* text) { return *survey::Version::Parse(text); };
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
      EXPECT_LT(survey::Compare(parse(ascending[i]), parse(ascending[j])), 0)
          << ascending[i] << " < " << ascending[j];
      EXPECT_GT(survey::Compare(parse(ascending[j]), parse(ascending[i])), 0)
          << ascending[j] << " > " << ascending[i];
    }
  }
  const std::pair<const char*, const char*> equal[] = {
      {"8.0", "8.0.0"},
      {"8", "8.0.0.0"},
      {"8.0.0+build", "8.0.0"},
      {"8.0.0-rc.1+a", "8.0.0-rc.1+b"},
      {"8.0.0-rc.01", "8.0.0-rc.1"},  // numeric identifiers by value
      {"08.0", "8.0"},
  };
  for (const auto& [a, b] : equal)
    EXPECT_EQ(survey::Compare(parse(a), parse(b)), 0) << a << " == " << b;
  // Numeric identifiers longer than any integer still order by value.
  EXPECT_LT(
      survey::Compare(parse("1.0.0-99999999999999999999"), parse("1.0.0-100000000000000000000")),
      0);
}

TEST_F(SurveyTest, ReleaseNamesTheProductAndIsShownBesideIt) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {378389, "4.5"},     {461809, "4.7.2"}, {533320, "4.8.1"}, {600000, "4.8.1 or later"},
      {30319, "4.0 Full"},  // below 4.5's minimum: the 4.0 key itself
  };
  for (const auto& [release, product] : cases) {
    Registry().Reset();
    Key64("v4\\Full").String("Version", "4.x").Dword("Install", 1).Dword("Release", release);
    const auto frameworks = Frameworks(Survey(OneView()));
    ASSERT_EQ(frameworks.size(), 1u);
    EXPECT_EQ(frameworks[0], (Seen{product,
                                   "v4\\Full",
                                   "4.x",
                                   std::nullopt,
                                   release,
                                   EntryState::Installed,
                                   {survey::kViewNative}}));
  }
}

// Each generation alone in the native view, and the entry it makes.
struct GenerationCase {
  const char* label;
  std::function<void()> build;
  std::vector<Seen> expected;
};

TEST_F(SurveyTest, EachGenerationItsStateFromItsOwnValues) {
  const std::vector<std::string> native = {survey::kViewNative};
  const GenerationCase cases[] = {
      {"1.1 installed",
       [] { Key64("v1.1.4322").String("Version", "1.1.4322").Dword("SP", 1).Dword("Install", 1); },
       {{"1.1", "v1.1.4322", "1.1.4322", 1, std::nullopt, EntryState::Installed, native}}},
      {"2.0 left behind without Install",
       [] { Key64("v2.0.50727").String("Version", "2.0.50727.4927").Dword("SP", 2); },
       {{"2.0", "v2.0.50727", "2.0.50727.4927", 2, std::nullopt, EntryState::NotInstalled,
         native}}},
      {"3.5 with Install 0",
       [] { Key64("v3.5").String("Version", "3.5.30729.4926").Dword("Install", 0); },
       {{"3.5", "v3.5", "3.5.30729.4926", std::nullopt, std::nullopt, EntryState::NotInstalled,
         native}}},
      {"3.0 by Setup\\InstallSuccess",
       [] {
         Key64("v3.0").String("Version", "3.0.30729").Dword("SP", 2).Dword("Install", 0);
         Key64("v3.0\\Setup").Dword("InstallSuccess", 1);
       },
       {{"3.0", "v3.0", "3.0.30729", 2, std::nullopt, EntryState::Installed, native}}},
      {"3.0 whose Install alone says 1",
       [] { Key64("v3.0").String("Version", "3.0.30729").Dword("Install", 1); },
       {{"3.0", "v3.0", "3.0.30729", std::nullopt, std::nullopt, EntryState::NotInstalled,
         native}}},
      {"4.0 Client and Full, Full first",
       [] {
         Key64("v4\\Client").String("Version", "4.0.30319").Dword("Install", 1);
         Key64("v4\\Full").String("Version", "4.0.30319").Dword("Install", 1);
       },
       {{"4.0 Full", "v4\\Full", "4.0.30319", std::nullopt, std::nullopt, EntryState::Installed,
         native},
        {"4.0 Client", "v4\\Client", "4.0.30319", std::nullopt, std::nullopt, EntryState::Installed,
         native}}},
      {"v4 marked deprecated marks both profiles",
       [] {
         Key64("v4").String("", "deprecated");
         Key64("v4\\Client").String("Version", "4.0.30319").Dword("Install", 1);
         Key64("v4\\Full").Dword("Install", 1).Dword("Release", 528040);
       },
       {{"4.8", "v4\\Full", "", std::nullopt, 528040, EntryState::Deprecated, native},
        {"4.0 Client", "v4\\Client", "4.0.30319", std::nullopt, std::nullopt,
         EntryState::Deprecated, native}}},
      {"the 4.0 beta key, deprecated",
       [] { Key64("v4.0").String("", "deprecated"); },
       {{"4.0", "v4.0", "", std::nullopt, std::nullopt, EntryState::Deprecated, native}}},
      {"the 4.0 beta key, not deprecated, is not listed",
       [] { Key64("v4.0").String("", "Deprecated").Dword("Install", 1); },
       {}},
      {"deprecated is exact, as in the window",
       [] { Key64("v3.5").String("", "deprecated ").Dword("Install", 1); },
       {{"3.5", "v3.5", "", std::nullopt, std::nullopt, EntryState::Installed, native}}},
      {"1.0 by its policy value, service pack from Active Setup",
       [] {
         Registry()
             .Key("SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0")
             .String("3705", "3321-3705");
         Registry()
             .Key(
                 "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
                 "{78705F0D-E8DB-4B2D-8193-982BDDA15ECD}")
             .String("Version", "1,0,3705,3");
       },
       {{"1.0", "Policy\\v1.0", "1.0.3705.3", 3, std::nullopt, EntryState::Installed, native}}},
      {"1.0 on a Tablet PC edition",
       [] {
         Registry().Key("SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0").String("3705", "x");
         Registry()
             .Key(
                 "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
                 "{FDC11A6F-17D1-48f9-9EA3-9051954BAA24}")
             .String("Version", "1,0,3705,2");
       },
       {{"1.0", "Policy\\v1.0", "1.0.3705.2", 2, std::nullopt, EntryState::Installed, native}}},
      {"1.0 by a sub-key of its policy key, the other form Microsoft documented",
       [] {
         Registry().Key("SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0\\3705");
         Registry()
             .Key(
                 "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
                 "{78705f0d-e8db-4b2d-8193-982bdda15ecd}")
             .String("Version", "1,0,3705,0");
       },
       {{"1.0", "Policy\\v1.0", "1.0.3705.0", 0, std::nullopt, EntryState::Installed, native}}},
      {"1.0's policy key without its value",
       [] { Registry().Key("SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0").String("1", "x"); },
       {{"1.0", "Policy\\v1.0", "", std::nullopt, std::nullopt, EntryState::NotInstalled, native}}},
      {"names the window would list but no generation has",
       [] {
         Key64("v9.9").String("Version", "9.9").Dword("Install", 1);
         Key64("CDF").Dword("Install", 1);
         Key64("v2.0").Dword("Install", 1);
       },
       {}},
  };
  for (const GenerationCase& c : cases) {
    SCOPED_TRACE(c.label);
    Registry().Reset();
    c.build();
    const survey::MachineSurvey machine = Survey(OneView());
    EXPECT_EQ(Frameworks(machine), c.expected);
    EXPECT_TRUE(machine.notes.empty()) << machine.notes.front();
  }
}

TEST_F(SurveyTest, Framework10sServicePackIsItsComponentsLastFieldWhenThatIsNineDigitsAtMost) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"1,0,3705,3", 3},
      {"1,0,3705,000000003", 3},
      {"1,0,3705,999999999", 999999999},
      {"1,0,3705,0000000003", std::nullopt},  // ten digits, whatever their value
      {"1,0,3705,+3", std::nullopt},
      {"1,0,3705,-3", std::nullopt},
      {"1,0,3705, 3", std::nullopt},
      {"1,0,3705,3a", std::nullopt},
      {"1,0,3705,", std::nullopt},
      {"3", std::nullopt},
  };
  for (const auto& [component, servicePack] : cases) {
    Registry().Reset();
    Registry().Key("SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0").String("3705", "x");
    Registry()
        .Key(
            "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
            "{78705f0d-e8db-4b2d-8193-982bdda15ecd}")
        .String("Version", component);
    const survey::MachineSurvey machine = Survey(OneView());
    ASSERT_EQ(machine.frameworks.size(), 1u) << component;
    EXPECT_EQ(machine.frameworks[0].servicePack, servicePack) << component;
  }
}

TEST_F(SurveyTest, BothViewsNewestFirstAnEntryAlikeInBothOnce) {
  for (const auto& key : {Key64("v4\\Full"), Key32("v4\\Full")})
    key.String("Version", "4.8.09037").Dword("Install", 1).Dword("Release", 533320);
  Key64("v3.5").String("Version", "3.5.30729.4926").Dword("SP", 1).Dword("Install", 1);
  Key32("v3.5").String("Version", "3.5.30729.4926").Dword("SP", 1);  // a leftover in one view
  Key32("v1.1.4322").String("Version", "1.1.4322").Dword("SP", 1).Dword("Install", 1);

  EXPECT_EQ(
      Frameworks(Survey()),
      (std::vector<Seen>{
          {"4.8.1", "v4\\Full", "4.8.09037", std::nullopt, 533320, EntryState::Installed, kBoth},
          {"3.5", "v3.5", "3.5.30729.4926", 1, std::nullopt, EntryState::Installed, k64},
          {"3.5", "v3.5", "3.5.30729.4926", 1, std::nullopt, EntryState::NotInstalled, k32},
          {"1.1", "v1.1.4322", "1.1.4322", 1, std::nullopt, EntryState::Installed, k32},
      }));
  // One view only: the caller's own, which is not the 32-bit one.
  EXPECT_EQ(Frameworks(Survey(OneView())).size(), 2u);
}

TEST_F(SurveyTest, TheWindowsScanReadsTheViewItIsGiven) {
  Key64("v2.0.50727").String("Version", "2.0.64");
  Key32("v2.0.50727").String("Version", "2.0.32").Dword("SP", 2);
  survey::RowList rows;
  EXPECT_EQ(survey::ScanFrameworkRows(rows, regapi::LocalMachine(), regapi::kKeyWow64_32Key),
            survey::ScanOutcome::Scanned);
  ASSERT_EQ(rows.Count(), 1);
  EXPECT_EQ(rows.Version(0), "v2.0.32");
  EXPECT_EQ(rows.ServicePack(0), "SP-2");
}

TEST_F(SurveyTest, RuntimesFromTheRegistryAndTheFoldersWithWhatTheHostNeeds) {
  // Setup's keys name 8.0.5 and an SDK for x64, and a runtime whose folder was removed since.
  const memreg::KeyBuilder x64 = Registry().Key(kDotnet32 + "x64");
  x64.String("InstallLocation", "C:\\Program Files\\dotnet\\");
  x64.Key("sharedfx\\Microsoft.NETCore.App").Dword("8.0.5", 1).Dword("7.0.1", 1);
  x64.Key("sharedfx\\Microsoft.Unknown.App").Dword("8.0.5", 1);
  x64.Key("sdk").Dword("8.0.300", 1).Dword("not-a-version", 1);
  // The folders hold more: ASP.NET Core (no central record before 2024), an older runtime left
  // without its deps.json, an SDK folder without dotnet.dll, and names that are not versions;
  // the x86 install lives in the default folder only.
  const std::string pf = "C:\\Program Files\\dotnet";
  const std::string pf86 = "C:\\Program Files (x86)\\dotnet";
  InstallRuntime(pf, "Microsoft.NETCore.App", "8.0.5");
  Folders().Add(pf + "\\shared\\Microsoft.NETCore.App\\6.0.30");
  Folders().AddFile(pf +
                    "\\shared\\Microsoft.NETCore.App\\6.0.30\\Microsoft.AspNetCore.App.deps.json");
  InstallRuntime(pf, "Microsoft.AspNetCore.App", "8.0.5");
  Folders().Add(pf + "\\shared\\Microsoft.AspNetCore.App\\latest");
  InstallRuntime(pf, "Microsoft.Unknown.App", "1.0.0");
  InstallSdk(pf, "8.0.300");
  Folders().Add(pf + "\\sdk\\8.0.400");
  Folders().Add(pf + "\\sdk\\NuGetFallback");
  Folders().AddFile(pf + "\\sdk\\9.0.100");  // a file, not a folder
  InstallRuntime(pf86, "Microsoft.WindowsDesktop.App", "8.0.5");

  const std::string at = pf + "\\";
  const survey::MachineSurvey machine = Survey(Local64());
  EXPECT_EQ(
      Runtimes(machine),
      (std::vector<SeenRuntime>{
          {"runtime", "Microsoft.AspNetCore.App", "8.0.5", "x64", "installed", false, true, at},
          {"runtime", "Microsoft.NETCore.App", "8.0.5", "x64", "installed", true, true, at},
          {"runtime", "Microsoft.NETCore.App", "7.0.1", "x64", "registered_only", true, false, at},
          {"runtime", "Microsoft.NETCore.App", "6.0.30", "x64", "incomplete", false, true, at},
          {"runtime", "Microsoft.WindowsDesktop.App", "8.0.5", "x86", "installed", false, true,
           pf86},
          {"sdk", "sdk", "8.0.400", "x64", "incomplete", false, true, at},
          {"sdk", "sdk", "8.0.300", "x64", "installed", true, true, at},
      }));
  EXPECT_TRUE(machine.notes.empty());
  EXPECT_TRUE(machine.failures.empty());
  EXPECT_EQ(machine.nativeArchitecture, "x64");

  // A remote host: the registry only, every record unverified, its architecture its own.
  Registry()
      .Key("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
      .String("PROCESSOR_ARCHITECTURE", "ARM64");
  Folders().Reset();
  survey::SurveyOptions remote = Local64();
  remote.nativeArchitecture.clear();
  remote.scanFolders = false;
  const survey::MachineSurvey far = Survey(remote);
  EXPECT_EQ(Runtimes(far),
            (std::vector<SeenRuntime>{
                {"runtime", "Microsoft.NETCore.App", "8.0.5", "x64", "unverified", true, false, at},
                {"runtime", "Microsoft.NETCore.App", "7.0.1", "x64", "unverified", true, false, at},
                {"sdk", "sdk", "8.0.300", "x64", "unverified", true, false, at},
            }));
  EXPECT_EQ(far.nativeArchitecture, "arm64");
  EXPECT_EQ(far.notes, std::vector<std::string>{survey::kFoldersNotScannedNote});
  EXPECT_EQ(Folders().ListCount(), 0);
  for (const char* word : {"AMD64", "x86", "IA64", ""}) {
    Registry()
        .Key("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
        .String("PROCESSOR_ARCHITECTURE", word);
    EXPECT_EQ(Survey(remote).nativeArchitecture, std::string(word) == "AMD64" ? "x64"
                                                 : std::string(word) == "x86" ? "x86"
                                                                              : "")
        << word;
  }
}

TEST_F(SurveyTest, EachArchitectureInItsPlaceAndOneFolderReadOnce) {
  // arm64 Windows: native installs in Program Files\dotnet, emulated x64 ones in its x64\, and
  // x86 ones in Program Files (x86)\dotnet.
  const std::string pf = "C:\\Program Files\\dotnet";
  InstallRuntime(pf, "Microsoft.NETCore.App", "8.0.5");
  InstallRuntime(pf + "\\x64", "Microsoft.NETCore.App", "8.0.5");
  InstallRuntime("C:\\Program Files (x86)\\dotnet", "Microsoft.NETCore.App", "8.0.5");
  survey::SurveyOptions options = Local64();
  options.nativeArchitecture = "arm64";
  std::vector<std::string> architectures;
  for (const RuntimeEntry& entry : Survey(options).runtimes)
    architectures.push_back(entry.architecture);
  EXPECT_EQ(architectures, (std::vector<std::string>{"arm64", "x64", "x86"}));

  // Two architecture keys name the default folder, in other spellings: it is read once, for the
  // first, and is not read again as the default place.
  Folders().Reset();
  InstallSdk(pf, "9.0.100");
  Registry().Key(kDotnet32 + "arm64").String("InstallLocation", "c:/program files/DOTNET/");
  Registry().Key(kDotnet32 + "x64").String("InstallLocation", "C:\\Program Files\\dotnet");
  options.programFilesX86.clear();
  const survey::MachineSurvey machine = Survey(options);
  EXPECT_EQ(Runtimes(machine),
            (std::vector<SeenRuntime>{{"sdk", "sdk", "9.0.100", "arm64", "installed", false, true,
                                       "c:/program files/DOTNET/"}}));
  EXPECT_EQ(Folders().ListCount(), 4 + 4);  // shared\<3 names> and sdk, of dotnet and dotnet\x64

  // One version of one architecture in two folders: the one the host can load from counts.
  Folders().Reset();
  Registry().Reset();
  Registry().Key(kDotnet32 + "x64").String("InstallLocation", "D:\\dn");
  Folders().Add("D:\\dn\\sdk\\9.0.100");
  InstallSdk(pf, "9.0.100");
  Folders().Add("C:\\Program Files\\dotnet\\sdk\\9.0.200");
  InstallSdk("D:\\dn", "9.0.200");
  EXPECT_EQ(Runtimes(Survey(Local64())),
            (std::vector<SeenRuntime>{
                {"sdk", "sdk", "9.0.200", "x64", "installed", false, true, "D:\\dn"},
                {"sdk", "sdk", "9.0.100", "x64", "installed", false, true, pf},
            }));
}

TEST_F(SurveyTest, OlderAspNetCoreRecordsJoinTheCentralOnes) {
  const std::string shared = "SOFTWARE\\Microsoft\\ASP.NET Core\\Shared Framework\\";
  const std::string shared32 = "SOFTWARE\\Wow6432Node\\Microsoft\\ASP.NET Core\\Shared Framework\\";
  // The 64-bit view's records are the native architecture's; without an InstallLocation they
  // are where that architecture's shared host is.
  Registry().Key(shared + "v2.1\\2.1.30");
  Registry().Key(shared + "v8.0\\8.0.5").String("Version", "8.0.5");
  Registry().Key(shared + "v8.0\\not-a-version");
  Registry().Key(shared32 + "v3.1\\3.1.32").String("InstallLocation", "D:\\x86\\dotnet\\");
  // Without one in the 32-bit view: x86 has no shared host here, and the x64 one is not its.
  Registry().Key(shared32 + "v6.0\\6.0.1");
  Registry().Key(kDotnet32 + "x64\\sharedhost").String("Path", "C:\\Program Files\\dotnet\\");
  Registry().Key(kDotnet32 + "x64\\sharedfx\\Microsoft.AspNetCore.App").Dword("8.0.5", 1);
  InstallRuntime("C:\\Program Files\\dotnet", "Microsoft.AspNetCore.App", "8.0.5");

  const std::string host = "C:\\Program Files\\dotnet\\";
  const survey::MachineSurvey machine = Survey(Local64());
  EXPECT_EQ(Runtimes(machine), (std::vector<SeenRuntime>{
                                   {"runtime", "Microsoft.AspNetCore.App", "8.0.5", "x64",
                                    "installed", true, true, "C:\\Program Files\\dotnet"},
                                   {"runtime", "Microsoft.AspNetCore.App", "6.0.1", "x86",
                                    "registered_only", true, false, ""},
                                   {"runtime", "Microsoft.AspNetCore.App", "3.1.32", "x86",
                                    "registered_only", true, false, "D:\\x86\\dotnet\\"},
                                   {"runtime", "Microsoft.AspNetCore.App", "2.1.30", "x64",
                                    "registered_only", true, false, host},
                               }));
  EXPECT_TRUE(machine.notes.empty());

  // Remotely too, in the remote computer's architecture.
  Registry()
      .Key("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
      .String("PROCESSOR_ARCHITECTURE", "AMD64");
  survey::SurveyOptions remote;
  remote.scanFolders = false;
  EXPECT_EQ(Survey(remote).runtimes.size(), 4u);
}

TEST_F(SurveyTest, TextsAreUtf8FromTheWideCallsAndARelativeLocationIsNotScanned) {
  // A location and an architecture key outside any ANSI code page.
  Registry()
      .Key(kDotnet32)
      .WideKey("x64-\xE2\x82\xAC")
      .WideString("InstallLocation", "D:\\d\xC3\xB6tnet");
  InstallSdk("D:\\d\xC3\xB6tnet", "9.0.100");
  // A lone surrogate in a location is shown as U+FFFD.
  Registry()
      .Key(kDotnet32 + "x86")
      .WideValue("InstallLocation", regapi::kRegSz, "E\0:\0\\\0\x00\xD8"s);
  Registry().Key(kDotnet32 + "x86\\sdk").Dword("8.0.100", 1);
  // "." and "C:dotnet" (C:'s current folder) depend on a current folder: never scanned, and a
  // note says why.
  Registry().Key(kDotnet32 + "arm64").String("InstallLocation", ".");
  Registry().Key(kDotnet32 + "arm64\\sdk").Dword("8.0.200", 1);
  InstallSdk(".", "8.0.200");
  Registry().Key(kDotnet32 + "arm").String("InstallLocation", "C:dotnet");
  Registry().Key(kDotnet32 + "arm\\sdk").Dword("8.0.300", 1);
  InstallSdk("C:dotnet", "8.0.300");

  survey::SurveyOptions options;
  options.bothViews = true;
  const survey::MachineSurvey machine = Survey(options);
  EXPECT_EQ(
      Runtimes(machine),
      (std::vector<SeenRuntime>{
          {"sdk", "sdk", "9.0.100", "x64-\xE2\x82\xAC", "installed", false, true,
           "D:\\d\xC3\xB6tnet"},
          {"sdk", "sdk", "8.0.300", "arm", "registered_only", true, false, "C:dotnet"},
          {"sdk", "sdk", "8.0.200", "arm64", "registered_only", true, false, "."},
          {"sdk", "sdk", "8.0.100", "x86", "registered_only", true, false, "E:\\\xEF\xBF\xBD"},
      }));
  EXPECT_EQ(machine.notes,
            (std::vector<std::string>{
                "32-bit view: SOFTWARE\\dotnet\\Setup\\InstalledVersions\\arm: InstallLocation "
                "\"C:dotnet\" is not an absolute path; not scanned",
                "32-bit view: SOFTWARE\\dotnet\\Setup\\InstalledVersions\\arm64: InstallLocation "
                "\".\" is not an absolute path; not scanned"}));
}

TEST_F(SurveyTest, AValueNameLongerThanAnyVersionLosesNoVersionAfterIt) {
  // The key's information sizes the buffer: a 20,005-character name, sorted first, and the
  // versions after it are all listed.
  Registry()
      .Key(kDotnetNative + "x64\\sdk")
      .Dword("0" + std::string(20004, 'a'), 1)
      .Dword("8.0.100", 1)
      .Dword("9.0.100", 1);
  const survey::MachineSurvey machine = Survey(OneView());
  ASSERT_EQ(machine.runtimes.size(), 2u);
  EXPECT_EQ(machine.runtimes[0].version, "9.0.100");
  EXPECT_EQ(machine.runtimes[1].version, "8.0.100");
  EXPECT_TRUE(machine.notes.empty());
}

TEST_F(SurveyTest, HostileDataLeavesNotesAndFailuresNotHoles) {
  using namespace std::string_literals;
  Key64("v4\\Full").Value("Version", regapi::kRegDword, "\1\0\0\0"s).Dword("Install", 1);
  Key64("v4\\Full").Value("Release", regapi::kRegBinary, "\xff\xff\xff\xff\xff"s);
  Key64("v4\\Client").Value("Install", regapi::kRegQword, "\1\0\0\0\0\0\0\0"s);
  Key64("v3.5").Dword("Install", 1).DenyOpen();
  Key64("v3.0").Value("", regapi::kRegDword, "\1\0\0\0"s).String("SP", "1");
  Key64("v2.0.50727").String("Version", std::string(70000, 'x')).Dword("Install", 1);
  Key64("v1.1.4322").Dword("Install", 1);
  // Many odd names where versions are expected, and an architecture named in odd bytes.
  const memreg::KeyBuilder sdk = Registry().Key(kDotnetNative + "\xff\x01 arch\\sdk");
  for (int i = 0; i < 3000; ++i)
    sdk.Dword("\x80\x7f" + std::to_string(i), 1);
  sdk.Dword("8.0.100", 1);
  Registry().Key(kDotnetNative + "x64").Dword("InstallLocation", 7);
  Registry().Key(kDotnetNative + "arm64").DenyOpen();
  Registry().Key(kDotnetNative + "x86\\sdk").DenyOpen();
  InstallSdk("C:\\PF\\dotnet", "8.0.100");
  Folders().DenyList("C:\\PF\\dotnet\\shared\\Microsoft.NETCore.App");

  survey::SurveyOptions options;
  options.bothViews = false;
  options.nativeArchitecture = "x64";
  options.programFiles = "C:\\PF";
  const survey::MachineSurvey machine = Survey(options);

  const std::vector<std::string> native = {survey::kViewNative};
  EXPECT_EQ(
      Frameworks(machine),
      (std::vector<Seen>{
          {"4.0 Full", "v4\\Full", "", std::nullopt, std::nullopt, EntryState::Installed, native},
          {"4.0 Client", "v4\\Client", "", std::nullopt, std::nullopt, EntryState::NotInstalled,
           native},
          {"3.0", "v3.0", "", std::nullopt, std::nullopt, EntryState::NotInstalled, native},
          {"2.0", "v2.0.50727", std::string(70000, 'x'), std::nullopt, std::nullopt,
           EntryState::Installed, native},
          {"1.1", "v1.1.4322", "", std::nullopt, std::nullopt, EntryState::Installed, native},
      }));
  EXPECT_EQ(Runtimes(machine),
            (std::vector<SeenRuntime>{
                {"sdk", "sdk", "8.0.100", "x64", "installed", false, true, "C:\\PF\\dotnet"},
                {"sdk", "sdk", "8.0.100", "\xC3\xBF\x01 arch", "registered_only", true, false, ""},
            }));
  const std::string ndp = "native view: NET Framework Setup\\NDP\\";
  const std::string dotnet = "native view: SOFTWARE\\dotnet\\Setup\\InstalledVersions\\";
  const std::vector<survey::ReadFailure> expected = {
      {"v4\\Full", "Version", ndp + "v4\\Full: Invalid registry data type: \"Version\""},
      {"v4\\Full", "Release",
       ndp + "v4\\Full: Release: binary data (REG_BINARY), not a number (REG_DWORD)"},
      {"v4\\Client", "Install",
       ndp + "v4\\Client: Install: a 64-bit value (REG_QWORD), not a number (REG_DWORD)"},
      {"v3.5", "", ndp + "v3.5: cannot be opened (error 5)"},
      {"v3.0", "", ndp + "v3.0: Invalid registry data type: \"\""},
      {"v3.0", "SP", ndp + "v3.0: SP: a text (REG_SZ), not a number (REG_DWORD)"},
      {"dotnet", "", dotnet + "arm64: cannot be opened (error 5)"},
      {"dotnet", "InstallLocation",
       dotnet + "x64: Invalid registry data type: \"InstallLocation\""},
      {"dotnet", "", dotnet + "x86\\sdk: cannot be opened (error 5)"},
  };
  ASSERT_EQ(machine.failures.size(), expected.size());
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(machine.failures[i].scope, expected[i].scope) << i;
    EXPECT_EQ(machine.failures[i].value, expected[i].value) << i;
    EXPECT_EQ(machine.failures[i].note, expected[i].note) << i;
    notes.push_back(expected[i].note);
  }
  EXPECT_EQ(machine.notes, notes);
}

TEST_F(SurveyTest, AKeyAboveTheGenerationsThatDoesNotOpenFailsThemAll) {
  Key64("v4\\Full").Dword("Install", 1).Dword("Release", 533509);
  Registry().Key("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP").DenyOpen();
  const survey::MachineSurvey machine = Survey(OneView());
  // Windows checks the key an open ends at: the version key itself still reads.
  ASSERT_EQ(machine.frameworks.size(), 1u);
  EXPECT_EQ(machine.frameworks[0].product, "4.8.1");
  ASSERT_EQ(machine.failures.size(), 1u);
  EXPECT_EQ(machine.failures[0].scope, survey::kAllFrameworksScope);
  EXPECT_EQ(machine.failures[0].value, "");

  Registry().Reset();
  Key64("v4\\Full").Dword("Install", 1);
  Registry().Key("SOFTWARE\\Microsoft").DenyOpen();
  const survey::MachineSurvey closed = Survey(OneView());
  EXPECT_TRUE(closed.frameworks.empty());
  ASSERT_EQ(closed.failures.size(), 1u);
  EXPECT_EQ(closed.failures[0].scope, survey::kAllFrameworksScope);
  EXPECT_EQ(closed.failures[0].note,
            "native view: SOFTWARE\\Microsoft: cannot be opened (error 5)");
}

// A writer like the text file: lines end with CR LF.
// ---- the computer's Windows ----------------------------------------------------------------

const std::string kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const std::string kCurrentVersion32 =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion";

// A WindowsInfo as a test compares it, in one line.
std::string Shown(const survey::WindowsInfo& windows) {
  return '"' + windows.product + "\" build " +
         (windows.build ? std::to_string(*windows.build) : "none") + " \"" +
         windows.installationType + '"';
}

TEST_F(SurveyTest, WindowsFromTheNativeViewAndWhatCannotBeReadIsANoteNotAFailure) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> texts;  // REG_SZ values of CurrentVersion
    std::function<void(const memreg::KeyBuilder&)> hostile;  // and what else it holds
    survey::WindowsInfo expected;
    std::vector<std::string> notes;  // each after "64-bit view: <the key's path>: "
  };
  const Case cases[] = {
      {"a client",
       {{"ProductName", "Windows 10 Pro"},
        {"CurrentBuildNumber", "19045"},
        {"CurrentBuild", "19045"},
        {"InstallationType", "Client"}},
       nullptr,
       {"Windows 10 Pro", 19045, "Client"},
       {}},
      {"a server, its build from CurrentBuildNumber before CurrentBuild",
       {{"ProductName", "Windows Server 2019 Datacenter"},
        {"CurrentBuildNumber", "17763"},
        {"CurrentBuild", "1"},
        {"InstallationType", "Server"}},
       nullptr,
       {"Windows Server 2019 Datacenter", 17763, "Server"},
       {}},
      {"a REG_DWORD build and no other",
       {},
       [](const memreg::KeyBuilder& key) { key.Dword("CurrentBuildNumber", 19045); },
       {"", std::nullopt, ""},
       {"Invalid registry data type: \"CurrentBuildNumber\""}},
      {"a REG_DWORD build beside a CurrentBuild that reads",
       {{"CurrentBuild", "17763"}},
       [](const memreg::KeyBuilder& key) { key.Dword("CurrentBuildNumber", 19045); },
       {"", 17763, ""},
       {"Invalid registry data type: \"CurrentBuildNumber\""}},
      {"a product name of the wrong type",
       {{"CurrentBuildNumber", "20348"}},
       [](const memreg::KeyBuilder& key) { key.Value("ProductName", regapi::kRegBinary, "\1\2"s); },
       {"", 20348, ""},
       {"Invalid registry data type: \"ProductName\""}},
      {"a key that refuses to open",
       {{"CurrentBuildNumber", "19045"}},
       [](const memreg::KeyBuilder& key) { key.DenyOpen(); },
       {"", std::nullopt, ""},
       {"cannot be opened (error 5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registry().Reset();
    Key64("v4\\Full").Dword("Install", 1).Dword("Release", 533320);
    const memreg::KeyBuilder key = Registry().Key(kCurrentVersion);
    for (const auto& [name, text] : c.texts)
      key.String(name, text);
    if (c.hostile)
      c.hostile(key);
    const survey::MachineSurvey machine = Survey(Local64());
    EXPECT_EQ(Shown(machine.windows), Shown(c.expected));
    std::vector<std::string> notes;
    for (const std::string& note : c.notes)
      notes.push_back("64-bit view: " + kCurrentVersion + ": " + note);
    EXPECT_EQ(machine.notes, notes);
    // Nothing of Windows decides an entry: no failure, and the frameworks are read as ever.
    EXPECT_TRUE(machine.failures.empty());
    ASSERT_EQ(machine.frameworks.size(), 1u);
    EXPECT_EQ(machine.frameworks[0].product, "4.8.1");
  }

  // Texts that are no build number: past 32 bits, signed, spaced, a revision, nothing.
  for (const std::string text : {"4294967296", "-1", "+19045", " 19045", "19045.1", ""}) {
    Registry().Reset();
    Registry().Key(kCurrentVersion).String("CurrentBuildNumber", text);
    const survey::MachineSurvey machine = Survey(Local64());
    EXPECT_EQ(machine.windows.build, std::nullopt) << text;
    EXPECT_EQ(machine.notes, std::vector<std::string>{"64-bit view: " + kCurrentVersion +
                                                      ": CurrentBuildNumber \"" + text +
                                                      "\" is not a build number"});
  }

  // No key: nothing read, nothing said.
  Registry().Reset();
  const survey::MachineSurvey none = Survey(Local64());
  EXPECT_EQ(Shown(none.windows), Shown({}));
  EXPECT_TRUE(none.notes.empty());
}

TEST_F(SurveyTest, WindowsIsReadFromThe64BitViewNotWow6432Node) {
  Registry().Key(kCurrentVersion).String("CurrentBuildNumber", "20348");
  Registry().Key(kCurrentVersion32).String("CurrentBuildNumber", "1").String("CurrentBuild", "1");
  EXPECT_EQ(Survey(Local64()).windows.build, 20348u);
  // 32-bit Windows has one view, and its notes say so.
  Registry().Key(kCurrentVersion).Dword("CurrentBuildNumber", 1);
  const survey::MachineSurvey one = Survey(OneView());
  EXPECT_EQ(one.windows.build, std::nullopt);
  EXPECT_EQ(one.notes, std::vector<std::string>{"native view: " + kCurrentVersion +
                                                ": Invalid registry data type: "
                                                "\"CurrentBuildNumber\""});
}

// Around each boundary of the table: the first builds of Windows 10 1607 (14393) and 20H2
// (19042), the last of 2004 (19041), and the server releases Microsoft's .NET Framework pages
// list (2016 at 14393, 1803 at 17134, 2019 at 17763, 2022 at 20348, 2025 at 26100) with the
// builds beside them, which those pages do not list.
TEST(NewestFrameworkTest, EachWindowsGetsWhatMicrosoftsPagesAllowClientAndServerApart) {
  struct Case {
    const char* installationType;
    std::optional<std::uint32_t> build;
    const char* expected;  // nullptr: none known
  };
  const Case cases[] = {
      {"Client", 14392, nullptr},
      {"Client", 14393, "4.8"},
      {"Client", 17763, "4.8"},
      {"Client", 19041, "4.8"},
      {"Client", 19042, "4.8.1"},
      {"Client", 19045, "4.8.1"},
      {"Client", 22000, "4.8.1"},
      {"Client", 26200, "4.8.1"},
      {"Client", 30000, "4.8.1"},
      {"Client", std::nullopt, nullptr},
      {"Server", 14392, nullptr},
      {"Server", 14393, "4.8"},
      {"Server", 14394, nullptr},
      {"Server", 17134, "4.8"},
      {"Server", 17763, "4.8"},
      {"Server", 17764, nullptr},
      {"Server", 19042, nullptr},
      {"Server", 20347, nullptr},
      {"Server", 20348, "4.8.1"},
      {"Server", 20349, nullptr},
      {"Server", 26099, nullptr},
      {"Server", 26100, "4.8.1"},
      {"Server", 26101, "4.8.1"},
      {"Server", std::nullopt, nullptr},
      // A server without its desktop is its build's server; the words in any ASCII case.
      {"Server Core", 17763, "4.8"},
      {"server core", 20348, "4.8.1"},
      {"CLIENT", 19042, "4.8.1"},
      // Not read: an answer only where the client and the server of the build agree.
      {"", 14393, "4.8"},
      {"", 17763, "4.8"},
      {"", 19041, nullptr},
      {"", 19042, nullptr},
      {"", 20348, "4.8.1"},
      {"", 26100, "4.8.1"},
      // Neither a client nor a server the pages know: Nano Server has no .NET Framework listed.
      {"Nano Server", 14393, nullptr},
      {"Workstation", 19045, nullptr},
  };
  for (const Case& c : cases) {
    const char* newest = survey::NewestFrameworkFor({"any product", c.build, c.installationType});
    EXPECT_EQ(newest == nullptr ? "(none)" : std::string(newest),
              c.expected == nullptr ? "(none)" : std::string(c.expected))
        << '"' << c.installationType << "\" " << (c.build ? std::to_string(*c.build) : "none");
  }
}

struct TextSink {
  std::string bytes;
  void Write(std::string_view text) { bytes += text; }
  void WriteLn() { bytes += "\r\n"; }
};

TEST(ReportTest, TheReportsBytesFromAnyRowsAndWhereARowWithoutServicePackStopsThem) {
  survey::RowList rows;
  rows.AddRow();
  rows.SetVersion("v2.0.50727.4927");
  rows.AddServicePack("SP-2");
  rows.AddRow();
  rows.SetVersion("");
  rows.AddServicePack("-");
  TextSink out;
  survey::WriteReport(out, "DESK-07", rows);
  EXPECT_EQ(out.bytes,
            "Installed .Net Frameworks on \"DESK-07\" computer:\r\n\r\n"
            "v2.0.50727.4927 / SP-2\r\n / -\r\n");

  rows.AddRow();
  rows.SetVersion("v3");  // a row the scan's error left without its service pack
  TextSink cut;
  try {
    survey::WriteReport(cut, "", rows);
    ADD_FAILURE() << "no error";
  } catch (const EStringListError& error) {
    EXPECT_EQ(error.Message(), "List index (0) out of bounds");
  }
  EXPECT_EQ(cut.bytes,
            "Installed .Net Frameworks on \"\" computer:\r\n\r\n"
            "v2.0.50727.4927 / SP-2\r\n / -\r\n");
}

}  // namespace

// The support data and its judgement: the built-in table's shape, Microsoft's release files
// (over a small index of our own in their shape), and each status on and around its dates.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "survey/Support.h"
#include "survey/Version.h"

namespace {

using survey::Date;
using survey::SupportStatus;

Date D(const char* text) {
  return *survey::ParseDate(text);
}

std::string Show(const std::optional<bool>& flag) {
  return flag ? (*flag ? "true" : "false") : "null";
}

// Channels 10.0 (a preview), 9.0, 8.0 and 7.0, as releases-index.json has them.
constexpr char kIndex[] = R"({
  "releases-index": [
    {"channel-version": "9.0", "latest-release": "9.0.2", "latest-release-date": "2025-02-11",
     "security": false, "latest-runtime": "9.0.2", "latest-sdk": "9.0.200", "product": ".NET",
     "support-phase": "active", "eol-date": "2026-05-12", "release-type": "sts"},
    {"channel-version": "10.0", "latest-release": "10.0.0-preview.1",
     "latest-release-date": "2025-02-25", "security": false,
     "latest-runtime": "10.0.0-preview.1.25080.5", "latest-sdk": "10.0.100-preview.1.25120.13",
     "support-phase": "preview", "release-type": "lts"},
    {"channel-version": "8.0", "latest-release": "8.0.13", "latest-release-date": "2025-02-11",
     "security": true, "latest-runtime": "8.0.13", "latest-sdk": "8.0.406",
     "support-phase": "active", "eol-date": "2026-11-10", "release-type": "lts"},
    {"channel-version": "7.0", "latest-release": "7.0.20", "latest-release-date": "2024-05-28",
     "security": true, "latest-runtime": "7.0.20", "latest-sdk": "7.0.410",
     "support-phase": "eol", "eol-date": "2024-05-14", "release-type": "sts"}
  ]
})";

// 9.0's releases.json: 9.0.1 was the security release, 9.0.2 was not.
constexpr char kReleases90[] = R"({
  "channel-version": "9.0", "latest-release": "9.0.2",
  "releases": [
    {"release-date": "2025-02-11", "release-version": "9.0.2", "security": false,
     "runtime": {"version": "9.0.2"}, "sdk": {"version": "9.0.200"}},
    {"release-date": "2025-01-14", "release-version": "9.0.1", "security": true,
     "runtime": {"version": "9.0.1"}, "sdk": {"version": "9.0.102"}},
    {"release-date": "2024-12-03", "release-version": "9.0.101-sdk", "security": true,
     "sdk": {"version": "9.0.101"}},
    {"release-date": "2024-11-12", "release-version": "9.0.0", "security": false,
     "runtime": {"version": "9.0.0"}}
  ]
})";

// The index and channel files, as a --releases folder would give them.
survey::SupportData Read(const std::string& index,
                         const std::map<std::string, std::string>& channels = {}) {
  return survey::ReadReleaseFiles(
      {"idx", index}, [&](const std::string& channel) -> std::optional<survey::ReleaseFile> {
        const auto found = channels.find(channel);
        if (found == channels.end())
          return std::nullopt;
        return survey::ReleaseFile{channel + "/releases.json", found->second};
      });
}

survey::Support JudgeRuntime(const survey::SupportData& data, const char* version, const char* asOf,
                             survey::RuntimeKind kind = survey::RuntimeKind::Runtime) {
  survey::MachineSurvey machine;
  survey::RuntimeEntry entry;
  entry.kind = kind;
  entry.name = kind == survey::RuntimeKind::Sdk ? "sdk" : "Microsoft.NETCore.App";
  entry.version = version;
  machine.runtimes.push_back(entry);
  survey::JudgeSupport(machine, data, D(asOf));
  return machine.runtimes[0].support;
}

TEST(SupportData, TheBuiltInTableIsOrderedAndWhole) {
  const survey::SupportData& data = survey::BuiltInSupportData();
  EXPECT_EQ(data.source, "built-in");
  Date newest;
  for (std::size_t i = 0; i < data.channels.size(); ++i) {
    const survey::Channel& channel = data.channels[i];
    SCOPED_TRACE(channel.version);
    const auto version = survey::Version::Parse(channel.version);
    ASSERT_TRUE(version);
    if (i > 0) {
      EXPECT_LT(survey::Compare(*version, *survey::Version::Parse(data.channels[i - 1].version)),
                0);
    }
    ASSERT_FALSE(channel.releases.empty());
    EXPECT_TRUE(channel.complete);
    EXPECT_NE(channel.phase, survey::SupportPhase::Unknown);
    for (std::size_t r = 0; r < channel.releases.size(); ++r) {
      const survey::Release& release = channel.releases[r];
      // Microsoft's older files name an SDK's own release by the SDK: 2.0's "2.1.201".
      EXPECT_TRUE(release.runtime.empty() || release.runtime.starts_with(channel.version + "."))
          << release.version;
      ASSERT_TRUE(release.date) << release.version;
      newest = std::max(newest, *release.date);
      if (r > 0) {
        EXPECT_LT(survey::Compare(*survey::Version::Parse(release.version),
                                  *survey::Version::Parse(channel.releases[r - 1].version)),
                  0);
      }
    }
  }
  // The newest release date in Microsoft's files, and the releases that were missing before.
  EXPECT_EQ(survey::DateText(data.date), "2026-07-14");
  EXPECT_EQ(data.date, newest);
  auto release = [&](const char* channel, const char* version) -> const survey::Release* {
    for (const survey::Channel& c : data.channels) {
      for (const survey::Release& r : c.releases) {
        if (c.version == channel && r.version == version)
          return &r;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(release("6.0", "6.0.35") && release("3.0", "3.0.2") && release("2.2", "2.2.7"));
  EXPECT_EQ(survey::DateText(*release("6.0", "6.0.35")->date), "2024-10-08");
  EXPECT_TRUE(release("3.0", "3.0.2")->security && release("2.2", "2.2.7")->security);
  EXPECT_FALSE(release("8.0", "8.0.34") || release("10.0", "10.0.15"));
  // Every product the survey names has a row, each with a date that exists or none.
  for (const survey::FrameworkLifecycle& row : survey::FrameworkLifecycles()) {
    EXPECT_TRUE(!row.ends || survey::ParseDate(survey::DateText(*row.ends)) == row.ends)
        << row.product;
    EXPECT_TRUE(row.source != nullptr && *row.source != '\0') << row.product;
  }
  std::vector<std::string> products = {"4.0", "3.5", "3.5 SP1", "3.0", "2.0", "1.1", "1.0"};
  for (const char* product : survey::ReleaseProducts())
    products.push_back(product);
  for (const std::string& product : products) {
    const auto rows = survey::FrameworkLifecycles();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const auto& row) { return product == row.product; }),
              1)
        << product;
  }
}

TEST(SupportData, DatesAreDaysTheCalendarHas) {
  for (const char* good : {"2024-02-29", "2000-02-29", "2026-12-31", "0001-01-01", "9999-12-31"})
    EXPECT_EQ(survey::DateText(D(good)), good);
  for (const char* bad :
       {"2023-02-29",  "1900-02-29", "2026-13-01", "2026-00-10",     "2026-04-31",
        "2026-1-01",   "2026-01-1",  "26-01-01",   "2026/01/01",     "2026-12/25",
        "2026-01-01 ", "0000-01-01", "",           "２０２６-01-01", "+026-01-01",
        "2026-+1-01",  "2026-01-+1", "2026--1-01", "2026- 1-01",     "-001-01-01"})
    EXPECT_FALSE(survey::ParseDate(bad)) << bad;
  // A day written in the program is a day as the parser reads it; no day reads as none.
  static_assert(survey::Date{2024, 2, 29} > survey::Date{2024, 2, 28});
  static_assert(survey::Date{2024, 3, 1} > survey::Date{2024, 2, 29});
  EXPECT_EQ(survey::ParseDate("2027-01-12"), (Date{2027, 1, 12}));
  EXPECT_EQ(survey::DateText(Date()), "0000-00-00");
  EXPECT_LT(Date(), (Date{1, 1, 1}));
}

TEST(SupportData, DaysBetweenCountLeapDaysAsTheCalendarHasThem) {
  const struct {
    const char* from;
    const char* to;
    long days;
  } cases[] = {
      {"2026-07-14", "2026-07-14", 0},       {"2026-07-14", "2026-07-15", 1},
      {"2026-07-15", "2026-07-14", -1},      {"2024-02-28", "2024-03-01", 2},
      {"2023-02-28", "2023-03-01", 1},       {"2100-02-28", "2100-03-01", 1},
      {"2025-12-31", "2026-01-01", 1},       {"2024-01-01", "2025-01-01", 366},
      {"0001-01-01", "9999-12-31", 3652058},
  };
  for (const auto& c : cases)
    EXPECT_EQ(survey::DaysBetween(D(c.from), D(c.to)), c.days) << c.from << " to " << c.to;
}

TEST(SupportJudgement, FrameworksByTheirProductsEnds) {
  struct Case {
    const char* product;
    std::optional<std::int32_t> servicePack;
    const char* beside;  // another installed entry: "3.5" (SP1) or a v4\Full product
    const char* asOf;
    SupportStatus status;
    const char* ends;
  };
  const Case cases[] = {
      {"4.8.1", std::nullopt, nullptr, "2040-01-01", SupportStatus::Supported, nullptr},
      {"4.8.1 or later", std::nullopt, nullptr, "2026-12-25", SupportStatus::Supported, nullptr},
      {"4.7.2", std::nullopt, nullptr, "2026-12-25", SupportStatus::Supported, nullptr},
      {"4.7.1", std::nullopt, nullptr, "2027-01-12", SupportStatus::Supported, "2027-01-12"},
      {"4.7.1", std::nullopt, nullptr, "2027-01-13", SupportStatus::OutOfSupport, "2027-01-12"},
      {"4.6.2", std::nullopt, nullptr, "2026-12-25", SupportStatus::Supported, "2027-01-12"},
      {"4.6.1", std::nullopt, nullptr, "2022-04-26", SupportStatus::Supported, "2022-04-26"},
      {"4.6.1", std::nullopt, nullptr, "2022-04-27", SupportStatus::OutOfSupport, "2022-04-26"},
      {"4.5.1", std::nullopt, nullptr, "2026-12-25", SupportStatus::OutOfSupport, "2016-01-12"},
      {"4.0 Full", std::nullopt, nullptr, "2026-12-25", SupportStatus::OutOfSupport, "2016-01-12"},
      {"4.0 Client", std::nullopt, nullptr, "2016-01-12", SupportStatus::Supported, "2016-01-12"},
      {"3.5", 1, nullptr, "2029-01-09", SupportStatus::Supported, "2029-01-09"},
      {"3.5", 1, nullptr, "2029-01-10", SupportStatus::OutOfSupport, "2029-01-09"},
      {"3.5", 0, nullptr, "2026-12-25", SupportStatus::OutOfSupport, "2011-07-12"},
      {"3.0", 2, "3.5", "2026-12-25", SupportStatus::Supported, "2029-01-09"},
      {"2.0", 2, "3.5", "2026-12-25", SupportStatus::Supported, "2029-01-09"},
      {"2.0", 2, nullptr, "2026-12-25", SupportStatus::OutOfSupport, "2011-07-12"},
      {"1.1", 1, nullptr, "2013-10-08", SupportStatus::Supported, "2013-10-08"},
      {"1.1", 1, nullptr, "2013-10-09", SupportStatus::OutOfSupport, "2013-10-08"},
      {"1.0", 3, nullptr, "2026-12-25", SupportStatus::OutOfSupport, "2009-07-14"},
      {"", std::nullopt, nullptr, "2026-12-25", SupportStatus::Unknown, nullptr},
      // v4\Client beside a 4.5 or later is that product's client profile.
      {"4.0 Client", std::nullopt, "4.8", "2026-12-25", SupportStatus::Supported, nullptr},
      {"4.0 Client", std::nullopt, "4.6.1", "2026-12-25", SupportStatus::OutOfSupport,
       "2022-04-26"},
  };
  for (const Case& c : cases) {
    survey::MachineSurvey machine;
    survey::FrameworkEntry entry;
    entry.product = c.product;
    entry.servicePack = c.servicePack;
    machine.frameworks.push_back(entry);
    if (c.beside != nullptr) {
      entry.product = c.beside;
      entry.key = entry.product == "3.5" ? "v3.5" : "v4\\Full";
      entry.servicePack = 1;
      machine.frameworks.push_back(entry);
    }
    survey::JudgeSupport(machine, survey::BuiltInSupportData(), D(c.asOf));
    const survey::Support& support = machine.frameworks[0].support;
    SCOPED_TRACE(std::string(c.product) + " on " + c.asOf);
    EXPECT_EQ(support.status, c.status);
    EXPECT_EQ(support.ends ? survey::DateText(*support.ends) : "", c.ends ? c.ends : "");
    // The registry does not record .NET Framework's cumulative updates.
    EXPECT_FALSE(support.securityFixMissing);
    EXPECT_EQ(support.latestPatch, "");
  }
}

TEST(SupportJudgement, RuntimesByTheirChannelAndItsSecurityReleases) {
  const survey::SupportData indexOnly = Read(kIndex);
  const survey::SupportData withReleases = Read(kIndex, {{"9.0", kReleases90}});
  EXPECT_EQ(survey::DateText(indexOnly.date), "2025-02-25");
  ASSERT_EQ(indexOnly.channels.size(), 4u);
  EXPECT_EQ(indexOnly.channels[0].version, "10.0");  // newest first, whatever the file's order
  struct Case {
    const survey::SupportData* data;
    const char* version;
    const char* asOf;
    SupportStatus status;
    const char* ends;
    const char* latest;
    const char* securityFixMissing;
    const char* securityPatch;
  };
  const Case cases[] = {
      // On the last day and the day after; a security release after the installed patch.
      {&indexOnly, "8.0.13", "2026-11-10", SupportStatus::Supported, "2026-11-10", "8.0.13",
       "false", ""},
      {&indexOnly, "8.0.13", "2026-11-11", SupportStatus::OutOfSupport, "2026-11-10", "8.0.13",
       "false", ""},
      {&indexOnly, "8.0.12", "2025-02-11", SupportStatus::Supported, "2026-11-10", "8.0.13", "true",
       "8.0.13"},
      // The day before that release: it did not exist, and the index knows no earlier one.
      {&indexOnly, "8.0.12", "2025-02-10", SupportStatus::Supported, "2026-11-10", "", "null", ""},
      {&indexOnly, "8.0.12", "2024-02-29", SupportStatus::Supported, "2026-11-10", "", "null", ""},
      // A day before any data.
      {&indexOnly, "8.0.0", "2001-01-01", SupportStatus::Supported, "2026-11-10", "", "null", ""},
      // Without the channel's releases.json the index cannot tell about 9.0.1.
      {&indexOnly, "9.0.1", "2025-03-01", SupportStatus::Supported, "2026-05-12", "9.0.2", "null",
       ""},
      {&indexOnly, "9.0.2", "2025-03-01", SupportStatus::Supported, "2026-05-12", "9.0.2", "false",
       ""},
      {&withReleases, "9.0.0", "2025-03-01", SupportStatus::Supported, "2026-05-12", "9.0.2",
       "true", "9.0.1"},
      {&withReleases, "9.0.1", "2025-03-01", SupportStatus::Supported, "2026-05-12", "9.0.2",
       "false", ""},
      {&withReleases, "9.0.0", "2025-01-13", SupportStatus::Supported, "2026-05-12", "9.0.0",
       "false", ""},
      // Between the security release and the latest: the latest of that day is the security one.
      {&withReleases, "9.0.0", "2025-01-20", SupportStatus::Supported, "2026-05-12", "9.0.1",
       "true", "9.0.1"},
      {&indexOnly, "7.0.20", "2025-03-01", SupportStatus::OutOfSupport, "2024-05-14", "7.0.20",
       "false", ""},
      {&indexOnly, "6.0.36", "2025-03-01", SupportStatus::Unknown, "", "", "null", ""},
      // Pre-releases: a preview of an unreleased channel is not supported in production; one of
      // a released channel is over.
      {&indexOnly, "10.0.0-preview.1.25080.5", "2025-03-01", SupportStatus::Unknown, "",
       "10.0.0-preview.1.25080.5", "false", ""},
      {&indexOnly, "9.0.0-rc.2.24473.5", "2025-03-01", SupportStatus::OutOfSupport, "", "9.0.2",
       "null", ""},
      // On the latest release's own day, and on a security release's own day.
      {&withReleases, "9.0.1", "2025-02-11", SupportStatus::Supported, "2026-05-12", "9.0.2",
       "false", ""},
      {&withReleases, "9.0.0", "2025-01-14", SupportStatus::Supported, "2026-05-12", "9.0.1",
       "true", "9.0.1"},
      // The built-in data, from Microsoft's files; a two-number channel other than x.0.
      {&survey::BuiltInSupportData(), "8.0.5", "2026-12-25", SupportStatus::OutOfSupport,
       "2026-11-10", "8.0.29", "true", "8.0.29"},
      {&survey::BuiltInSupportData(), "10.0.5", "2026-12-25", SupportStatus::Supported,
       "2028-11-14", "10.0.10", "true", "10.0.10"},
      {&survey::BuiltInSupportData(), "10.0.10", "2026-12-25", SupportStatus::Supported,
       "2028-11-14", "10.0.10", "false", ""},
      {&survey::BuiltInSupportData(), "6.0.30", "2026-12-25", SupportStatus::OutOfSupport,
       "2024-11-12", "6.0.36", "true", "6.0.35"},
      {&survey::BuiltInSupportData(), "3.1.10", "2022-01-01", SupportStatus::Supported,
       "2022-12-13", "3.1.22", "true", "3.1.22"},
      {&survey::BuiltInSupportData(), "2.2.7", "2020-06-01", SupportStatus::OutOfSupport,
       "2019-12-23", "2.2.8", "false", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " on " + c.asOf);
    const survey::Support support = JudgeRuntime(*c.data, c.version, c.asOf);
    EXPECT_EQ(support.status, c.status);
    EXPECT_EQ(support.ends ? survey::DateText(*support.ends) : "", c.ends);
    EXPECT_EQ(support.latestPatch, c.latest);
    EXPECT_EQ(Show(support.securityFixMissing), c.securityFixMissing);
    EXPECT_EQ(support.securityPatch, c.securityPatch);
  }
  // An SDK's channel is its major.minor; its security fixes are its runtime's to report.
  const survey::Support sdk =
      JudgeRuntime(indexOnly, "8.0.100", "2025-03-01", survey::RuntimeKind::Sdk);
  EXPECT_EQ(sdk.status, SupportStatus::Supported);
  EXPECT_EQ(sdk.latestPatch, "8.0.406");
  EXPECT_FALSE(sdk.securityFixMissing);
  // Before its channel's latest release, an SDK's latest is that day's.
  EXPECT_EQ(
      JudgeRuntime(withReleases, "9.0.100", "2025-01-20", survey::RuntimeKind::Sdk).latestPatch,
      "9.0.102");
}

TEST(SupportData, AReleaseFileNotInMicrosoftsShapeIsRefusedWithItsPlace) {
  const std::string item =
      R"({"channel-version": "8.0", "latest-release": "8.0.1", "latest-release-date": )"
      R"("2024-01-09", "security": true, "latest-runtime": "8.0.1", "support-phase": "active"})";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "idx:1:1: the text ends where a value is expected"},
      {R"({"releases-index": [)", "idx:1:21: the text ends where a value is expected"},
      {R"({"releases-index": [{"channel-version": "8.0")",
       "idx:1:46: the text ends inside an object"},
      {"[]", "idx: $ (1:1): expected an object, not an array"},
      {"{}", "idx: $ (1:1): \"releases-index\" is missing"},
      {R"({"releases-index": []})", "idx: $.releases-index (1:20): the index names no channel"},
      {R"({"releases-index": {}})",
       "idx: $.releases-index (1:20): expected an array, not an object"},
      {R"({"releases-index": [7]})",
       "idx: $.releases-index[0] (1:21): expected an object, not a number"},
      {R"({"releases-index": [{}]})",
       "idx: $.releases-index[0] (1:21): \"channel-version\" is missing"},
      {R"({"releases-index": [)" + item + "," + item + "]}",
       "idx: $.releases-index[1].channel-version (1:204): channel 8.0 is listed twice"},
      {R"({"releases-index": [{"channel-version": "8"}]})",
       "idx: $.releases-index[0].channel-version (1:41): \"8\" is not a channel such as \"8.0\""},
      {R"({"releases-index": [{"channel-version": "08.0"}]})",
       "idx: $.releases-index[0].channel-version (1:41): \"08.0\" is not a channel such as "
       "\"8.0\""},
      {R"({"releases-index": [{"channel-version": "8.0", "support-phase": "active", )"
       R"("latest-release": "8.0.1", "latest-release-date": "2024-02-30"}]})",
       "idx: $.releases-index[0].latest-release-date (1:125): \"2024-02-30\" is not a date"},
      {R"({"releases-index": [{"channel-version": "8.0", "support-phase": "active", )"
       R"("latest-release": "8.0.1", "latest-release-date": "2024-01-09", "latest-runtime": )"
       R"("eight"}]})",
       "idx: $.releases-index[0].latest-runtime (1:157): \"eight\" is not a version"},
      {R"({"releases-index": [{"channel-version": "8.0", "support-phase": "active", )"
       R"("latest-release": "8.0.1", "latest-release-date": "2024-01-09", "latest-runtime": )"
       R"("8.0.1", "security": "yes"}]})",
       "idx: $.releases-index[0].security (1:178): expected a boolean, not a string"},
      {std::string(survey::kMaxIndexBytes + 1, ' '), "idx:1:1: larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      ADD_FAILURE() << c.text;
    } catch (const survey::SupportDataError& error) {
      EXPECT_EQ(error.Message(), c.message) << c.text.substr(0, 200);
    }
  }
  EXPECT_NO_THROW(Read(R"({"releases-index": [)" + item + "]}"));
  // A channel's releases.json must be of its own channel.
  try {
    Read(kIndex, {{"9.0", R"({"channel-version": "10.0", "releases": []})"}});
    ADD_FAILURE();
  } catch (const survey::SupportDataError& error) {
    EXPECT_EQ(error.Message(),
              "9.0/releases.json: $.channel-version (1:21): the file names channel 10.0, but it "
              "is the file of channel 9.0");
  }
}

std::string FileText(const std::string& relative) {
  std::ifstream in(std::string(VERDALYN_SOURCE_DIR) + "/data/releases/" + relative,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(SupportData, TheBuiltInDataIsWhatTheReleasesFolderGives) {
  const survey::SupportData folder = survey::ReadReleaseFiles(
      {"idx", FileText("releases-index.json")},
      [](const std::string& channel) -> std::optional<survey::ReleaseFile> {
        std::string text = FileText(channel + "/releases.json");
        if (text.empty())
          return std::nullopt;
        return survey::ReleaseFile{channel, text};
      });
  const survey::SupportData& built = survey::BuiltInSupportData();
  EXPECT_EQ(folder.date, built.date);
  ASSERT_EQ(folder.channels.size(), built.channels.size());
  for (std::size_t i = 0; i < built.channels.size(); ++i)
    EXPECT_TRUE(folder.channels[i] == built.channels[i]) << built.channels[i].version;
}

// The index and a channel file, each knowing what the other may not: neither replaces the other.
TEST(SupportData, TheIndexAndTheChannelFilesAreJoined) {
  constexpr char kIndex50[] = R"({"releases-index": [
    {"channel-version": "5.0", "latest-release": "5.0.3", "latest-release-date": "2021-02-09",
     "security": true, "latest-runtime": "5.0.3", "latest-sdk": "5.0.103",
     "support-phase": "active", "eol-date": ""}]})";
  auto file = [](const char* channel, const std::string& releases) {
    return std::string(R"({"channel-version": ")") + channel + R"(", "releases": [)" + releases +
           "]}";
  };
  constexpr char k502[] = R"({"release-version": "5.0.2", "release-date": "2021-01-12",
    "security": "true", "runtime": {"version": "5.0.2"}, "cve-list": [{"cve-id": "CVE-1"}]})";
  constexpr char k504[] = R"({"release-version": "5.0.4", "release-date": "2021-03-09",
    "security": true, "runtime": {"version": "5.0.4"}})";
  constexpr char kUndated[] = R"({"release-version": "5.0.5", "release-date": "null",
    "security": true, "runtime": {"version": "5.0.5"}})";
  struct Case {
    const char* what;
    std::string releases;  // 5.0's file; "" none
    const char* installed;
    const char* asOf;
    const char* missing;  // "null", "false" or the security release
    const char* install;
  };
  const Case cases[] = {
      // An older or an empty file keeps the index's own security flag for its latest release.
      {"older file", file("5.0", k502), "5.0.2", "2021-03-01", "5.0.3", "5.0.3"},
      {"empty file", file("5.0", ""), "5.0.2", "2021-03-01", "5.0.3", "5.0.3"},
      {"no file", "", "5.0.2", "2021-03-01", "5.0.3", "5.0.3"},
      // The file ahead of the index: its newer security release is the advice, never an older.
      {"newer file", file("5.0", std::string(k504) + "," + k502), "5.0.3", "2021-03-10", "5.0.4",
       "5.0.4"},
      {"newer file, before it", file("5.0", std::string(k504) + "," + k502), "5.0.2", "2021-03-01",
       "5.0.3", "5.0.3"},
      // A release without a date counts from the data's own date, never before it.
      {"undated, before the data's day", file("5.0", std::string(kUndated) + "," + k504), "5.0.3",
       "2021-03-08", "false", ""},
      {"undated, on the data's day", file("5.0", std::string(kUndated) + "," + k504), "5.0.4",
       "2021-03-09", "5.0.5", "5.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const survey::SupportData data =
        c.releases.empty() ? Read(kIndex50) : Read(kIndex50, {{"5.0", c.releases}});
    const survey::Support support = JudgeRuntime(data, c.installed, c.asOf);
    // "eol-date": "" is Microsoft's placeholder for a date not yet published.
    EXPECT_FALSE(data.channels[0].eol);
    EXPECT_EQ(support.status, SupportStatus::Supported);
    EXPECT_EQ(
        Show(support.securityFixMissing),
        std::string(c.missing) == "false" || std::string(c.missing) == "null" ? c.missing : "true");
    if (support.securityFixMissing.value_or(false)) {
      EXPECT_EQ(support.securityPatch, c.missing);
    }
    EXPECT_EQ(support.install, c.install);
  }
  // The text "true" is Microsoft's true; the CVE ids are kept.
  const survey::SupportData data = Read(kIndex50, {{"5.0", file("5.0", k502)}});
  ASSERT_EQ(data.channels[0].releases.size(), 2u);
  EXPECT_TRUE(data.channels[0].releases[1].security);
  EXPECT_EQ(data.channels[0].releases[1].cves, (std::vector<survey::Cve>{{"CVE-1", ""}}));
  EXPECT_FALSE(data.channels[0].complete);  // 5.0.3's file is missing releases
}

TEST(SupportData, ByteOrderMarksAreRead) {
  const std::string index = R"({"releases-index": [{"channel-version": "8.0", )"
                            R"("latest-release": "8.0.1", "latest-release-date": "2024-01-09", )"
                            R"("security": true, "latest-runtime": "8.0.1", )"
                            R"("support-phase": "active"}]})";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  for (char c : index) {
    utf16le += c;
    utf16le += '\0';
    utf16be += '\0';
    utf16be += c;
  }
  for (const std::string& text : {index, "\xEF\xBB\xBF" + index, utf16le, utf16be})
    EXPECT_EQ(Read(text).channels.at(0).releases.at(0).version, "8.0.1");
  try {
    Read(utf16le + "x");
    ADD_FAILURE();
  } catch (const survey::SupportDataError& error) {
    EXPECT_EQ(error.Message(), "idx: not well-formed UTF-16");
  }
}

// Pre-releases as Microsoft's phases have them: a go-live release is supported while it is the
// channel's newest; an earlier one is superseded; nothing is "released" before its day.
TEST(SupportJudgement, PreReleasesFollowTheirChannelsPhases) {
  auto index = [](const char* phase, const char* latest, const char* date) {
    return std::string(R"({"releases-index": [{"channel-version": "11.0", "latest-release": ")") +
           latest + R"(", "latest-release-date": ")" + date +
           R"(", "security": false, "latest-runtime": ")" + latest + R"(", "support-phase": ")" +
           phase + R"("}]})";
  };
  const std::string rcs = R"({"channel-version": "11.0", "releases": [
    {"release-version": "11.0.0-rc.2", "release-date": "2026-10-13", "security": false,
     "runtime": {"version": "11.0.0-rc.2"}},
    {"release-version": "11.0.0-rc.1", "release-date": "2026-09-08", "security": false,
     "runtime": {"version": "11.0.0-rc.1"}}]})";
  const std::string released = R"({"channel-version": "11.0", "releases": [
    {"release-version": "11.0.0", "release-date": "2026-11-10", "security": false,
     "runtime": {"version": "11.0.0"}},
    {"release-version": "11.0.0-rc.2", "release-date": "2026-10-13", "security": false,
     "runtime": {"version": "11.0.0-rc.2"}}]})";
  const survey::SupportData goLive =
      Read(index("go-live", "11.0.0-rc.2", "2026-10-13"), {{"11.0", rcs}});
  const survey::SupportData preview =
      Read(index("preview", "11.0.0-rc.2", "2026-10-13"), {{"11.0", rcs}});
  const survey::SupportData active =
      Read(index("active", "11.0.0", "2026-11-10"), {{"11.0", released}});
  struct Case {
    const survey::SupportData* data;
    const char* version;
    const char* asOf;
    SupportStatus status;
    bool superseded;
    const char* install;
    const char* note;
  };
  const Case cases[] = {
      {&goLive, "11.0.0-rc.2", "2026-10-20", SupportStatus::Supported, false, "",
       "a go-live release, supported in production"},
      {&goLive, "11.0.0-rc.1", "2026-10-20", SupportStatus::OutOfSupport, true, "11.0.0-rc.2",
       "a pre-release of 11.0, superseded by 11.0.0-rc.2"},
      // On a day before rc.2, rc.1 was the newest; whether it had a go-live licence then the
      // data cannot say.
      {&goLive, "11.0.0-rc.1", "2026-09-20", SupportStatus::Unknown, false, "",
       "a preview, not supported in production"},
      {&preview, "11.0.0-rc.2", "2026-10-20", SupportStatus::Unknown, false, "",
       "a preview, not supported in production"},
      {&active, "11.0.0-rc.2", "2026-11-10", SupportStatus::OutOfSupport, true, "11.0.0",
       "a pre-release of 11.0, which has been released"},
      {&active, "11.0.0-rc.2", "2026-11-09", SupportStatus::Unknown, false, "",
       "a preview, not supported in production"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " on " + c.asOf);
    const survey::Support support = JudgeRuntime(*c.data, c.version, c.asOf);
    EXPECT_EQ(support.status, c.status);
    EXPECT_EQ(support.superseded, c.superseded);
    EXPECT_EQ(support.install, c.install);
    EXPECT_EQ(support.note, c.note);
  }
}

// What to install: never a release of a later day, never what is there, after the end the
// supported successor.
TEST(SupportJudgement, AdviceIsRightForTheDay) {
  const survey::SupportData& data = survey::BuiltInSupportData();
  struct Case {
    const char* version;
    const char* asOf;
    const char* install;
  };
  const Case cases[] = {
      {"8.0.5", "2026-12-25", "10.0.10"},
      {"8.0.5", "2026-07-14", "8.0.29"},
      {"8.0.5", "2024-06-01", ""},
      {"8.0.5", "2024-06-15", "8.0.6"},
      {"6.0.30", "2024-06-01", "6.0.31"},
      // Out of support in 2025: what was supported that day, as of that day.
      {"6.0.36", "2025-03-01", "9.0.2 or 8.0.13"},
      {"10.0.10", "2026-12-25", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " on " + c.asOf);
    EXPECT_EQ(JudgeRuntime(data, c.version, c.asOf).install, c.install);
  }
  // .NET Framework: before 3.5 SP1's end, 3.5 SP1 for what was built for 2.0 to 3.5; after it,
  // and for 3.5 SP1 itself, the newest 4.x that the computer's Windows can take.
  struct FrameworkCase {
    const char* product;
    int servicePack;
    const char* asOf;
    std::optional<std::uint32_t> build;  // a client's
    const char* install;
  };
  const FrameworkCase frameworks[] = {
      {"3.5", 0, "2026-12-25", 19045, ".NET Framework 3.5 SP1"},
      {"2.0", 2, "2026-12-25", 19045, ".NET Framework 3.5 SP1"},
      {"2.0", 2, "2029-02-01", 19045, ".NET Framework 4.8.1"},
      {"3.5", 1, "2029-02-01", 19045, ".NET Framework 4.8.1"},
      {"4.6.1", 0, "2026-12-25", 19045, ".NET Framework 4.8.1"},
      // Windows 10 1607 and 1809 cannot take 4.8.1.
      {"4.6.1", 0, "2026-12-25", 14393, ".NET Framework 4.8"},
      {"3.5", 1, "2029-02-01", 17763, ".NET Framework 4.8"},
      {"4.6.1", 0, "2026-12-25", std::nullopt,
       ".NET Framework 4.8.1, or the newest its Windows allows"},
      {"4.8.1", 0, "2026-12-25", 19045, ""},
      // Before Windows 10 1809, 3.5 SP1 follows the Windows: it has no end of its own, and is
      // still what runs what was built for 2.0 to 3.5.
      {"3.5", 1, "2029-02-01", 14393, ""},
      {"3.5", 0, "2029-02-01", 14393, ".NET Framework 3.5 SP1"},
  };
  for (const FrameworkCase& c : frameworks) {
    SCOPED_TRACE(std::string(c.product) + " on " + c.asOf);
    survey::MachineSurvey machine;
    machine.windows.build = c.build;
    machine.windows.installationType = "Client";
    survey::FrameworkEntry entry;
    entry.product = c.product;
    entry.servicePack = c.servicePack;
    machine.frameworks.push_back(entry);
    survey::JudgeSupport(machine, data, D(c.asOf));
    EXPECT_EQ(machine.frameworks[0].support.install, c.install);
  }
}

TEST(SupportJudgement, AChannelEndedWithoutADateIsOutOfSupport) {
  const survey::SupportData data = Read(R"({"releases-index": [{"channel-version": "3.1", )"
                                        R"("latest-release": "3.1.32", "latest-release-date": )"
                                        R"("2022-12-13", "security": true, "latest-runtime": )"
                                        R"("3.1.32", "support-phase": "eol"}]})");
  const survey::Support support = JudgeRuntime(data, "3.1.32", "2022-12-14");
  EXPECT_EQ(support.status, SupportStatus::OutOfSupport);
  EXPECT_FALSE(support.ends);
}

TEST(SupportData, TheDataSaysHowOldItIs) {
  const survey::SupportData& data = survey::BuiltInSupportData();
  EXPECT_EQ(survey::AgeOf(data, D("2026-07-14")).days, 0);
  EXPECT_FALSE(survey::AgeOf(data, D("2026-08-18")).stale);  // 35 days
  EXPECT_TRUE(survey::AgeOf(data, D("2026-08-19")).stale);
  EXPECT_EQ(survey::AgeOf(data, D("2027-01-02")).days, 172);
  EXPECT_EQ(survey::AgeOf(data, D("2026-07-01")).days, -13);
  EXPECT_FALSE(survey::AgeOf(data, D("2026-07-01")).stale);
}

// What an entry is open to: the CVE ids of the security releases it lacks, of that day, newest
// first; none for what is patched; not known for an SDK or a .NET Framework.
TEST(SupportJudgement, CvesMissingAreThoseOfTheSecurityReleasesNotInstalled) {
  const survey::SupportData& data = survey::BuiltInSupportData();
  const survey::Support behind = JudgeRuntime(data, "10.0.8", "2026-12-25");
  ASSERT_TRUE(behind.cvesMissing);
  // 10.0.9's and 10.0.10's, 10.0.10's first, each once.
  const auto release = [&](const char* version) {
    for (const survey::Channel& channel : data.channels) {
      for (const survey::Release& r : channel.releases) {
        if (r.version == version)
          return r;
      }
    }
    return survey::Release();
  };
  std::vector<std::string> expected;
  for (const char* version : {"10.0.10", "10.0.9"}) {
    for (const survey::Cve& cve : release(version).cves) {
      if (std::find(expected.begin(), expected.end(), cve.id) == expected.end())
        expected.push_back(cve.id);
    }
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(*behind.cvesMissing, expected);
  // On 10.0.9's own day 10.0.10 was not out.
  EXPECT_EQ(JudgeRuntime(data, "10.0.8", "2026-06-09").cvesMissing->size(),
            release("10.0.9").cves.size());
  EXPECT_EQ(JudgeRuntime(data, "10.0.10", "2026-12-25").cvesMissing, std::vector<std::string>{});
  EXPECT_FALSE(JudgeRuntime(data, "10.0.100", "2026-12-25", survey::RuntimeKind::Sdk).cvesMissing);
  // Out of support: what was fixed up to the end, and a word that nothing later is.
  const survey::Support ended = JudgeRuntime(data, "7.0.19", "2026-12-25");
  ASSERT_TRUE(release("7.0.20").security);
  EXPECT_EQ(ended.cvesMissing->size(), release("7.0.20").cves.size());
  EXPECT_NE(ended.note.find("vulnerabilities found after its end are not fixed for it"),
            std::string::npos);
  EXPECT_EQ(survey::CveLink(data, expected.front()).rfind("https://", 0), 0u);
  EXPECT_EQ(survey::CveLink(data, "CVE-0000-0000"), "");
}

}  // namespace

// The support data and its judgement: the built-in table's shape, Microsoft's release files
// (over a small index of our own in their shape), and each status on and around its dates.
#include <gtest/gtest.h>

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

survey::Support JudgeRuntime(const survey::SupportData& data, const char* version, const char* asOf,
                             survey::RuntimeKind kind = survey::RuntimeKind::Runtime) {
  survey::MachineSurvey inventory;
  survey::RuntimeEntry entry;
  entry.kind = kind;
  entry.name = kind == survey::RuntimeKind::Sdk ? "sdk" : "Microsoft.NETCore.App";
  entry.version = version;
  inventory.runtimes.push_back(entry);
  survey::JudgeSupport(inventory, data, D(asOf));
  return inventory.runtimes[0].support;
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
    const auto latest = survey::Version::Parse(channel.latestRuntime);
    ASSERT_TRUE(latest && channel.latestDate);
    EXPECT_TRUE(channel.latestRuntime.starts_with(channel.version + "."));
    EXPECT_TRUE(channel.phase == "active" || channel.phase == "eol");
    for (const survey::Patch& patch : channel.securityPatches)
      EXPECT_LE(survey::Compare(*survey::Version::Parse(patch.runtime), *latest), 0);
    newest = std::max(newest, *channel.latestDate);
  }
  EXPECT_EQ(survey::DateText(data.date), "2026-11-10");
  EXPECT_EQ(data.date, newest);
  // Every product the survey names has a row, each with a date that exists or none.
  for (const survey::FrameworkLifecycle& row : survey::FrameworkLifecycles())
    EXPECT_TRUE(row.ends == nullptr || survey::ParseDate(row.ends)) << row.product;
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
  for (const char* good : {"2024-02-29", "2000-02-29", "2026-12-31", "0001-01-01"})
    EXPECT_EQ(survey::DateText(D(good)), good);
  for (const char* bad :
       {"2023-02-29", "1900-02-29", "2026-13-01", "2026-00-10", "2026-04-31", "2026-1-01",
        "2026-01-1", "26-01-01", "2026/01/01", "2026-01-01 ", "0000-01-01", "", "２０２６-01-01"})
    EXPECT_FALSE(survey::ParseDate(bad)) << bad;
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
    survey::MachineSurvey inventory;
    survey::FrameworkEntry entry;
    entry.product = c.product;
    entry.servicePack = c.servicePack;
    inventory.frameworks.push_back(entry);
    if (c.beside != nullptr) {
      entry.product = c.beside;
      entry.key = entry.product == "3.5" ? "v3.5" : "v4\\Full";
      entry.servicePack = 1;
      inventory.frameworks.push_back(entry);
    }
    survey::JudgeSupport(inventory, survey::BuiltInSupportData(), D(c.asOf));
    const survey::Support& support = inventory.frameworks[0].support;
    SCOPED_TRACE(std::string(c.product) + " on " + c.asOf);
    EXPECT_EQ(support.status, c.status);
    EXPECT_EQ(support.ends ? survey::DateText(*support.ends) : "", c.ends ? c.ends : "");
    // The registry does not record .NET Framework's cumulative updates.
    EXPECT_FALSE(support.securityFixMissing);
    EXPECT_EQ(support.latestPatch, "");
  }
}

TEST(SupportJudgement, RuntimesByTheirChannelAndItsSecurityReleases) {
  const survey::SupportData indexOnly = survey::ReadReleasesIndex(kIndex, "idx.json");
  survey::SupportData withReleases = indexOnly;
  survey::ReadChannelReleases(withReleases, kReleases90, "9.0/releases.json");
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
      {&withReleases, "9.0.0", "2025-01-13", SupportStatus::Supported, "2026-05-12", "", "false",
       ""},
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
      // The built-in data on the day of this release.
      {&survey::BuiltInSupportData(), "8.0.5", "2026-12-25", SupportStatus::OutOfSupport,
       "2026-11-10", "8.0.34", "true", "8.0.34"},
      {&survey::BuiltInSupportData(), "10.0.5", "2026-12-25", SupportStatus::Supported,
       "2028-11-14", "10.0.15", "true", "10.0.15"},
      {&survey::BuiltInSupportData(), "10.0.15", "2026-12-25", SupportStatus::Supported,
       "2028-11-14", "10.0.15", "false", ""},
      {&survey::BuiltInSupportData(), "11.0.0", "2026-12-25", SupportStatus::Supported, "",
       "11.0.0", "false", ""},
      {&survey::BuiltInSupportData(), "6.0.30", "2026-12-25", SupportStatus::OutOfSupport,
       "2024-11-12", "6.0.36", "true", "6.0.35"},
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
      survey::ReadReleasesIndex(c.text, "idx");
      ADD_FAILURE() << c.text;
    } catch (const survey::SupportDataError& error) {
      EXPECT_EQ(error.Message(), c.message) << c.text.substr(0, 200);
    }
  }
  EXPECT_NO_THROW(survey::ReadReleasesIndex(R"({"releases-index": [)" + item + "]}", "idx"));
  // A channel's releases.json must be one of the index's channels.
  survey::SupportData data = survey::ReadReleasesIndex(kIndex, "idx");
  try {
    survey::ReadChannelReleases(data, R"({"channel-version": "5.0", "releases": []})", "r");
    ADD_FAILURE();
  } catch (const survey::SupportDataError& error) {
    EXPECT_EQ(error.Message(), "r: $.channel-version (1:21): channel \"5.0\" is not in the index");
  }
}

}  // namespace

#include "survey/Support.h"

#include <algorithm>

#include "platform/runtime/Json.h"
#include "platform/runtime/Text.h"
#include "survey/Version.h"

namespace survey {

namespace {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string TwoDigits(int number) {
  return std::string(1, static_cast<char>('0' + number / 10)) +
         static_cast<char>('0' + number % 10);
}

// ---- Microsoft's files -----------------------------------------------------------------------

// Where a value is, for a message: its JSON path and its line and column.
struct Place {
  const std::string& name;
  std::string path;
};

[[noreturn]] void Refuse(const Place& place, const json::Value& value, const std::string& what) {
  throw SupportDataError(
      text::Concat({place.name, ": ", place.path, " (", std::to_string(value.line), ":",
                    std::to_string(value.column), "): ", what}));
}

const json::Value& Member(const Place& place, const json::Value& object, const char* key,
                          json::Value::Kind kind, bool required) {
  static const json::Value kNull;
  const json::Value* value = object.Find(key);
  if (value == nullptr || (!required && value->kind == json::Value::Kind::Null)) {
    if (required)
      Refuse(place, object, text::Concat({"\"", key, "\" is missing"}));
    return kNull;
  }
  if (value->kind != kind)
    Refuse(
        {place.name, text::Concat({place.path, ".", key})}, *value,
        text::Concat({"expected ", json::KindName(kind), ", not ", json::KindName(value->kind)}));
  return *value;
}

std::string VersionText(const Place& place, const json::Value& object, const char* key,
                        bool required) {
  const json::Value& value = Member(place, object, key, json::Value::Kind::String, required);
  if (value.kind == json::Value::Kind::Null || (!required && value.text.empty()))
    return std::string();
  if (!Version::Parse(value.text))
    Refuse({place.name, text::Concat({place.path, ".", key})}, value,
           text::Concat({"\"", value.text, "\" is not a version"}));
  return value.text;
}

std::optional<Date> DateMember(const Place& place, const json::Value& object, const char* key,
                               bool required) {
  const json::Value& value = Member(place, object, key, json::Value::Kind::String, required);
  if (value.kind == json::Value::Kind::Null)
    return std::nullopt;
  std::optional<Date> date = ParseDate(value.text);
  if (!date)
    Refuse({place.name, text::Concat({place.path, ".", key})}, value,
           text::Concat({"\"", value.text, "\" is not a date"}));
  return date;
}

json::Value ParseFile(std::string_view text, const std::string& name, std::size_t maxBytes) {
  try {
    return json::Parse(text, {maxBytes, 64});
  } catch (const json::ParseError& error) {
    throw SupportDataError(name + ":" + error.Message());
  }
}

const json::Value& ArrayAt(const Place& place, const json::Value& root, const char* key) {
  if (root.kind != json::Value::Kind::Object)
    Refuse(place, root, std::string("expected an object, not ") + json::KindName(root.kind));
  return Member(place, root, key, json::Value::Kind::Array, true);
}

bool IsBefore(const std::string& installed, const std::string& other) {
  const std::optional<Version> a = Version::Parse(installed);
  const std::optional<Version> b = Version::Parse(other);
  return a && b && Compare(*a, *b) < 0;
}

// By the version in each item's member, newest first: an insertion sort, as the lists are a
// channel's few dozen patches at most, and small code.
template <typename Item>
void SortNewestFirst(std::vector<Item>& items, std::string Item::*version) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    for (std::size_t j = i; j > 0 && IsBefore(items[j - 1].*version, items[j].*version); --j)
      std::swap(items[j - 1], items[j]);
  }
}

// ---- judging ---------------------------------------------------------------------------------

// Supported up to and including the last day: Microsoft's lifecycle dates are the last day of
// support ("support ends on"), the final patch being released on it.
void ByEndDate(Support& support, const std::optional<Date>& ends, const Date& asOf) {
  support.ends = ends;
  support.status = *ends < asOf ? SupportStatus::OutOfSupport : SupportStatus::Supported;
}

// fullProduct: the product v4\Full names when it is installed, else empty.
void JudgeFramework(FrameworkEntry& entry, bool hasSp1Of35, const std::string& fullProduct,
                    const Date& asOf) {
  std::string product = entry.product;
  Support& support = entry.support;
  // Every 4.x setup writes v4\Client as well: beside a 4.5 or later it is that product's client
  // profile, not 4.0.
  if (product == "4.0 Client" && !fullProduct.empty()) {
    product = fullProduct;
    support.note = "with " + fullProduct;
  }
  if (product.ends_with(" or later"))
    product.resize(product.size() - 9);
  if (product.starts_with("4.0"))
    product = "4.0";
  if (product == "3.5" && entry.servicePack.value_or(0) >= 1)
    product = "3.5 SP1";
  // 3.5 SP1 is built on 2.0 SP2 and 3.0 SP2, which are supported for as long as it is.
  if ((product == "2.0" || product == "3.0") && hasSp1Of35) {
    product = "3.5 SP1";
    support.note = "as part of 3.5 SP1";
  }
  for (const FrameworkLifecycle& row : FrameworkLifecycles()) {
    if (product != row.product)
      continue;
    if (row.note != nullptr)
      support.note = row.note;
    if (row.ends == nullptr)
      support.status = SupportStatus::Supported;
    else
      ByEndDate(support, ParseDate(row.ends), asOf);
    return;
  }
}

void JudgeRuntime(RuntimeEntry& entry, const SupportData& data, const Date& asOf) {
  Support& support = entry.support;
  const std::optional<Version> version = Version::Parse(entry.version);
  if (!version)
    return;
  const std::string channelName = version->Channel();
  const auto channel = std::find_if(data.channels.begin(), data.channels.end(),
                                    [&](const Channel& c) { return c.version == channelName; });
  if (channel == data.channels.end()) {
    support.note = "channel " + channelName + " is not in the support data";
    return;
  }
  const bool sdk = entry.kind == RuntimeKind::Sdk;
  support.latestPatch = sdk ? channel->latestSdk : channel->latestRuntime;
  // Judged on a day before the channel's latest release, that release did not exist yet: the
  // newest the data knows of by then is its newest security release of that day, if any.
  if (channel->latestDate && asOf < *channel->latestDate) {
    support.latestPatch.clear();
    for (const Patch& patch : channel->securityPatches) {
      if (!sdk && patch.date && !(asOf < *patch.date)) {
        support.latestPatch = patch.runtime;
        break;
      }
    }
  }
  const std::optional<Version> latest = Version::Parse(channel->latestRuntime);
  const bool released = latest && !latest->IsPrerelease();
  if (channel->eol) {
    ByEndDate(support, channel->eol, asOf);
  } else if (channel->phase == "eol") {
    support.status = SupportStatus::OutOfSupport;
  } else if (channel->phase == "preview") {
    // Microsoft supports a channel's go-live releases in production, not its previews.
    support.note = "a preview, not supported in production";
  } else {
    support.status = SupportStatus::Supported;
  }
  // A pre-release ends with its channel's release: from then on the release is what is serviced.
  if (version->IsPrerelease() && released) {
    support.status = SupportStatus::OutOfSupport;
    support.ends.reset();  // the channel's last day is not the pre-release's
    support.note = "a pre-release of " + channelName + ", which has been released";
  }
  // An SDK's security fixes ship in the runtime it carries, which is judged as its own entry.
  if (sdk)
    return;
  for (const Patch& patch : channel->securityPatches) {
    if (patch.date && asOf < *patch.date)
      continue;  // not released yet on the day judged
    if (IsBefore(entry.version, patch.runtime)) {
      support.securityFixMissing = true;
      support.securityPatch = patch.runtime;
      support.securityPatchDate = patch.date;
      return;
    }
    // The newest security release on that day is installed, or an older one than it is:
    // nothing newer of that kind exists.
    support.securityFixMissing = false;
    return;
  }
  if (channel->securityComplete || (!IsBefore(entry.version, channel->latestRuntime) &&
                                    !(channel->latestDate && asOf < *channel->latestDate)))
    support.securityFixMissing = false;
}

}  // namespace

std::optional<Date> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  int parts[3] = {};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = 0; i < lengths[p]; ++i) {
      const char c = text[starts[p] + i];
      if (c < '0' || c > '9')
        return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const Date date{parts[0], parts[1], parts[2]};
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month))
    return std::nullopt;
  return date;
}

std::string DateText(const Date& date) {
  std::string year = std::to_string(date.year);
  year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
  return year + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

const char* SupportStatusToken(SupportStatus status) {
  switch (status) {
    case SupportStatus::Supported:
      return "supported";
    case SupportStatus::OutOfSupport:
      return "out_of_support";
    case SupportStatus::Unknown:
      return "unknown";
  }
  return "";
}

SupportData ReadReleasesIndex(std::string_view text, const std::string& name) {
  const json::Value root = ParseFile(text, name, kMaxIndexBytes);
  const json::Value& list = ArrayAt({name, "$"}, root, "releases-index");
  SupportData data;
  data.source = name;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const json::Value& item = list.items[i];
    const Place place{name, "$.releases-index[" + std::to_string(i) + "]"};
    if (item.kind != json::Value::Kind::Object)
      Refuse(place, item, std::string("expected an object, not ") + json::KindName(item.kind));
    Channel channel;
    const json::Value& version =
        Member(place, item, "channel-version", json::Value::Kind::String, true);
    const std::optional<Version> parsed = Version::Parse(version.text);
    // As the entries' channels are named ("8.0", never "08.0"), so that each has one name.
    if (!parsed || parsed->Numbers().size() != 2 || parsed->Channel() != version.text)
      Refuse({name, place.path + ".channel-version"}, version,
             text::Concat({"\"", version.text, "\" is not a channel such as \"8.0\""}));
    channel.version = version.text;
    for (const Channel& other : data.channels) {
      if (other.version == channel.version)
        Refuse({name, place.path + ".channel-version"}, version,
               text::Concat({"channel ", channel.version, " is listed twice"}));
    }
    channel.phase = Member(place, item, "support-phase", json::Value::Kind::String, true).text;
    channel.eol = DateMember(place, item, "eol-date", false);
    VersionText(place, item, "latest-release", true);
    channel.latestDate = DateMember(place, item, "latest-release-date", true);
    channel.latestRuntime = VersionText(place, item, "latest-runtime", true);
    channel.latestSdk = VersionText(place, item, "latest-sdk", false);
    if (Member(place, item, "security", json::Value::Kind::Bool, true).boolean)
      channel.securityPatches.push_back({channel.latestRuntime, channel.latestDate});
    data.date = std::max(data.date, *channel.latestDate);
    data.channels.push_back(std::move(channel));
  }
  SortNewestFirst(data.channels, &Channel::version);
  return data;
}

void ReadChannelReleases(SupportData& data, std::string_view text, const std::string& name) {
  const json::Value root = ParseFile(text, name, kMaxChannelReleasesBytes);
  const json::Value& list = ArrayAt({name, "$"}, root, "releases");
  const json::Value& version =
      Member({name, "$"}, root, "channel-version", json::Value::Kind::String, true);
  const auto channel = std::find_if(data.channels.begin(), data.channels.end(),
                                    [&](const Channel& c) { return c.version == version.text; });
  if (channel == data.channels.end())
    Refuse({name, "$.channel-version"}, version,
           text::Concat({"channel \"", version.text, "\" is not in the index"}));
  std::vector<Patch> patches;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const json::Value& item = list.items[i];
    const Place place{name, "$.releases[" + std::to_string(i) + "]"};
    if (item.kind != json::Value::Kind::Object)
      Refuse(place, item, std::string("expected an object, not ") + json::KindName(item.kind));
    VersionText(place, item, "release-version", true);
    const std::optional<Date> date = DateMember(place, item, "release-date", true);
    const bool security = Member(place, item, "security", json::Value::Kind::Bool, true).boolean;
    const json::Value& runtime = Member(place, item, "runtime", json::Value::Kind::Object, false);
    // A release of the SDK alone has no runtime: it fixes nothing a runtime entry has.
    if (runtime.kind == json::Value::Kind::Null)
      continue;
    const std::string runtimeVersion =
        VersionText({name, place.path + ".runtime"}, runtime, "version", true);
    data.date = std::max(data.date, *date);
    if (security)
      patches.push_back({runtimeVersion, date});
  }
  SortNewestFirst(patches, &Patch::runtime);
  channel->securityPatches = std::move(patches);
  channel->securityComplete = true;
}

void JudgeSupport(MachineSurvey& inventory, const SupportData& data, const Date& asOf) {
  const bool hasSp1Of35 = std::any_of(
      inventory.frameworks.begin(), inventory.frameworks.end(), [](const FrameworkEntry& e) {
        return e.product == "3.5" && e.state == EntryState::Installed &&
               e.servicePack.value_or(0) >= 1;
      });
  std::string fullProduct;
  for (const FrameworkEntry& entry : inventory.frameworks) {
    if (entry.key == "v4\\Full" && entry.state == EntryState::Installed &&
        entry.product != "4.0 Full")
      fullProduct = entry.product;
  }
  for (FrameworkEntry& entry : inventory.frameworks) {
    entry.support = Support();
    JudgeFramework(entry, hasSp1Of35, fullProduct, asOf);
  }
  for (RuntimeEntry& entry : inventory.runtimes) {
    entry.support = Support();
    JudgeRuntime(entry, data, asOf);
  }
}

}  // namespace survey

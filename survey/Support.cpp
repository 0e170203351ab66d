#include "survey/Support.h"

#include <algorithm>

#include "platform/runtime/Json.h"
#include "platform/runtime/Text.h"
#include "survey/SurveyParts.h"
#include "survey/Version.h"
#include "survey/Windows.h"

namespace survey {

namespace {

// ---- Microsoft's files -----------------------------------------------------------------------

// Where a value is, for a message: its JSON path and its line and column.
struct JsonPlace {
  const std::string& name;
  std::string path;
  JsonPlace At(const char* key) const { return {name, text::Concat({path, ".", key})}; }
  JsonPlace At(const char* key, std::size_t i) const {
    return {name, text::Concat({path, ".", key, "[", std::to_string(i), "]"})};
  }
};

[[noreturn]] void Refuse(const JsonPlace& place, const json::Value& value,
                         const std::string& what) {
  throw SupportDataError(
      text::Concat({place.name, ": ", place.path, " (", std::to_string(value.line), ":",
                    std::to_string(value.column), "): ", what}));
}

// "expected an object, not an array": what a value should have been and what it is.
[[noreturn]] void RefuseKind(const JsonPlace& place, const json::Value& value,
                             json::Value::Kind expected) {
  Refuse(
      place, value,
      text::Concat({"expected ", json::KindName(expected), ", not ", json::KindName(value.kind)}));
}

const json::Value kNull;

const json::Value& MemberOf(const JsonPlace& place, const json::Value& object, const char* key,
                            json::Value::Kind kind, bool required) {
  const json::Value* value = object.Find(key);
  if (value == nullptr || (!required && value->kind == json::Value::Kind::Null)) {
    if (required)
      Refuse(place, object, text::Concat({"\"", key, "\" is missing"}));
    return kNull;
  }
  if (value->kind != kind)
    RefuseKind(place.At(key), *value, kind);
  return *value;
}

// Microsoft's oldest files write a missing text as "" or as the word "null".
bool IsPlaceholder(const json::Value& value) {
  return value.kind == json::Value::Kind::Null ||
         (value.kind == json::Value::Kind::String && (value.text.empty() || value.text == "null"));
}

std::string VersionMember(const JsonPlace& place, const json::Value& object, const char* key,
                          bool required) {
  const json::Value& value = MemberOf(place, object, key, json::Value::Kind::String, required);
  if (IsPlaceholder(value)) {
    if (required)
      Refuse(place.At(key), value, text::Concat({"\"", key, "\" is empty"}));
    return std::string();
  }
  if (!Version::Parse(value.text))
    Refuse(place.At(key), value, text::Concat({"\"", value.text, "\" is not a version"}));
  return value.text;
}

// A date, or nullopt where the file leaves it out or holds a placeholder.
std::optional<Date> DateMember(const JsonPlace& place, const json::Value& object, const char* key) {
  const json::Value* value = object.Find(key);
  if (value == nullptr || IsPlaceholder(*value))
    return std::nullopt;
  if (value->kind != json::Value::Kind::String)
    RefuseKind(place.At(key), *value, json::Value::Kind::String);
  std::optional<Date> date = ParseDate(value->text);
  if (!date)
    Refuse(place.At(key), *value, text::Concat({"\"", value->text, "\" is not a date"}));
  return date;
}

// true and false, also as the texts "true" and "false" that some of Microsoft's files hold.
bool FlagMember(const JsonPlace& place, const json::Value& object, const char* key) {
  const json::Value* value = object.Find(key);
  if (value == nullptr)
    Refuse(place, object, text::Concat({"\"", key, "\" is missing"}));
  if (value->kind == json::Value::Kind::Bool)
    return value->boolean;
  if (value->kind == json::Value::Kind::String && (value->text == "true" || value->text == "false"))
    return value->text == "true";
  RefuseKind(place.At(key), *value, json::Value::Kind::Bool);
}

// UTF-8 with or without its byte-order mark, or UTF-16 with one (Windows PowerShell's `>`).
std::string FileText(std::string_view bytes, const std::string& name) {
  const std::optional<std::string> utf8 = text::Utf8FromFileBytes(bytes);
  if (!utf8)
    throw SupportDataError(name + ": not well-formed UTF-16");
  return *utf8;
}

json::Value ParseFile(const ReleaseFile& file, std::size_t maxBytes) {
  try {
    return json::Parse(FileText(file.text, file.name), {maxBytes, 64});
  } catch (const json::ParseError& error) {
    throw SupportDataError(file.name + ":" + error.Message());
  }
}

const json::Value& ArrayAt(const JsonPlace& place, const json::Value& root, const char* key) {
  if (root.kind != json::Value::Kind::Object)
    RefuseKind(place, root, json::Value::Kind::Object);
  return MemberOf(place, root, key, json::Value::Kind::Array, true);
}

const json::Value& ObjectAt(const JsonPlace& place, const json::Value& list, std::size_t i) {
  const json::Value& item = list.items[i];
  if (item.kind != json::Value::Kind::Object)
    RefuseKind(place, item, json::Value::Kind::Object);
  return item;
}

bool IsBefore(const std::string& installed, const std::string& other) {
  const std::optional<Version> a = Version::Parse(installed);
  const std::optional<Version> b = Version::Parse(other);
  return a && b && Compare(*a, *b) < 0;
}

// An index entry's channel: "8.0", never "08.0" or "8", so that each has one name.
std::string ChannelName(const JsonPlace& place, const json::Value& item) {
  const json::Value& version =
      MemberOf(place, item, "channel-version", json::Value::Kind::String, true);
  const std::optional<Version> parsed = Version::Parse(version.text);
  if (!parsed || parsed->Numbers().size() != 2 || parsed->ChannelText() != version.text)
    Refuse(place.At("channel-version"), version,
           text::Concat({"\"", version.text, "\" is not a channel such as \"8.0\""}));
  return version.text;
}

// The release a file's "latest-*" members describe; its security flag where the file has one.
Release LatestOf(const JsonPlace& place, const json::Value& item, bool withSecurity) {
  Release latest;
  latest.version = VersionMember(place, item, "latest-release", withSecurity);
  latest.date = DateMember(place, item, "latest-release-date");
  latest.runtime = VersionMember(place, item, "latest-runtime", false);
  latest.sdk = VersionMember(place, item, "latest-sdk", false);
  if (withSecurity)
    latest.security = FlagMember(place, item, "security");
  return latest;
}

std::string ComponentVersion(const JsonPlace& place, const json::Value& release, const char* key) {
  const json::Value* component = release.Find(key);
  if (component == nullptr || IsPlaceholder(*component))
    return std::string();
  if (component->kind != json::Value::Kind::Object)
    RefuseKind(place.At(key), *component, json::Value::Kind::Object);
  return VersionMember(place.At(key), *component, "version", false);
}

Release ReleaseOf(const JsonPlace& place, const json::Value& item) {
  Release release;
  release.version = VersionMember(place, item, "release-version", true);
  release.date = DateMember(place, item, "release-date");
  release.security = FlagMember(place, item, "security");
  release.runtime = ComponentVersion(place, item, "runtime");
  release.aspnetcore = ComponentVersion(place, item, "aspnetcore-runtime");
  release.windowsDesktop = ComponentVersion(place, item, "windowsdesktop");
  release.sdk = ComponentVersion(place, item, "sdk");
  const json::Value* cves = item.Find("cve-list");
  if (cves != nullptr && cves->kind == json::Value::Kind::Array) {
    for (std::size_t i = 0; i < cves->items.size(); ++i) {
      const JsonPlace at = place.At("cve-list", i);
      const json::Value& cve = ObjectAt(at, *cves, i);
      release.cves.push_back({MemberOf(at, cve, "cve-id", json::Value::Kind::String, true).text,
                              MemberOf(at, cve, "cve-url", json::Value::Kind::String, false).text});
    }
  }
  return release;
}

void FillIfEmpty(std::string& into, const std::string& from) {
  if (into.empty())
    into = from;
}

// One release known twice: what either says is kept, the channel file's own details first.
void MergeRelease(Release& into, const Release& other) {
  if (!into.date)
    into.date = other.date;
  into.security = into.security || other.security;
  FillIfEmpty(into.runtime, other.runtime);
  FillIfEmpty(into.aspnetcore, other.aspnetcore);
  FillIfEmpty(into.windowsDesktop, other.windowsDesktop);
  FillIfEmpty(into.sdk, other.sdk);
  if (into.cves.empty())
    into.cves = other.cves;
}

void AddRelease(std::vector<Release>& releases, Release release) {
  if (release.version.empty())
    return;
  for (Release& known : releases) {
    if (known.version == release.version) {
      MergeRelease(release, known);
      known = std::move(release);
      return;
    }
  }
  releases.push_back(std::move(release));
}

// Newest first by the version versionOf gives; two alike, or one that does not parse, stay in
// the order they came in.
template <typename T, typename VersionOf>
void SortNewestFirst(std::vector<T>& items, VersionOf versionOf) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return IsBefore(versionOf(b), versionOf(a)); });
}
// A release's or a channel's own version.
constexpr auto kOwnVersion = [](const auto& item) -> const std::string& { return item.version; };

// The channel's releases.json joined into what the index says of it. An older file than the
// index (or an empty one) leaves the index's latest release as it is, and the channel is not
// complete then: releases between the two are unknown.
void JoinChannelFile(Channel& channel, const ReleaseFile& file) {
  const json::Value root = ParseFile(file, kMaxChannelReleasesBytes);
  const JsonPlace top{file.name, "$"};
  const json::Value& list = ArrayAt(top, root, "releases");
  const std::string version = ChannelName(top, root);
  if (version != channel.version)
    Refuse(top.At("channel-version"), *root.Find("channel-version"),
           text::Concat({"the file names channel ", version, ", but it is the file of channel ",
                         channel.version}));
  const std::string indexLatest = channel.releases.empty() ? "" : channel.releases[0].version;
  if (channel.phase == SupportPhase::Unknown)
    channel.phase = ParseSupportPhase(
        MemberOf(top, root, "support-phase", json::Value::Kind::String, false).text);
  if (!channel.eol)
    channel.eol = DateMember(top, root, "eol-date");
  AddRelease(channel.releases, LatestOf(top, root, false));
  bool covers = indexLatest.empty();
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const JsonPlace place = top.At("releases", i);
    Release release = ReleaseOf(place, ObjectAt(place, list, i));
    covers = covers || !IsBefore(release.version, indexLatest);
    AddRelease(channel.releases, std::move(release));
  }
  channel.complete = covers && !list.items.empty();
}

// ---- judging ---------------------------------------------------------------------------------

// Supported up to and including the last day: Microsoft's lifecycle dates are the last day of
// support ("support ends on"), the final patch being released on it.
bool SupportedUpTo(const Date& lastDay, const Date& asOf) {
  return asOf <= lastDay;
}

// Notes of an entry, one after another.
void AddNote(Support& support, std::string_view words) {
  support.note = text::Concat({support.note, support.note.empty() ? "" : "; ", words});
}

// 3.5 SP1 is a product of its own, with its own end, from Windows 10 1809 and Windows Server
// 2019 (build 17763) on; on an earlier Windows it is a component that follows that Windows.
constexpr std::uint32_t kFirstBuildOwn35Sp1 = 17763;
constexpr char k35Sp1[] = "3.5 SP1";

bool IsSp1Of35(const FrameworkEntry& entry) {
  return entry.product == "3.5" && entry.servicePack.value_or(0) >= 1;
}

bool FollowsWindows(const FrameworkLifecycle& row, const WindowsInfo& windows) {
  return std::string_view(row.product) == k35Sp1 && windows.build &&
         *windows.build < kFirstBuildOwn35Sp1;
}

// A product's last day on that Windows: none where the row gives none, or where the product
// follows the Windows, whose own end the data does not hold.
std::optional<Date> LastDayOn(const FrameworkLifecycle& row, const WindowsInfo& windows) {
  return FollowsWindows(row, windows) ? std::nullopt : row.ends;
}

bool FrameworkSupportedOn(const FrameworkLifecycle& row, const WindowsInfo& windows,
                          const Date& asOf) {
  const std::optional<Date> lastDay = LastDayOn(row, windows);
  return !lastDay || SupportedUpTo(*lastDay, asOf);
}

// The product to move to from a .NET Framework that has ended: 3.5 SP1 runs what was built for
// the products before it (later in the table, which is newest first) while it is supported;
// beyond that, and for every 4.x, the newest 4.x that the computer's Windows can take (4.8.1 is
// not for Windows 10 1607 or Windows Server 2016 and 2019).
std::string FrameworkSuccessor(const std::string& product, const Date& asOf,
                               const WindowsInfo& windows) {
  for (const FrameworkLifecycle& row : FrameworkLifecycles()) {
    if (product == row.product)
      break;  // 3.5 SP1 itself, or a product after it
    if (std::string_view(row.product) == k35Sp1 && FrameworkSupportedOn(row, windows, asOf))
      return text::Concat({".NET Framework ", k35Sp1});
  }
  const char* newest = NewestFrameworkFor(windows);
  if (newest == nullptr)
    return text::Concat(
        {".NET Framework ", ReleaseProducts().back(), ", or the newest its Windows allows"});
  return text::Concat({".NET Framework ", newest});
}

// The product whose lifecycle row judges the entry, with what the entry is judged as in a note.
// fullProduct: the product v4\Full names when it is installed, else empty.
std::string LifecycleProductOf(const FrameworkEntry& entry, bool hasSp1Of35,
                               const std::string& fullProduct, Support& support) {
  std::string product = entry.product;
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
  if (IsSp1Of35(entry))
    product = k35Sp1;
  // 3.5 SP1 is built on 2.0 SP2 and 3.0 SP2, which are supported for as long as it is.
  if ((product == "2.0" || product == "3.0") && hasSp1Of35) {
    product = k35Sp1;
    support.note = "as part of 3.5 SP1";
  }
  return product;
}

void JudgeFramework(FrameworkEntry& entry, bool hasSp1Of35, const std::string& fullProduct,
                    const Date& asOf, const WindowsInfo& windows) {
  Support& support = entry.support;
  const std::string product = LifecycleProductOf(entry, hasSp1Of35, fullProduct, support);
  for (const FrameworkLifecycle& row : FrameworkLifecycles()) {
    if (product != row.product)
      continue;
    if (FollowsWindows(row, windows))
      AddNote(support, "follows the Windows it runs on");
    else if (product == k35Sp1)
      AddNote(support, row.note);  // beside "as part of 3.5 SP1"
    else if (row.note != nullptr)
      support.note = row.note;
    if (!row.confirmed)
      AddNote(support, "end date not confirmed by Microsoft");
    support.ends = LastDayOn(row, windows);
    if (FrameworkSupportedOn(row, windows, asOf)) {
      support.status = SupportStatus::Supported;
    } else {
      support.status = SupportStatus::OutOfSupport;
      support.install = FrameworkSuccessor(product, asOf, windows);
    }
    return;
  }
}

// The day a release counts from: one without a date is never taken as released before the
// data's own date.
Date DayOf(const Release& release, const SupportData& data) {
  return release.date.value_or(data.date);
}

// Out on asOf: released on that day or before.
bool OutBy(const Release& release, const SupportData& data, const Date& asOf) {
  return DayOf(release, data) <= asOf;
}

// The version of the entry's own component in a release; the runtime's where the files give
// that alone (the index's latest release).
const std::string& ComponentOf(const Release& release, const RuntimeEntry& entry) {
  if (entry.kind == RuntimeKind::Sdk)
    return release.sdk;
  if (entry.name == detail::kAspNetCoreName && !release.aspnetcore.empty())
    return release.aspnetcore;
  if (entry.name == detail::kWindowsDesktopName && !release.windowsDesktop.empty())
    return release.windowsDesktop;
  return release.runtime;
}

// The channel's release day: the first day of a release that is no pre-release ("8.0.0");
// nullopt while there is none. A channel whose files list no such release but that Microsoft
// calls supported or ended was released before the files' time.
std::optional<Date> ReleaseDay(const Channel& channel, const SupportData& data) {
  std::optional<Date> first;
  for (const Release& release : channel.releases) {
    const std::optional<Version> version = Version::Parse(release.version);
    if (version && !version->IsPrerelease() && (!first || DayOf(release, data) < *first))
      first = DayOf(release, data);
  }
  if (first)
    return first;
  if (channel.phase == SupportPhase::Active || channel.phase == SupportPhase::Maintenance ||
      channel.phase == SupportPhase::Eol)
    return Date{1, 1, 1};
  return std::nullopt;
}

bool ReleasedOn(const Channel& channel, const SupportData& data, const Date& asOf) {
  const std::optional<Date> day = ReleaseDay(channel, data);
  return day && *day <= asOf;
}

// The release out by asOf with the newest version of the entry's component, security ones
// only if asked. By the component's version, not the release's: Microsoft's older files name
// an SDK's release by the SDK ("2.2.300") and its runtime is older than the channel's newest.
const Release* NewestOn(const Channel& channel, const RuntimeEntry& entry, const SupportData& data,
                        const Date& asOf, bool securityOnly) {
  const Release* newest = nullptr;
  for (const Release& release : channel.releases) {
    const std::string& version = ComponentOf(release, entry);
    if (version.empty() || !OutBy(release, data, asOf) || (securityOnly && !release.security))
      continue;
    if (newest == nullptr || IsBefore(ComponentOf(*newest, entry), version))
      newest = &release;
  }
  return newest;
}

const Release* LatestOn(const Channel& channel, const RuntimeEntry& entry, const SupportData& data,
                        const Date& asOf) {
  return NewestOn(channel, entry, data, asOf, false);
}

// Whether a released channel is supported on a day: up to its end of support; a channel
// Microsoft calls ended without a date is out of support.
std::optional<bool> ChannelSupportedOn(const Channel& channel, const Date& asOf) {
  if (channel.eol)
    return SupportedUpTo(*channel.eol, asOf);
  if (channel.phase == SupportPhase::Eol)
    return false;
  if (channel.phase == SupportPhase::Unknown)
    return std::nullopt;
  return true;
}

// What to move to from a .NET channel that is out of support: every supported channel's newest
// release of that day, newest first.
std::string SupportedChannels(const SupportData& data, const RuntimeEntry& entry,
                              const Date& asOf) {
  std::string list;
  for (const Channel& channel : data.channels) {
    if (!ReleasedOn(channel, data, asOf) || !ChannelSupportedOn(channel, asOf).value_or(false))
      continue;
    const Release* latest = LatestOn(channel, entry, data, asOf);
    if (latest == nullptr)
      continue;
    const std::string& version = ComponentOf(*latest, entry);
    const std::optional<Version> parsed = Version::Parse(version);
    if (!parsed || parsed->IsPrerelease())
      continue;
    list = text::Concat({list, list.empty() ? "" : " or ", version});
  }
  return list;
}

// A pre-release: on and after its channel's release day the release replaces it; before, a
// later pre-release does; the newest one is supported only while Microsoft gives the channel a
// go-live licence (phases go-live and rc) and only as of the data's day.
void JudgePrerelease(Support& support, const Version& version, const Channel& channel,
                     const RuntimeEntry& entry, const SupportData& data, const Date& asOf) {
  const Release* latest = LatestOn(channel, entry, data, asOf);
  const std::string latestVersion = latest == nullptr ? "" : ComponentOf(*latest, entry);
  // The channel's last day is not the pre-release's.
  support.ends.reset();
  if (ReleasedOn(channel, data, asOf)) {
    support.status = SupportStatus::OutOfSupport;
    support.superseded = true;
    support.note =
        text::Concat({"a pre-release of ", channel.version, ", which has been released"});
    // Never what is there, or older: the data may know no release beyond this pre-release.
    if (IsBefore(version.Text(), latestVersion))
      support.install = latestVersion;
    return;
  }
  if (IsBefore(version.Text(), latestVersion)) {
    support.status = SupportStatus::OutOfSupport;
    support.superseded = true;
    support.note =
        text::Concat({"a pre-release of ", channel.version, ", superseded by ", latestVersion});
    support.install = latestVersion;
    return;
  }
  const bool goLive = channel.phase == SupportPhase::GoLive || channel.phase == SupportPhase::Rc;
  if (goLive && data.date <= asOf && latest == &channel.releases.front()) {
    support.status = SupportStatus::Supported;
    support.note = "a go-live release, supported in production";
    return;
  }
  support.status = SupportStatus::Unknown;
  support.note = "a preview, not supported in production";
}

// Security: the newest security release out by asOf with the entry's component. Installed
// older than that, a fix is missing; otherwise nothing newer of that kind exists, as far as the
// data knows every security release (complete) or the installed one is the newest it knows.
// The CVE ids the channel's security releases out by asOf fix and the installed patch does not
// have, newest release first, each once.
std::vector<std::string> CvesMissing(const RuntimeEntry& entry, const Channel& channel,
                                     const SupportData& data, const Date& asOf) {
  std::vector<const Release*> fixes;
  for (const Release& release : channel.releases) {
    const std::string& version = ComponentOf(release, entry);
    if (release.security && !version.empty() && OutBy(release, data, asOf) &&
        IsBefore(entry.version, version))
      fixes.push_back(&release);
  }
  SortNewestFirst(fixes, [&](const Release* release) -> const std::string& {
    return ComponentOf(*release, entry);
  });
  std::vector<std::string> ids;
  for (const Release* release : fixes) {
    for (const Cve& cve : release->cves) {
      if (std::find(ids.begin(), ids.end(), cve.id) == ids.end())
        ids.push_back(cve.id);
    }
  }
  return ids;
}

void JudgeSecurity(Support& support, const RuntimeEntry& entry, const Channel& channel,
                   const SupportData& data, const Date& asOf) {
  if (const Release* release = NewestOn(channel, entry, data, asOf, true)) {
    const std::string& version = ComponentOf(*release, entry);
    support.securityFixMissing = IsBefore(entry.version, version);
    if (!*support.securityFixMissing)
      return;
    support.securityPatch = version;
    support.securityPatchDate = release->date;
    // The newest release of that day carries the fix and every one before it; a channel out
    // of support is left for a supported one.
    if (support.status != SupportStatus::OutOfSupport)
      support.install = support.latestPatch.empty() || IsBefore(support.latestPatch, version)
                            ? version
                            : support.latestPatch;
    return;
  }
  if (channel.complete ||
      (!support.latestPatch.empty() && !IsBefore(entry.version, support.latestPatch)))
    support.securityFixMissing = false;
}

void JudgeRuntime(RuntimeEntry& entry, const SupportData& data, const Date& asOf) {
  Support& support = entry.support;
  const std::optional<Version> version = Version::Parse(entry.version);
  if (!version)
    return;
  const std::string channelName = version->ChannelText();
  const auto channel = std::find_if(data.channels.begin(), data.channels.end(),
                                    [&](const Channel& c) { return c.version == channelName; });
  if (channel == data.channels.end()) {
    support.note = "channel " + channelName + " is not in the support data";
    return;
  }
  const bool sdk = entry.kind == RuntimeKind::Sdk;
  if (const Release* latest = LatestOn(*channel, entry, data, asOf))
    support.latestPatch = ComponentOf(*latest, entry);
  if (const std::optional<bool> supported = ChannelSupportedOn(*channel, asOf)) {
    support.ends = channel->eol;
    support.status = *supported ? SupportStatus::Supported : SupportStatus::OutOfSupport;
  } else {
    support.note = "support phase not known";
  }
  if (version->IsPrerelease())
    JudgePrerelease(support, *version, *channel, entry, data, asOf);
  if (support.status == SupportStatus::OutOfSupport && !support.superseded)
    support.install = SupportedChannels(data, entry, asOf);
  // An SDK's security fixes ship in the runtime it carries, which is judged as its own entry.
  if (!sdk && !support.superseded) {
    JudgeSecurity(support, entry, *channel, data, asOf);
    if (support.securityFixMissing)
      support.cvesMissing = CvesMissing(entry, *channel, data, asOf);
    // Microsoft's files list what was fixed while the channel was serviced, nothing after.
    if (support.status == SupportStatus::OutOfSupport)
      AddNote(support, "vulnerabilities found after its end are not fixed for it");
  }
}

}  // namespace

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

SupportPhase ParseSupportPhase(std::string_view text) {
  struct Word {
    std::string_view text;
    SupportPhase phase;
  };
  static constexpr Word kWords[] = {
      {"preview", SupportPhase::Preview},
      {"go-live", SupportPhase::GoLive},
      {"rc", SupportPhase::Rc},
      {"active", SupportPhase::Active},
      {"current", SupportPhase::Active},
      {"lts", SupportPhase::Active},
      {"maintenance", SupportPhase::Maintenance},
      {"eol", SupportPhase::Eol},
  };
  for (const Word& word : kWords) {
    if (word.text == text)
      return word.phase;
  }
  return SupportPhase::Unknown;
}

SupportData ReadReleaseFiles(const ReleaseFile& index, const ChannelFileReader& channelFile) {
  const json::Value root = ParseFile(index, kMaxIndexBytes);
  const JsonPlace top{index.name, "$"};
  const json::Value& list = ArrayAt(top, root, "releases-index");
  if (list.items.empty())
    Refuse(top.At("releases-index"), list, "the index names no channel");
  SupportData data;
  data.source = index.name;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const JsonPlace place = top.At("releases-index", i);
    const json::Value& item = ObjectAt(place, list, i);
    Channel channel;
    channel.version = ChannelName(place, item);
    for (const Channel& other : data.channels) {
      if (other.version == channel.version)
        Refuse(place.At("channel-version"), *item.Find("channel-version"),
               text::Concat({"channel ", channel.version, " is listed twice"}));
    }
    channel.phase = ParseSupportPhase(
        MemberOf(place, item, "support-phase", json::Value::Kind::String, true).text);
    channel.releaseType =
        MemberOf(place, item, "release-type", json::Value::Kind::String, false).text;
    channel.eol = DateMember(place, item, "eol-date");
    AddRelease(channel.releases, LatestOf(place, item, true));
    data.channels.push_back(std::move(channel));
  }
  for (Channel& channel : data.channels) {
    if (const std::optional<ReleaseFile> file = channelFile(channel.version))
      JoinChannelFile(channel, *file);
    SortNewestFirst(channel.releases, kOwnVersion);
    for (const Release& release : channel.releases) {
      if (release.date)
        data.date = std::max(data.date, *release.date);
    }
  }
  SortNewestFirst(data.channels, kOwnVersion);
  return data;
}

void JudgeSupport(MachineSurvey& machine, const SupportData& data, const Date& asOf) {
  const bool hasSp1Of35 = std::any_of(
      machine.frameworks.begin(), machine.frameworks.end(),
      [](const FrameworkEntry& e) { return e.state == EntryState::Installed && IsSp1Of35(e); });
  std::string fullProduct;
  for (const FrameworkEntry& entry : machine.frameworks) {
    if (entry.key == "v4\\Full" && entry.state == EntryState::Installed &&
        entry.product != "4.0 Full")
      fullProduct = entry.product;
  }
  for (FrameworkEntry& entry : machine.frameworks) {
    entry.support = Support();
    JudgeFramework(entry, hasSp1Of35, fullProduct, asOf, machine.windows);
  }
  for (RuntimeEntry& entry : machine.runtimes) {
    entry.support = Support();
    JudgeRuntime(entry, data, asOf);
  }
}

std::string CveLink(const SupportData& data, std::string_view id) {
  for (const Channel& channel : data.channels) {
    for (const Release& release : channel.releases) {
      for (const Cve& cve : release.cves) {
        if (cve.id == id && !cve.url.empty())
          return cve.url;
      }
    }
  }
  return std::string();
}

DataAge AgeOf(const SupportData& data, const Date& asOf) {
  DataAge age;
  age.days = DaysBetween(data.date, asOf);
  age.stale = age.days > kStaleAfterDays;
  return age;
}

}  // namespace survey

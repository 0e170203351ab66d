// Is it supported and patched? The lifecycle of every .NET Framework product and .NET channel,
// built in (survey/SupportData.cpp, from the reduced copy of Microsoft's release files in
// data/releases) or read from an administrator's copy of Microsoft's own files, and the judgement
// of each entry of a machine on a given day. Nothing here goes on the network.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Exception.h"
#include "survey/Date.h"
#include "survey/Survey.h"

namespace survey {

// "supported", "out_of_support", "unknown": the JSON and CSV tokens.
const char* SupportStatusToken(SupportStatus status);

// One .NET Framework product's end of support. ends is nullopt where the product follows the
// lifecycle of the Windows it is installed on.
struct FrameworkLifecycle {
  const char* product;       // as FrameworkEntry::product names it, "3.5 SP1" for 3.5 with SP 1
  std::optional<Date> ends;  // the last day of support
  const char* note;          // nullptr when none
  const char* source;        // the Microsoft page the date is from
  bool confirmed;            // false: no Microsoft page available to us confirms the date
};

// Microsoft's support-phase, read once: "current" and "lts" are the words the oldest files use
// for what later ones call "active".
enum class SupportPhase { Preview, GoLive, Rc, Active, Maintenance, Eol, Unknown };
SupportPhase ParseSupportPhase(std::string_view text);

// A vulnerability a security release fixes, as the release's cve-list names it.
struct Cve {
  std::string id;   // cve-id, "CVE-2026-50651"
  std::string url;  // cve-url: the page the file links it to; empty when none
  bool operator==(const Cve&) const = default;
};

// One release of a channel as the index and the channel's releases.json give it together.
struct Release {
  std::string version;         // release-version, "8.0.5", "9.0.0-rc.2"
  std::optional<Date> date;    // release-date; nullopt where the files give none
  bool security = false;       // either file marks it as a security release
  std::string runtime;         // runtime.version; empty when the release has none
  std::string aspnetcore;      // aspnetcore-runtime.version
  std::string windowsDesktop;  // windowsdesktop.version
  std::string sdk;             // sdk.version: the newest SDK of the release
  std::vector<Cve> cves;       // cve-list, as listed
  bool operator==(const Release&) const = default;
};

// One .NET (Core) / .NET 5+ channel.
struct Channel {
  std::string version;  // "8.0"
  SupportPhase phase = SupportPhase::Unknown;
  std::string releaseType;  // "lts", "sts"; empty when not given
  std::optional<Date> eol;  // null: not published
  // Newest first by release-version. Every release when the channel's releases.json was read
  // (complete); otherwise the index's latest release only.
  std::vector<Release> releases;
  bool complete = false;
  bool operator==(const Channel&) const = default;
};

struct SupportData {
  std::string source = "built-in";  // or the index file's name
  Date date;                        // the newest release date the data holds
  std::vector<Channel> channels;    // newest first
};

// The data is stale past this many days: Microsoft's releases come monthly, so more than one
// security release can be missing from it.
inline constexpr long kStaleAfterDays = 35;

std::span<const FrameworkLifecycle> FrameworkLifecycles();
const SupportData& BuiltInSupportData();

// A release file that is not what Microsoft publishes: "<name>: <line:column or JSON path>:
// <what>".
class SupportDataError : public Exception {
 public:
  using Exception::Exception;
};

// The largest index accepted: Microsoft's is about 7 KB with fourteen channels, so 1 MiB leaves
// room for a century of channels while bounding what a wrong file can cost.
inline constexpr std::size_t kMaxIndexBytes = 1 << 20;
// The largest releases.json accepted: the longest-lived channels' files (every patch, every
// download and its hash) are a few MiB; 64 MiB is ten times that and still bounded.
inline constexpr std::size_t kMaxChannelReleasesBytes = 64u << 20;

// A channel's releases.json: its text and its name for messages, or nullopt when there is none.
struct ReleaseFile {
  std::string name;
  std::string text;
};
using ChannelFileReader = std::function<std::optional<ReleaseFile>(const std::string& channel)>;

// releases-index.json (releases-index[] of channel-version, latest-release, latest-release-date,
// latest-runtime, latest-sdk, security, support-phase, release-type, eol-date) joined with each
// channel's releases.json that channelFile gives (releases[] of release-version, release-date,
// security, cve-list, runtime, aspnetcore-runtime, windowsdesktop and sdk versions). Neither
// replaces the other: a release either names stays known with its date and security flag. A
// channel file must be of its own channel. Texts may carry a byte-order mark (UTF-8, UTF-16).
// Raises SupportDataError.
SupportData ReadReleaseFiles(const ReleaseFile& index, const ChannelFileReader& channelFile);

// Fills in every entry's support, as judged on asOf.
void JudgeSupport(MachineSurvey& machine, const SupportData& data, const Date& asOf);

// The page the data links a CVE id to, or "" when it names none.
std::string CveLink(const SupportData& data, std::string_view id);

// The data's age on the day judged, and whether later security releases can be missing from it.
struct DataAge {
  long days = 0;
  bool stale = false;
};
DataAge AgeOf(const SupportData& data, const Date& asOf);

}  // namespace survey

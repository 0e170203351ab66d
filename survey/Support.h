// Is it supported and patched? The lifecycle of every .NET Framework product and .NET channel,
// built in with its date (survey/SupportData.cpp) or read from an administrator's copy of
// Microsoft's own release index, and the judgement of each entry of an inventory on a given day.
// Nothing here goes on the network.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Exception.h"
#include "survey/Survey.h"

namespace survey {

// "YYYY-MM-DD" with a day the calendar has (29 February in leap years only); nullopt otherwise.
std::optional<Date> ParseDate(std::string_view text);
std::string DateText(const Date& date);
// "supported", "out_of_support", "unknown": the JSON and CSV tokens.
const char* SupportStatusToken(SupportStatus status);

// One .NET Framework product's end of support. ends is null where the product follows the
// lifecycle of the Windows it is installed on.
struct FrameworkLifecycle {
  const char* product;  // as FrameworkEntry::product names it, "3.5 SP1" for 3.5 with SP 1
  const char* ends;     // "YYYY-MM-DD", or nullptr
  const char* note;     // nullptr when none
};

struct Patch {
  std::string runtime;  // the runtime's version, "8.0.34"
  std::optional<Date> date;
};

// One .NET (Core) / .NET 5+ channel, as releases-index.json has it.
struct Channel {
  std::string version;  // "8.0"
  std::string phase;    // support-phase: "preview", "go-live", "active", "maintenance", "eol"
  std::optional<Date> eol;
  std::string latestRuntime;  // latest-runtime
  std::string latestSdk;      // latest-sdk; empty when not known
  std::optional<Date> latestDate;
  // Releases marked as security ones, newest first. Complete when they come from the channel's
  // releases.json; otherwise at most the newest one known.
  std::vector<Patch> securityPatches;
  bool securityComplete = false;
};

struct SupportData {
  std::string source = "built-in";  // or the index file's name
  Date date;                        // the newest release date the data holds
  std::vector<Channel> channels;    // newest first
};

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

// releases-index.json: releases-index[] of channel-version, latest-release,
// latest-release-date, latest-runtime, latest-sdk, security, support-phase, eol-date. Raises
// SupportDataError.
SupportData ReadReleasesIndex(std::string_view text, const std::string& name);
// A channel's releases.json (releases[] of release-version, release-date, security,
// runtime.version): every security release of the channel it names, which must be one of
// data's. Raises SupportDataError.
void ReadChannelReleases(SupportData& data, std::string_view text, const std::string& name);

// Fills in every entry's support, as judged on asOf.
void JudgeSupport(MachineSurvey& inventory, const SupportData& data, const Date& asOf);

}  // namespace survey

// Which support data judges list's and audit's entries, and on which day: the built-in data or
// Microsoft's files named by --releases, --as-of or today, and whether the data is too old.
#pragma once

#include <optional>
#include <string>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Hosts.h"
#include "survey/Support.h"

namespace cli {

// Which support data the entries' support was judged with, and on which day.
struct SupportContext {
  std::string source;  // "built-in" or the --releases file
  survey::Date date;   // the data's
  survey::Date asOf;   // the day judged
  long ageDays = 0;    // from date to asOf
  bool stale = false;  // later security releases can be missing from the data
};

// The one line that says the data is stale: "support data of 2026-07-14 is 172 days old: later
// security releases are not known to it; --releases FILE gives newer".
std::string StaleWords(const SupportContext& support);

struct Judging {
  std::optional<survey::SupportData> loaded;  // from --releases
  SupportContext context;
  // The loaded data, or the built-in, unpacked only when it is what judges. Asked for, not kept
  // as a pointer, so that a Judging returned or copied never points into another one.
  const survey::SupportData& Data() const {
    return loaded ? *loaded : survey::BuiltInSupportData();
  }
};

// The support data and the day the options ask for. Raises UsageError for a day that is none,
// survey::SupportDataError for data that cannot be read or is older than --max-data-age; says
// on stderr when the data is stale.
Judging LoadJudging(const Options& options, Environment& environment);

// The computer's entries judged, when it could be surveyed.
void Judge(HostResult& host, const Judging& judging);

}  // namespace cli

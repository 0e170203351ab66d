// The verdicts every command shares, asked of the survey once so that check, audit, list and
// fleet cannot disagree: what counts as there for the .NET host, which unread values decide an
// answer, and what kind of finding an entry's support is.
#pragma once

#include <optional>
#include <string_view>

#include "survey/Survey.h"
#include "survey/Version.h"

namespace survey {

// Whether a runtime or SDK in this state is there for the host to run: on this computer only
// what its folder proves; on a remote one, whose folders are not read, its registry record.
bool CountsAsInstalled(RuntimeState state, bool remote);
// The state a RuntimeStateToken names; nullopt for any other text.
std::optional<RuntimeState> RuntimeStateFromToken(std::string_view token);
// Whether audit judges an entry: it counts as installed, and is of the architecture asked for
// ("" or "any": every one).
bool IsAudited(const RuntimeEntry& entry, bool remote, std::string_view architecture);

// Whether the host would run a program built for wanted on entry (version, its parsed version;
// architecture "": any): it rolls forward within a major version, never across one, and by
// default never from a release to a preview; it runs only what is built for the process's
// architecture, and only what counts as installed.
bool RollsForwardTo(const RuntimeEntry& entry, const Version& version, const Version& wanted,
                    std::string_view architecture, bool remote);

// Whether a value or key that could not be read leaves an answer undecided: a key above the
// generations' or of .NET 5+; of a generation's key, the key itself and what says that it is
// installed, which product it is and with which service pack (every value of 1.0's, which keeps
// them in values of its own). What is not known must not be taken for "not installed".
bool Decides(const ReadFailure& failure);
// The first deciding failure of a generation's key (FrameworkEntry::key), or nullptr.
const ReadFailure* DecidingFailureOf(const MachineSurvey& machine, std::string_view key);

// What audit reports of an entry, if anything.
enum class Finding { OutOfSupport, SecurityFixMissing, Unknown };
// "out_of_support", "security_fix_missing", "unknown": the JSON and CSV tokens.
const char* FindingToken(Finding finding);
// Out of support before a missing security release (whose channel is then over anyway), and
// support not known; nullopt when the entry is supported and patched as far as the data knows.
std::optional<Finding> FindingOf(const Support& support);

}  // namespace survey

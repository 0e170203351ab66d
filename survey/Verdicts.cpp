/*
 * Turns survey results into verdicts: which runtimes count as present, which read failures leave
 * an answer open, and what finding an entry's support amounts to. The runtime checks share
 * CountsAsInstalled, so local and remote machines differ in one place. Nothing here keeps state;
 * FindingOf reads what JudgeSupport filled in, so judging comes first.
 */
#include "survey/Verdicts.h"

#include <algorithm>
#include <iterator>

#include "platform/runtime/Text.h"

namespace survey {

bool CountsAsInstalled(RuntimeState state, bool remote) {
  return state == RuntimeState::Installed || (remote && state == RuntimeState::Unverified);
}

std::optional<RuntimeState> RuntimeStateFromToken(std::string_view token) {
  for (RuntimeState state : {RuntimeState::Installed, RuntimeState::Incomplete,
                             RuntimeState::RegisteredOnly, RuntimeState::Unverified}) {
    if (token == RuntimeStateToken(state))
      return state;
  }
  return std::nullopt;
}

// For wanted 8.0.5, 8.0.11 passes but 8.0.4 and 9.0.0 fail; a pre-release never passes, even when
// wanted is one.
bool RollsForwardTo(const RuntimeEntry& entry, const Version& version, const Version& wanted,
                    std::string_view architecture, bool remote) {
  return version.Major() == wanted.Major() && !version.IsPrerelease() &&
         Compare(version, wanted) >= 0 && CountsAsInstalled(entry.state, remote) &&
         (architecture.empty() || text::EqualsIgnoringAsciiCase(entry.architecture, architecture));
}

// Unlike in RollsForwardTo, "any" matches every architecture here, as an empty text does.
bool IsAudited(const RuntimeEntry& entry, bool remote, std::string_view architecture) {
  return CountsAsInstalled(entry.state, remote) &&
         (architecture.empty() || architecture == "any" ||
          text::EqualsIgnoringAsciiCase(entry.architecture, architecture));
}

bool Decides(const ReadFailure& failure) {
  if (failure.scope == kAllFrameworksScope || failure.scope == kRuntimesScope)
    return true;
  for (const FrameworkGeneration& generation : FrameworkGenerations()) {
    if (failure.scope != generation.key)
      continue;
    // The empty name is the key itself; a failed "Version" decides nothing except under
    // PolicyValue, where any value may matter.
    constexpr std::string_view kDeciding[] = {"", "Release", "Install", "SP", "InstallSuccess"};
    return generation.rule == InstallRule::PolicyValue ||
           std::find(std::begin(kDeciding), std::end(kDeciding), failure.value) !=
               std::end(kDeciding);
  }
  return false;
}

// Scopes must match exactly, so an NDP-wide failure is not found under a generation's key. The
// pointer is into machine.failures.
const ReadFailure* DecidingFailureOf(const MachineSurvey& machine, std::string_view key) {
  for (const ReadFailure& failure : machine.failures) {
    if (failure.scope == key && Decides(failure))
      return &failure;
  }
  return nullptr;
}

const char* FindingToken(Finding finding) {
  switch (finding) {
    case Finding::OutOfSupport:
      return "out_of_support";
    case Finding::SecurityFixMissing:
      return "security_fix_missing";
    case Finding::Unknown:
      return "unknown";
  }
  return "";
}

std::optional<Finding> FindingOf(const Support& support) {
  if (support.status == SupportStatus::OutOfSupport)
    return Finding::OutOfSupport;
  if (support.status == SupportStatus::Unknown)
    return Finding::Unknown;
  // A nullopt, where the data cannot say, yields no finding.
  if (support.securityFixMissing.value_or(false))
    return Finding::SecurityFixMissing;
  return std::nullopt;
}

}  // namespace survey

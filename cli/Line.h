// One computer on one line, for engines that keep only a little of a script's output (an
// Intune remediation keeps 2,048 characters): list's and audit's --format line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/Hosts.h"

namespace cli {

// The most a computer's line holds, its "\n" included.
inline constexpr std::size_t kLineMaxBytes = 2048;

// What a computer's line counts: audit's findings of its installed entries.
struct LineCounts {
  std::size_t outOfSupport = 0;
  std::size_t securityFixMissing = 0;
  std::size_t unknown = 0;
  std::size_t cvesMissing = 0;  // the distinct CVE ids its findings are open to
  std::string staleDataDate;    // the support data's date when it is stale; empty when not
};

// What matters first: "NAME: ok" or "NAME: error: WHY"; the newest installed .NET Framework;
// each runtime's and the SDK's newest version per architecture among those audit judges
// (architecture as --arch has it); the counts; the result's time. Texts are TerminalText, each
// cut to a bounded length; runtimes that do not fit are "(+N more)".
std::string FormatLine(const HostResult& host, const LineCounts& counts,
                       std::string_view architecture);

}  // namespace cli

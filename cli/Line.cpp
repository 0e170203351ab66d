#include "cli/Line.h"

#include <algorithm>
#include <vector>

#include "cli/Output.h"
#include "platform/runtime/Text.h"
#include "survey/Verdicts.h"

namespace cli {

namespace {

// A text as the line shows it: TerminalText, and no longer than maxBytes, cut between two
// characters with "..." after what is kept.
std::string LineText(std::string_view text, std::size_t maxBytes) {
  std::string safe = TerminalText(text);
  if (safe.size() <= maxBytes)
    return safe;
  std::size_t keep = maxBytes - 3;
  while (keep > 0 && (static_cast<unsigned char>(safe[keep]) & 0xC0) == 0x80)
    --keep;
  safe.resize(keep);
  return safe + "...";
}

// How long each outside text may be on a line: a DNS name is at most 253 characters; a system
// message a few dozen words; versions and architectures are short, or hostile.
constexpr std::size_t kNameMaxBytes = 256;
constexpr std::size_t kErrorMaxBytes = 512;
constexpr std::size_t kWordMaxBytes = 64;

// Each group's newest per architecture: "; netcore 8.0.5 x64", ", 8.0.4 x86", ... The survey
// lists a name's versions newest first.
std::vector<std::string> RuntimeItems(const HostResult& host, std::string_view architecture) {
  std::vector<std::string> items;
  for (const survey::RuntimeNaming& group : survey::SurveyedRuntimes()) {
    std::vector<std::string_view> seen;
    for (const survey::RuntimeEntry& entry : host.machine.runtimes) {
      if (entry.name != group.name || !survey::IsAudited(entry, !host.local, architecture) ||
          std::find(seen.begin(), seen.end(), entry.architecture) != seen.end())
        continue;
      items.push_back(text::Concat({seen.empty() ? "; " : ", ", seen.empty() ? group.word : "",
                                    seen.empty() ? " " : "", LineText(entry.version, kWordMaxBytes),
                                    entry.architecture.empty() ? "" : " ",
                                    LineText(entry.architecture, kWordMaxBytes)}));
      seen.push_back(entry.architecture);
    }
  }
  return items;
}

std::string CountsText(const LineCounts& counts) {
  return text::Concat({"; out_of_support ", std::to_string(counts.outOfSupport),
                       ", security_fix_missing ", std::to_string(counts.securityFixMissing),
                       ", unknown ", std::to_string(counts.unknown), ", cves_missing ",
                       std::to_string(counts.cvesMissing),
                       counts.staleDataDate.empty() ? "" : "; support data of ",
                       counts.staleDataDate, counts.staleDataDate.empty() ? "" : " stale"});
}

// The runtimes after head, in room bytes: all when they fit, else as many as leave room for
// the count of those that do not.
std::string FitRuntimes(const std::vector<std::string>& items, std::size_t headBytes,
                        std::size_t room) {
  constexpr std::size_t kMoreBytes = sizeof " (+18446744073709551615 more)" - 1;
  std::size_t total = headBytes;
  for (const std::string& item : items)
    total += item.size();
  const bool fits = total <= room;
  std::string out;
  std::size_t shown = 0;
  while (shown < items.size() &&
         (fits || headBytes + out.size() + items[shown].size() + kMoreBytes <= room))
    out += items[shown++];
  if (shown < items.size())
    out += " (+" + std::to_string(items.size() - shown) + " more)";
  return out;
}

}  // namespace

std::string FormatLine(const HostResult& host, const LineCounts& counts,
                       std::string_view architecture) {
  std::string line = LineText(host.computer, kNameMaxBytes);
  const std::string tail = "; generated_at " + LineText(host.generatedAt, kWordMaxBytes);
  if (!host.ok)
    return line + ": error: " + LineText(host.error, kErrorMaxBytes) + tail;
  line += ": ok; framework ";
  const auto newest = std::find_if(
      host.machine.frameworks.begin(), host.machine.frameworks.end(),
      [](const survey::FrameworkEntry& e) { return e.state == survey::EntryState::Installed; });
  line +=
      newest == host.machine.frameworks.end() ? "none" : LineText(newest->product, kWordMaxBytes);
  // The head and the tail always fit (their texts are bounded); runtimes fill what is left.
  const std::string end = CountsText(counts) + tail;
  const std::size_t room = kLineMaxBytes - 1 - end.size();
  return line + FitRuntimes(RuntimeItems(host, architecture), line.size(), room) + end;
}

}  // namespace cli

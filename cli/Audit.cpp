#include "cli/Audit.h"

#include <algorithm>
#include <optional>

#include "cli/Document.h"
#include "cli/Output.h"
#include "platform/runtime/JsonWriter.h"
#include "platform/runtime/Text.h"
#include "survey/Support.h"
#include "survey/Verdicts.h"

namespace cli {

namespace {

// The views are of the survey's texts, which outlive the findings.
struct Finding {
  std::string_view kind;  // "framework", "runtime", "sdk"
  std::string_view name;
  std::string_view version;
  std::string_view architecture;
  std::string_view finding;  // "out_of_support", "security_fix_missing", "unknown"
  std::string since;         // a date, or empty (null)
  std::string install;       // what to install, or empty (null)
  std::string message;       // the line, without the computer
  // The CVE ids the entry is open to (null where the data cannot say): the support's.
  const std::optional<std::vector<std::string>>* cves = nullptr;
  // What the support data says of the entry; null for a value that could not be read.
  const survey::Support* support = nullptr;
};

// The CSV's columns (after "computer") and the JSON object's members, in order: each a text
// (null where nullable and empty) or a list of texts (null where it has none).
struct FindingField {
  const char* name;
  std::string_view (*text)(const Finding& finding) = nullptr;
  const std::optional<std::vector<std::string>>* (*list)(const Finding& finding) = nullptr;
  bool nullable = false;
  // The CSV's cell: a list joined with ';'.
  std::string Cell(const Finding& finding) const {
    if (text != nullptr)
      return std::string(text(finding));
    const std::optional<std::vector<std::string>>* items = list(finding);
    return items != nullptr && *items ? text::Join(**items, ";") : "";
  }
  void Write(json::Writer& writer, const Finding& finding) const {
    if (text != nullptr) {
      const std::string_view value = text(finding);
      if (nullable && value.empty())
        writer.Null();
      else
        writer.String(value);
      return;
    }
    const std::optional<std::vector<std::string>>* items = list(finding);
    if (items != nullptr && *items)
      writer.Strings(**items);
    else
      writer.Null();
  }
};
constexpr FindingField kFindingFields[] = {
    {.name = "kind", .text = [](const Finding& f) { return f.kind; }},
    {.name = "name", .text = [](const Finding& f) { return f.name; }},
    {.name = "version", .text = [](const Finding& f) { return f.version; }},
    {.name = "architecture", .text = [](const Finding& f) { return f.architecture; }},
    {.name = "finding", .text = [](const Finding& f) { return f.finding; }},
    {.name = "since",
     .text = [](const Finding& f) { return std::string_view(f.since); },
     .nullable = true},
    {.name = "install",
     .text = [](const Finding& f) { return std::string_view(f.install); },
     .nullable = true},
    {.name = "message", .text = [](const Finding& f) { return std::string_view(f.message); }},
    {.name = "cves", .list = [](const Finding& f) { return f.cves; }, .nullable = true},
};

// "; install 10.0.12 (fixes CVE-2026-50651, CVE-2026-50526, CVE-2026-50524 and 14 more)": the
// first few of what the entry is open to, and how many more.
std::string FixesWords(const std::optional<std::vector<std::string>>& cves) {
  constexpr std::size_t kNamed = 3;
  if (!cves || cves->empty())
    return std::string();
  std::string words = " (fixes ";
  for (std::size_t i = 0; i < cves->size() && i < kNamed; ++i)
    words += text::Concat({i == 0 ? "" : ", ", (*cves)[i]});
  if (cves->size() > kNamed)
    words += text::Concat({" and ", std::to_string(cves->size() - kNamed), " more"});
  return words + ")";
}

std::string DateOrEmpty(const std::optional<survey::Date>& date) {
  return date ? survey::DateText(*date) : std::string();
}

// One entry's finding, if it has one: out of support, a security release missing, or not known.
bool FindingOf(const survey::Support& support, const Judging& judging, Finding& finding,
               std::string& words) {
  const std::optional<survey::Finding> kind = survey::FindingOf(support);
  if (!kind)
    return false;
  finding.finding = survey::FindingToken(*kind);
  finding.support = &support;
  finding.since = DateOrEmpty(support.ends);
  finding.install = support.install;
  switch (*kind) {
    case survey::Finding::OutOfSupport:
      words = support.ends ? text::Concat({"support ended ", finding.since}) : "out of support";
      break;
    case survey::Finding::Unknown:
      words = text::Concat(
          {"support not known (support data of ", survey::DateText(judging.context.date), ")"});
      if (finding.install.empty())
        finding.install = "newer support data (--releases)";
      break;
    case survey::Finding::SecurityFixMissing:
      finding.since = DateOrEmpty(support.securityPatchDate);
      words = text::Concat({"security release ", support.securityPatch,
                            finding.since.empty() ? "" : " of ", finding.since, " not installed"});
      break;
  }
  if (!support.note.empty())
    words = text::Concat({words, " (", support.note, ")"});
  return true;
}

// The views are of the survey's texts, as every finding's.
Finding NotJudged(std::string_view kind, std::string_view name, std::string_view version,
                  const std::string& words) {
  return {kind,
          name,
          version,
          "",
          survey::FindingToken(survey::Finding::Unknown),
          "",
          "",
          text::Concat({words, "; not judged"})};
}

// What could not be read and decides the audit: each a finding, and no entry it decides is
// judged (one whose Release could not be read would pass for 4.0 and be called out of support;
// one whose install value could not be read would pass for not installed). A generation's key
// is named once, by its entry where the survey listed one, after what is above the keys.
void NotJudgedFindings(const survey::MachineSurvey& machine, std::vector<Finding>& findings) {
  auto aboveKeys = [](const survey::ReadFailure& failure) {
    return failure.scope == survey::kAllFrameworksScope || failure.scope == survey::kRuntimesScope;
  };
  for (const survey::ReadFailure& failure : machine.failures) {
    if (aboveKeys(failure))
      findings.push_back(NotJudged(
          failure.scope == survey::kRuntimesScope ? "runtime" : "framework", "", "", failure.note));
  }
  for (const survey::ReadFailure& failure : machine.failures) {
    if (aboveKeys(failure) || survey::DecidingFailureOf(machine, failure.scope) != &failure)
      continue;
    const auto entry =
        std::find_if(machine.frameworks.begin(), machine.frameworks.end(),
                     [&](const survey::FrameworkEntry& e) { return e.key == failure.scope; });
    const bool listed = entry != machine.frameworks.end();
    findings.push_back(
        NotJudged("framework", listed ? std::string_view(entry->product) : "",
                  listed ? std::string_view(entry->version) : "",
                  text::Concat({".NET Framework (", failure.scope, "): ", failure.note})));
  }
}

// The findings of one computer's survey; audited counts the entries judged; unreadable
// tells that a value deciding the audit could not be read (each such one is a finding).
std::vector<Finding> AuditInventory(const survey::MachineSurvey& machine, bool remote,
                                    std::string_view architecture, const Judging& judging,
                                    std::size_t* audited, bool* unreadable) {
  std::vector<Finding> findings;
  NotJudgedFindings(machine, findings);
  *unreadable = !findings.empty();
  std::string words;
  for (const survey::FrameworkEntry& entry : machine.frameworks) {
    if (entry.state != survey::EntryState::Installed ||
        survey::DecidingFailureOf(machine, entry.key) != nullptr)
      continue;
    ++*audited;
    Finding finding{"framework", entry.product, entry.version, "", "", "", "", ""};
    if (!FindingOf(entry.support, judging, finding, words))
      continue;
    finding.message = text::Concat({".NET Framework ", entry.product, " (", entry.key, "): ", words,
                                    finding.install.empty() ? "" : "; install ", finding.install});
    findings.push_back(std::move(finding));
  }
  for (const survey::RuntimeEntry& entry : machine.runtimes) {
    if (!survey::IsAudited(entry, remote, architecture))
      continue;
    ++*audited;
    Finding finding{survey::RuntimeKindToken(entry.kind),
                    entry.name,
                    entry.version,
                    entry.architecture,
                    "",
                    "",
                    "",
                    ""};
    if (!FindingOf(entry.support, judging, finding, words))
      continue;
    finding.cves = &entry.support.cvesMissing;
    finding.message =
        text::Concat({survey::RuntimeShownName(entry.kind, entry.name), " ", entry.version,
                      entry.architecture.empty() ? "" : " (", entry.architecture,
                      entry.architecture.empty() ? "" : ")", ": ", words, "; install ",
                      finding.install.empty() ? "a supported version" : finding.install,
                      FixesWords(entry.support.cvesMissing)});
    findings.push_back(std::move(finding));
  }
  return findings;
}

struct HostAudit {
  const HostResult* host;
  std::vector<Finding> findings;
  std::size_t audited = 0;
  bool unreadable = false;
};

// One line per finding (and per computer that could not be read), for people and for logs.
std::string AuditText(const HostAudit& audit, bool named) {
  std::string out;
  const std::string prefix = named ? audit.host->computer + ": " : std::string();
  if (!audit.host->ok)
    out += TerminalText(text::Concat({prefix, "error: ", audit.host->error})) + "\n";
  for (const Finding& finding : audit.findings)
    out += TerminalText(prefix + finding.message) + "\n";
  return out;
}

// A header row, then one row per finding; a computer that could not be read is one row of
// kind "error" with its reason as the message.
std::string AuditCsvHead() {
  std::string out = "computer";
  for (const FindingField& field : kFindingFields)
    out += text::Concat({",", field.name});
  return out + "\r\n";
}

std::string AuditCsv(const HostAudit& audit) {
  std::string out;
  const std::string computer = CsvField(audit.host->computer);
  if (!audit.host->ok)
    out += text::Concat({computer, ",error,,,,,,,", CsvField(audit.host->error), ",\r\n"});
  for (const Finding& row : audit.findings) {
    out += computer;
    for (const FindingField& field : kFindingFields)
      out += text::Concat({",", CsvField(field.Cell(row))});
    out += "\r\n";
  }
  return out;
}

// One entry of the document's "computers".
void WriteAuditEntry(json::Writer& writer, const HostAudit& audit, const SupportContext& support) {
  writer.Object();
  WriteComputerHead(writer, *audit.host, support);
  writer.Key("ok").Bool(audit.host->ok);
  writer.Key("error").StringOrNull(audit.host->ok ? std::nullopt
                                                  : std::optional(audit.host->error));
  writer.Key("audited").Int(static_cast<std::int64_t>(audit.audited));
  writer.Key("findings").Array(json::Layout::Lines);
  for (const Finding& finding : audit.findings) {
    writer.Object();
    for (const FindingField& field : kFindingFields)
      field.Write(writer.Key(field.name), finding);
    writer.End();
  }
  writer.End().End();
}

HostAudit AuditHost(const HostResult& host, std::string_view architecture, const Judging& judging) {
  HostAudit audit{&host, {}, 0, false};
  if (host.ok)
    audit.findings = AuditInventory(host.machine, !host.local, architecture, judging,
                                    &audit.audited, &audit.unreadable);
  return audit;
}

// The line's counts of a computer's findings, and the data's date when it is stale.
LineCounts CountOf(const std::vector<Finding>& findings, const Judging& judging) {
  LineCounts counts;
  if (judging.context.stale)
    counts.staleDataDate = survey::DateText(judging.context.date);
  std::vector<std::string_view> cves;  // each id once, whichever entries are open to it
  for (const Finding& finding : findings) {
    if (finding.cves != nullptr && *finding.cves) {
      for (const std::string& id : **finding.cves) {
        if (std::find(cves.begin(), cves.end(), id) == cves.end())
          cves.push_back(id);
      }
    }
    if (finding.finding == survey::FindingToken(survey::Finding::OutOfSupport))
      ++counts.outOfSupport;
    else if (finding.finding == survey::FindingToken(survey::Finding::SecurityFixMissing))
      ++counts.securityFixMissing;
    else
      ++counts.unknown;
  }
  counts.cvesMissing = cves.size();
  return counts;
}

}  // namespace

LineCounts CountFindings(const HostResult& host, std::string_view architecture,
                         const Judging& judging) {
  return CountOf(AuditHost(host, architecture, judging).findings, judging);
}

int AuditCommand(const Options& options, Environment& environment) {
  const Judging judging = LoadJudging(options, environment);
  const bool named = !options.computers.empty();
  bool anyFailed = false;
  bool anyFinding = false;
  bool anyUnreadable = false;  // as check does: what could not be read is an error, not a pass
  // Each computer's findings, noted as they are made, whatever the format.
  const auto audited = [&](const HostResult& host) {
    HostAudit audit = AuditHost(host, options.architecture, judging);
    anyFinding = anyFinding || !audit.findings.empty();
    anyUnreadable = anyUnreadable || audit.unreadable;
    return audit;
  };
  const HostFormats formats{
      .what = "the audit",
      .csvHead = AuditCsvHead(),
      .textTail = "",
      .text = [&](const HostResult& host, std::size_t) { return AuditText(audited(host), named); },
      .csv = [&](const HostResult& host) { return AuditCsv(audited(host)); },
      .line =
          [&](const HostResult& host) {
            return FormatLine(host, CountOf(audited(host).findings, judging), options.architecture);
          },
      .entry =
          [&](json::Writer& writer, const HostResult& host) {
            WriteAuditEntry(writer, audited(host), judging.context);
          },
  };
  if (!WriteHosts(options, environment, judging, formats, &anyFailed) || anyFailed || anyUnreadable)
    return kExitError;
  return anyFinding ? kExitNotMet : kExitSuccess;
}

}  // namespace cli

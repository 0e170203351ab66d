#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Files.h"
#include "cli/Fleet.h"
#include "cli/Formats.h"
#include "cli/Hosts.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/Requirements.h"
#include "cli/Update.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Text.h"
#include "platform/runtime/TextFile.h"
#include "survey/Support.h"
#include "survey/Verdicts.h"
#include "survey/Version.h"

namespace cli {

namespace {

// The report on standard output: held until the end, then written in one go.
class BufferedOut {
 public:
  void Write(std::string_view text) { bytes_.append(text); }
  void WriteLn() { bytes_.append("\r\n"); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A message on stderr: it may quote the registry, a computer or a file, so it is filtered as
// the table for people is.
void Complain(Environment& environment, std::string_view message) {
  environment.WriteErr(TerminalText(message) + "\n");
}

void Usage(Environment& environment, const std::string& message) {
  environment.WriteErr("verdalyn-cli: " + TerminalText(message) + "\n" + UsageText());
}

// The rows are read first, then written: a row that a registry error cut short has no service
// pack, and the report stops before it, as the window's export would.
template <typename Out>
void WriteRows(Out& out, const std::string& computerName, const survey::RowList& rows,
               bool scanFailed) {
  try {
    survey::WriteReport(out, computerName, rows);
  } catch (const EStringListError&) {
    if (!scanFailed)
      throw;
  }
}

int Report(const Options& options, Environment& environment) {
  survey::RowList rows;
  survey::ScanOutcome outcome = survey::ScanOutcome::Scanned;
  std::string scanError;
  try {
    outcome = environment.ScanRows(rows);
  } catch (const Exception& error) {
    scanError = error.Message();
  }
  const std::string computerName = environment.ComputerNameAnsi();
  try {
    if (options.outputPath.empty()) {
      BufferedOut out;
      WriteRows(out, computerName, rows, !scanError.empty());
      if (!environment.WriteOutBytes(out.Bytes())) {
        Complain(environment, "verdalyn-cli: the report could not be written to standard output");
        return kExitError;
      }
    } else {
      TTextFile file;
      file.Assign(options.outputPath);
      file.Rewrite();
      WriteRows(file, computerName, rows, !scanError.empty());
      file.Close();
    }
  } catch (const Exception& error) {
    Complain(environment, error.Message());
    return kExitError;
  }
  if (!scanError.empty()) {
    Complain(environment, scanError);
    return kExitError;
  }
  if (outcome == survey::ScanOutcome::SetupKeyMissing) {
    Complain(environment, "No .NET Frameworks Found!");
    return kExitNotMet;
  }
  return kExitSuccess;
}

std::string StatusWords(regapi::Status status, Environment& environment) {
  if (status == regapi::kAccessDenied)
    return "access denied";
  if (status == regapi::kBadNetPath)
    return "network path not found";
  return environment.StatusText(status);
}

// Only 64-bit Windows has a 32-bit view to read; on 32-bit Windows the view flags are ignored,
// and both views would list every entry twice.
bool HasWow64View(regapi::Key root) {
  regapi::Key key = nullptr;
  if (regapi::OpenKey(root, "SOFTWARE\\Wow6432Node", 0, regapi::kKeyRead | regapi::kKeyWow64_64Key,
                      &key) != regapi::kSuccess)
    return false;
  regapi::CloseKey(key);
  return true;
}

// What the surveys of other computers share.
struct RemoteSurvey {
  std::string thisComputer;  // this computer's own name, UTF-8
  int timeoutSeconds;
  // How long the probe may take: a little less than the pool gives the computer, so that its
  // reason, not the pool's "timed out", is what a computer that cannot be reached gets.
  std::chrono::milliseconds probeLimit;
};

RemoteSurvey RemoteSurveyOf(const Options& options, Environment& environment) {
  const std::chrono::milliseconds limit = std::chrono::seconds(options.timeoutSeconds);
  return {environment.AnsiToUtf8(environment.ComputerNameAnsi()), options.timeoutSeconds,
          limit - std::min<std::chrono::milliseconds>(limit / 10, std::chrono::milliseconds(250))};
}

// A computer that cannot be reached, in words: the Winsock error behind it, and the time it was
// given.
std::string ReachWords(const Reach& reach, int timeoutSeconds, Environment& environment) {
  const std::string within = "within " + std::to_string(timeoutSeconds) + " s";
  if (reach.answer == Reach::Answer::UnknownName) {
    if (reach.status == kReachNameNotFound || reach.status == kReachNoAddress)
      return "computer name not found";
    if (reach.status == kReachTimedOut)
      return "computer name not resolved " + within;
    return "computer name not resolved: " + environment.StatusText(reach.status);
  }
  const std::string port = "not reachable on TCP " + std::to_string(kRemoteRegistryPort);
  switch (reach.status) {
    case kReachTimedOut:
      return port + " " + within;
    case kReachRefused:
      return port + ": connection refused";
    case kReachNetUnreachable:
      return port + ": network unreachable";
    case kReachHostUnreachable:
      return port + ": host unreachable";
    default:
      return port + ": " + environment.StatusText(reach.status);
  }
}

HostResult SurveyRemote(const std::string& computer, const RemoteSurvey& remote,
                        Environment& environment) {
  HostResult result;
  result.computer = computer;
  // Remote Registry takes a name with or without the leading \\; the network only without.
  std::string_view host = computer;
  while (host.starts_with('\\'))
    host.remove_prefix(1);
  // An empty name would reach this machine's own registry, and a NUL would cut the name
  // short: neither names the computer that was asked for.
  if (host.empty() || computer.find('\0') != std::string::npos) {
    result.error = "invalid computer name";
    result.errorCode = regapi::kInvalidParameter;
    return result;
  }
  // This computer answers at once whatever its port does (Wine opens its registry without any
  // network at all): there is nothing to give up on.
  if (!text::EqualsIgnoringAsciiCase(host, remote.thisComputer)) {
    const Reach reach = environment.CanReach(std::string(host), remote.probeLimit);
    if (reach.answer != Reach::Answer::Reachable) {
      result.error = ReachWords(reach, remote.timeoutSeconds, environment);
      result.errorCode = reach.status;
      return result;
    }
  }
  regapi::Key root = nullptr;
  const regapi::Status status =
      regapi::ConnectRegistry(computer.c_str(), regapi::LocalMachine(), &root);
  if (status != regapi::kSuccess) {
    result.error = StatusWords(status, environment);
    result.errorCode = status;
    return result;
  }
  struct Closer {
    regapi::Key key;
    ~Closer() { regapi::CloseKey(key); }
  } closer{root};
  survey::SurveyOptions options;
  options.root = root;
  options.bothViews = HasWow64View(root);
  options.scanFolders = false;
  result.machine = environment.Survey(options);
  result.ok = true;
  return result;
}

// Each computer's result as it comes, in the order named, stamped with when it was made; the
// progress on a console meanwhile.
void SurveyAll(const Options& options, Environment& environment, const HostSink& each) {
  HostWork work;
  std::vector<std::string> computers = options.computers;
  if (computers.empty()) {
    computers.push_back(environment.AnsiToUtf8(environment.ComputerNameAnsi()));
    work = [&environment](const std::string& computer) {
      HostResult result;
      result.computer = computer;
      result.local = true;
      survey::SurveyOptions local = environment.LocalSurvey();
      result.machine = environment.Survey(local);
      result.ok = true;
      result.generatedAt = environment.NowUtc();
      return result;
    };
  } else {
    work = [&environment,
            remote = RemoteSurveyOf(options, environment)](const std::string& computer) {
      HostResult result = SurveyRemote(computer, remote, environment);
      result.generatedAt = environment.NowUtc();
      return result;
    };
  }
  Progress progress(environment, computers.size(), "computers");
  SurveyHosts(computers, work, options.jobs, std::chrono::seconds(options.timeoutSeconds),
              [&](HostResult&& host) {
                // A time-out's or a failure's result is made by the pool.
                if (host.generatedAt.empty())
                  host.generatedAt = environment.NowUtc();
                const bool failed = !host.ok;
                progress.Clear();
                each(std::move(host));
                progress.Step(failed);
              });
}

// The support data and the day to judge on, as the options ask.
struct Judging {
  std::optional<survey::SupportData> loaded;  // from --releases
  SupportContext context;
  // The loaded data, or the built-in, unpacked only when it is what judges. Asked for, not kept
  // as a pointer, so that a Judging returned or copied never points into another one.
  const survey::SupportData& Data() const {
    return loaded ? *loaded : survey::BuiltInSupportData();
  }
};

// Microsoft's release files: a release index is some 10 KB and a channel's releases some
// 2 MB today.
constexpr FileKind kReleaseIndex{"the release index", survey::kMaxIndexBytes,
                                 ", more than Microsoft's file of that kind could be"};
constexpr FileKind kChannelReleases{"the channel's releases", survey::kMaxChannelReleasesBytes,
                                    ", more than Microsoft's file of that kind could be"};

// --releases: Microsoft's releases-index.json, or a folder that holds it, with each channel's
// releases.json beside it in <channel>/ where there is one.
survey::SupportData ReadReleases(const std::string& path, Environment& environment) {
  std::vector<std::string> names;
  const bool folder = !IsDevicePath(path) && environment.ListFiles(path, &names);
  const char separator = path.find('/') != std::string::npos ? '/' : '\\';
  std::string base = path;
  if (folder && !base.ends_with('/') && !base.ends_with('\\'))
    base += separator;
  if (!folder) {
    const std::size_t slash = path.find_last_of("\\/");
    base = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  }
  const std::string indexPath = folder ? base + "releases-index.json" : path;
  NamedFile indexFile = ReadNamedFile(environment, kReleaseIndex, indexPath);
  if (!indexFile.read)
    throw survey::SupportDataError(indexFile.problem);
  const survey::ReleaseFile index{indexPath, std::move(indexFile.bytes)};
  const char beside = base.empty() ? '\\' : base.back();
  return survey::ReadReleaseFiles(
      index, [&](const std::string& channel) -> std::optional<survey::ReleaseFile> {
        const std::string name =
            text::Concat({base, channel, std::string_view(&beside, 1), "releases.json"});
        NamedFile file = ReadNamedFile(environment, kChannelReleases, name);
        if (file.missing)
          return std::nullopt;
        if (!file.read)
          throw survey::SupportDataError(file.problem);
        return survey::ReleaseFile{name, std::move(file.bytes)};
      });
}

Judging LoadJudging(const Options& options, Environment& environment) {
  Judging judging;
  survey::Date asOf = environment.Today();
  if (!options.asOf.empty()) {
    const std::optional<survey::Date> date = survey::ParseDate(options.asOf);
    if (!date)
      RefuseUsage({"--as-of takes a day as YYYY-MM-DD, not \"", options.asOf, "\""});
    asOf = *date;
  }
  if (!options.releasesPath.empty()) {
    judging.loaded = ReadReleases(options.releasesPath, environment);
  }
  const survey::SupportData& data = judging.Data();
  const survey::DataAge age = survey::AgeOf(data, asOf);
  judging.context = {data.source, data.date, asOf, age.days, age.stale};
  if (options.maxDataAgeDays >= 0 && age.days > options.maxDataAgeDays)
    throw survey::SupportDataError(text::Concat(
        {"support data of ", survey::DateText(data.date), " is ", std::to_string(age.days),
         " days old, more than --max-data-age ", std::to_string(options.maxDataAgeDays),
         " allows; --releases FILE gives newer"}));
  if (age.stale)
    Complain(environment, StaleWords(judging.context));
  return judging;
}

void Judge(HostResult& host, const Judging& judging) {
  if (host.ok)
    survey::JudgeSupport(host.machine, judging.Data(), judging.context.asOf);
}

// The line format's counts: audit's findings (defined below).
LineCounts CountFindings(const HostResult& host, const std::string& architecture,
                         const Judging& judging);

// What a command writes of one computer, in the format asked for: its part of the table or
// the CSV, its JSON entry as the document indents it (which jsonl compacts), or its line. index
// counts the computers before it.
using HostPart = std::function<std::string(const HostResult& host, std::size_t index)>;

// A command's output a computer at a time: the format's head, each computer's part as soon as
// it and every earlier one are there, the tail. False when not all of it could be written
// (said on stderr, naming what); anyFailed tells whether a computer could not be surveyed.
bool WriteHosts(const Options& options, Environment& environment, const Judging& judging,
                std::string_view what, const std::string& csvHead, const std::string& textTail,
                const HostPart& part, bool* anyFailed) {
  PieceOut out(environment);
  if (options.format == Format::Csv)
    out.Write(csvHead);
  else if (options.format == Format::Json)
    out.Write(JsonHead({kVersionText, environment.NowUtc(), judging.context}));
  std::size_t written = 0;
  SurveyAll(options, environment, [&](HostResult&& host) {
    *anyFailed = *anyFailed || !host.ok;
    Judge(host, judging);
    std::string piece = part(host, written);
    if (options.format == Format::Json)
      piece.insert(0, JsonEntrySeparator(written));
    else if (options.format == Format::Jsonl)
      piece = CompactJson(piece) + "\n";
    else if (options.format == Format::Line)
      piece += "\n";
    out.Write(piece);
    ++written;
  });
  if (options.format == Format::Text)
    out.Write(textTail);
  else if (options.format == Format::Json)
    out.Write(JsonTail(written));
  return out.Done(what);
}

int List(const Options& options, Environment& environment) {
  const Judging judging = LoadJudging(options, environment);
  const bool named = options.computers.size() > 1;
  bool anyFailed = false;
  const HostPart part = [&](const HostResult& host, std::size_t index) {
    switch (options.format) {
      case Format::Text:
        return (index == 0 ? "" : "\n") + TableHost(host, named || !host.local);
      case Format::Csv:
        return CsvHost(host);
      case Format::Json:
      case Format::Jsonl:
        return JsonHost(host, judging.context);
      case Format::Line:
        break;
    }
    return FormatLine(host, CountFindings(host, "", judging), "");
  };
  if (!WriteHosts(options, environment, judging, "the list", CsvHead(), TableTail(judging.context),
                  part, &anyFailed))
    return kExitError;
  return anyFailed ? kExitError : kExitSuccess;
}

int CheckCommand(const Options& options, Environment& environment) {
  const std::vector<Requirement> requirements = ParseRequirements(options.arguments);
  const bool named = !options.computers.empty();
  PieceOut out(environment);
  bool allMet = true;
  bool anyUnknown = false;
  bool anyFailed = false;
  SurveyAll(options, environment, [&](HostResult&& host) {
    const std::string prefix = named ? host.computer + ": " : std::string();
    if (!host.ok) {
      anyFailed = true;
      out.Write(TerminalText(prefix + "error: " + host.error) + "\n");
      return;
    }
    const CheckContext context{options.architecture, !host.local};
    std::string lines;
    for (const Requirement& requirement : requirements) {
      const CheckResult result = Check(requirement, host.machine, context);
      allMet = allMet && result.met;
      std::string line = prefix + requirement.text + ": ";
      std::string_view detail = result.detail;
      // Not met by what could be read is no answer when the rest might have met it.
      if (!result.unread.empty()) {
        anyUnknown = true;
        constexpr std::string_view kNotMet = "not met: ";
        if (detail.starts_with(kNotMet))
          detail.remove_prefix(kNotMet.size());
        line += "not known: a value that decides it could not be read; of what could: ";
        for (const std::string& note : result.unread)
          Complain(environment, "verdalyn-cli: " + prefix + requirement.text + ": " + note);
      }
      // One line each, whatever the registry's texts hold: a version with a line break in it
      // must not forge a result line of its own.
      lines += TerminalText(line.append(detail)) + "\n";
    }
    out.Write(lines);
  });
  if (!out.Done("the results"))
    return kExitError;
  if (anyFailed || anyUnknown)
    return kExitError;
  return allMet ? kExitSuccess : kExitNotMet;
}

// ---- audit -------------------------------------------------------------------------------------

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
};

// The CSV's columns (after "computer") and the JSON object's members, in order: each a
// member of Finding, a view or a text, or (with neither) its list of CVE ids.
struct FindingField {
  const char* name;
  std::string_view Finding::*view;
  std::string Finding::*text;
  bool nullable;
  bool IsList() const { return view == nullptr && text == nullptr; }
  // The CSV's cell: a list joined with ';'.
  std::string Of(const Finding& finding) const {
    if (IsList())
      return finding.cves != nullptr && *finding.cves ? text::Join(**finding.cves, ";") : "";
    return std::string(view != nullptr ? finding.*view : std::string_view(finding.*text));
  }
};
constexpr FindingField kFindingFields[] = {
    {"kind", &Finding::kind, nullptr, false},
    {"name", &Finding::name, nullptr, false},
    {"version", &Finding::version, nullptr, false},
    {"architecture", &Finding::architecture, nullptr, false},
    {"finding", &Finding::finding, nullptr, false},
    {"since", nullptr, &Finding::since, true},
    {"install", nullptr, &Finding::install, true},
    {"message", nullptr, &Finding::message, false},
    {"cves", nullptr, nullptr, true},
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
                                    const std::string& architecture, const Judging& judging,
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
    const bool sdk = entry.kind == survey::RuntimeKind::Sdk;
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
    finding.message = text::Concat(
        {sdk ? "SDK" : entry.name, " ", entry.version, entry.architecture.empty() ? "" : " (",
         entry.architecture, entry.architecture.empty() ? "" : ")", ": ", words, "; install ",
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
      out += text::Concat({",", CsvField(field.Of(row))});
    out += "\r\n";
  }
  return out;
}

// One entry of the document's "computers", as it indents it.
std::string AuditJson(const HostAudit& audit, const SupportContext& support) {
  std::string out = "    {\"computer\": ";
  AppendJsonString(out, audit.host->computer);
  out += ", \"generated_at\": ";
  AppendJsonString(out, audit.host->generatedAt);
  AppendSupportData(out, support, ", ");
  out += audit.host->ok ? ", \"ok\": true, \"error\": null" : ", \"ok\": false, \"error\": ";
  if (!audit.host->ok)
    AppendJsonString(out, audit.host->error);
  out += text::Concat({", \"audited\": ", std::to_string(audit.audited), ", \"findings\": ["});
  for (std::size_t i = 0; i < audit.findings.size(); ++i) {
    out += i == 0 ? "\n      {" : ",\n      {";
    for (const FindingField& field : kFindingFields) {
      const Finding& finding = audit.findings[i];
      out +=
          text::Concat({field.name == kFindingFields[0].name ? "\"" : ", \"", field.name, "\": "});
      if (field.IsList()) {
        if (finding.cves == nullptr || !*finding.cves) {
          out += "null";
          continue;
        }
        out += '[';
        for (std::size_t c = 0; c < (*finding.cves)->size(); ++c) {
          out += c == 0 ? "" : ", ";
          AppendJsonString(out, (**finding.cves)[c]);
        }
        out += ']';
        continue;
      }
      const std::string value = field.Of(finding);
      if (field.nullable && value.empty())
        out += "null";
      else
        AppendJsonString(out, value);
    }
    out += "}";
  }
  out += audit.findings.empty() ? "]}" : "\n    ]}";
  return out;
}

HostAudit AuditHost(const HostResult& host, const std::string& architecture,
                    const Judging& judging) {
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

LineCounts CountFindings(const HostResult& host, const std::string& architecture,
                         const Judging& judging) {
  return CountOf(AuditHost(host, architecture, judging).findings, judging);
}

int AuditCommand(const Options& options, Environment& environment) {
  const Judging judging = LoadJudging(options, environment);
  const bool named = !options.computers.empty();
  bool anyFailed = false;
  bool anyFinding = false;
  bool anyUnreadable = false;  // as check does: what could not be read is an error, not a pass
  const HostPart part = [&](const HostResult& host, std::size_t) {
    const HostAudit audit = AuditHost(host, options.architecture, judging);
    anyFinding = anyFinding || !audit.findings.empty();
    anyUnreadable = anyUnreadable || audit.unreadable;
    switch (options.format) {
      case Format::Text:
        return AuditText(audit, named);
      case Format::Csv:
        return AuditCsv(audit);
      case Format::Json:
      case Format::Jsonl:
        return AuditJson(audit, judging.context);
      case Format::Line:
        break;
    }
    return FormatLine(host, CountOf(audit.findings, judging), options.architecture);
  };
  if (!WriteHosts(options, environment, judging, "the audit", AuditCsvHead(), "", part,
                  &anyFailed) ||
      anyFailed || anyUnreadable)
    return kExitError;
  return anyFinding ? kExitNotMet : kExitSuccess;
}

}  // namespace

int Run(const std::vector<std::string>& args, Environment& environment) {
  try {
    Options options = ParseArguments(args);
    // What a script asked for and did not get is an error, as for every command's output.
    if (options.help || options.version) {
      PieceOut out(environment);
      out.Write(options.help ? UsageText() : std::string(kVersionText) + "\n");
      return out.Done(options.help ? "the usage" : "the version") ? kExitSuccess : kExitError;
    }
    for (std::string& name : ReadComputerLists(options.computerFiles, environment))
      options.computers.push_back(std::move(name));
    if (!options.computerFiles.empty() && options.computers.empty())
      RefuseUsage({"the computer list names no computer"});
    switch (options.command) {
      case Command::Report:
        return Report(options, environment);
      case Command::List:
        return List(options, environment);
      case Command::Check:
        return CheckCommand(options, environment);
      case Command::Audit:
        return AuditCommand(options, environment);
      case Command::Fleet:
        return FleetCommand(options, environment);
      case Command::ReleasesUpdate:
        return ReleasesUpdateCommand(options, environment);
      case Command::None:
        break;
    }
    Usage(environment, "no command given");
    return kExitError;
  } catch (const UsageError& error) {
    Usage(environment, error.Message());
    return kExitError;
  } catch (const survey::SupportDataError& error) {
    Complain(environment, "verdalyn-cli: " + error.Message());
    return kExitError;
  } catch (const Exception& error) {
    Complain(environment, error.Message());
    return kExitError;
  }
}

}  // namespace cli

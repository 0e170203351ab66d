#include "cli/Formats.h"

#include <algorithm>
#include <optional>

#include "platform/runtime/Text.h"
#include "survey/Support.h"
#include "survey/Verdicts.h"

namespace cli {

namespace {

// ---- the fields ----------------------------------------------------------------------------

// A field's value: a text (null when absent), a number or literal (empty when there is none:
// null) or a list of texts.
struct Value {
  enum class Shape { Text, Number, List } shape = Shape::Text;
  std::string text;
  std::vector<std::string> items;
  bool absent = false;  // a Text or List that is JSON's null
};

Value Text(std::string text) {
  return {Value::Shape::Text, std::move(text), {}};
}
template <typename T>
Value Number(const std::optional<T>& number) {
  return {Value::Shape::Number, number ? std::to_string(*number) : std::string(), {}};
}
Value List(std::vector<std::string> items) {
  return {Value::Shape::List, {}, std::move(items)};
}
// A list, or JSON's null where there is none to give.
Value ListOrNull(const std::optional<std::vector<std::string>>& items) {
  Value value = List(items.value_or(std::vector<std::string>()));
  value.absent = !items;
  return value;
}

Value TextOrNull(std::string text) {
  Value value = Text(std::move(text));
  value.absent = value.text.empty();
  return value;
}
Value DateOrNull(const std::optional<survey::Date>& date) {
  return TextOrNull(date ? survey::DateText(*date) : std::string());
}
Value Flag(const std::optional<bool>& flag) {
  return {Value::Shape::Number, flag ? (*flag ? "true" : "false") : "", {}};
}

// A token as people read it: "registered_only" as "registered only".
Value Words(std::string_view token) {
  std::string words(token);
  std::replace(words.begin(), words.end(), '_', ' ');
  return Text(std::move(words));
}

std::vector<std::string> Sources(const survey::RuntimeEntry& entry) {
  std::vector<std::string> sources;
  if (entry.fromRegistry)
    sources.push_back("registry");
  if (entry.fromFolder)
    sources.push_back("folder");
  return sources;
}

// What the CSV has a row for beside the entries: a note, or a computer that failed.
struct Message {
  const char* kind;  // "note", "error"
  const std::string& text;
};

// One kind of entry's side of a field.
template <typename Entry>
struct Side {
  std::string_view json = {};    // the key in the entry's JSON object; empty: not there
  std::string_view header = {};  // the column of the table for people; empty: not there
  Value (*get)(const Entry&) = nullptr;
  Value (*people)(const Entry&) = nullptr;  // the table's words, where they differ from get's
};

struct Field {
  std::string_view csv;  // its CSV column
  Side<survey::FrameworkEntry> framework = {};
  Side<survey::RuntimeEntry> runtime = {};
  Value (*message)(const Message&) = nullptr;
};

using FrameworkEntry = survey::FrameworkEntry;
using RuntimeEntry = survey::RuntimeEntry;

// In the CSV's column order (after "computer"); a new field goes at the end.
constexpr Field kFields[] = {
    {.csv = "kind",
     .framework = {.get = [](const FrameworkEntry&) { return Text("framework"); }},
     .runtime = {.json = "kind",
                 .get =
                     [](const RuntimeEntry& e) { return Text(survey::RuntimeKindToken(e.kind)); }},
     .message = [](const Message& m) { return Text(m.kind); }},
    {.csv = "name",
     .framework = {.json = "product",
                   .header = "Product",
                   .get = [](const FrameworkEntry& e) { return Text(e.product); }},
     .runtime = {.json = "name",
                 .header = "Name",
                 .get = [](const RuntimeEntry& e) { return Text(e.name); },
                 .people =
                     [](const RuntimeEntry& e) {
                       return Text(e.kind == survey::RuntimeKind::Sdk ? "SDK" : e.name);
                     }}},
    {.csv = "version",
     .framework = {.json = "version",
                   .header = "Version",
                   .get = [](const FrameworkEntry& e) { return Text(e.version); }},
     .runtime = {.json = "version",
                 .header = "Version",
                 .get = [](const RuntimeEntry& e) { return Text(e.version); }}},
    {.csv = "service_pack",
     .framework = {.json = "service_pack",
                   .header = "SP",
                   .get = [](const FrameworkEntry& e) { return Number(e.servicePack); }}},
    {.csv = "release",
     .framework = {.json = "release",
                   .header = "Release",
                   .get = [](const FrameworkEntry& e) { return Number(e.release); }}},
    {.csv = "state",
     .framework = {.json = "state",
                   .header = "State",
                   .get = [](const FrameworkEntry& e) { return Text(StateToken(e.state)); },
                   .people = [](const FrameworkEntry& e) { return Text(StateWord(e.state)); }},
     .runtime = {
         .json = "state",
         .header = "State",
         .get = [](const RuntimeEntry& e) { return Text(survey::RuntimeStateToken(e.state)); },
         .people =
             [](const RuntimeEntry& e) { return Words(survey::RuntimeStateToken(e.state)); }}},
    {.csv = "views",
     .framework = {.json = "views",
                   .header = "Views",
                   .get = [](const FrameworkEntry& e) { return List(e.views); }}},
    {.csv = "architecture",
     .runtime = {.json = "architecture",
                 .header = "Architecture",
                 .get = [](const RuntimeEntry& e) { return Text(e.architecture); }}},
    {.csv = "sources",
     .runtime = {.json = "sources",
                 .header = "Found in",
                 .get = [](const RuntimeEntry& e) { return List(Sources(e)); }}},
    {.csv = "location",
     .runtime = {.json = "location",
                 .header = "Location",
                 .get = [](const RuntimeEntry& e) { return Text(e.location); }}},
    {.csv = "key",
     .framework = {.json = "key",
                   .header = "Key",
                   .get = [](const FrameworkEntry& e) { return Text(e.key); }}},
    {.csv = "message", .message = [](const Message& m) { return Text(m.text); }},
    // Support: one object "support" in JSON, its members "support.<name>" here.
    {.csv = "support_status",
     .framework = {.json = "support.status",
                   .header = "Support",
                   .get =
                       [](const FrameworkEntry& e) {
                         return Text(survey::SupportStatusToken(e.support.status));
                       },
                   .people = [](const FrameworkEntry& e) { return Text(SupportCell(e.support)); }},
     .runtime = {.json = "support.status",
                 .header = "Support",
                 .get =
                     [](const RuntimeEntry& e) {
                       return Text(survey::SupportStatusToken(e.support.status));
                     },
                 .people = [](const RuntimeEntry& e) { return Text(SupportCell(e.support)); }}},
    {.csv = "support_ends",
     .framework = {.json = "support.ends",
                   .get = [](const FrameworkEntry& e) { return DateOrNull(e.support.ends); }},
     .runtime = {.json = "support.ends",
                 .get = [](const RuntimeEntry& e) { return DateOrNull(e.support.ends); }}},
    {.csv = "latest_patch",
     .framework = {.json = "support.latest_patch",
                   .get =
                       [](const FrameworkEntry& e) { return TextOrNull(e.support.latestPatch); }},
     .runtime = {.json = "support.latest_patch",
                 .get = [](const RuntimeEntry& e) { return TextOrNull(e.support.latestPatch); }}},
    {.csv = "security_fix_missing",
     .framework = {.json = "support.security_fix_missing",
                   .get =
                       [](const FrameworkEntry& e) { return Flag(e.support.securityFixMissing); }},
     .runtime = {.json = "support.security_fix_missing",
                 .get = [](const RuntimeEntry& e) { return Flag(e.support.securityFixMissing); }}},
    {.csv = "cves_missing",
     .framework = {.json = "support.cves_missing",
                   .get =
                       [](const FrameworkEntry& e) { return ListOrNull(e.support.cvesMissing); }},
     .runtime = {.json = "support.cves_missing",
                 .get = [](const RuntimeEntry& e) { return ListOrNull(e.support.cvesMissing); }}},
};

// ---- the table for people --------------------------------------------------------------------

// Columns are aligned by characters, not bytes.
std::size_t DisplayWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

using Table = std::vector<std::vector<std::string>>;

void AppendTable(std::string& out, const Table& table) {
  std::vector<std::size_t> widths;
  for (const auto& row : table) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  for (const auto& row : table) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size())
        line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
}

template <typename Entry>
void AppendEntries(std::string& out, const std::vector<Entry>& entries, Side<Entry> Field::*side) {
  if (entries.empty()) {
    out += "  (none)\n";
    return;
  }
  Table table(1);
  for (const Field& field : kFields) {
    if (!(field.*side).header.empty())
      table[0].emplace_back((field.*side).header);
  }
  for (const Entry& entry : entries) {
    table.emplace_back();
    for (const Field& field : kFields) {
      const Side<Entry>& part = field.*side;
      if (part.header.empty())
        continue;
      const Value value = (part.people != nullptr ? part.people : part.get)(entry);
      table.back().push_back(TerminalText(
          value.shape == Value::Shape::List ? text::Join(value.items, ", ") : value.text));
    }
  }
  AppendTable(out, table);
}

// ---- JSON ------------------------------------------------------------------------------------

}  // namespace

namespace {

void AppendJsonStrings(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0)
      out += ", ";
    AppendJsonString(out, texts[i]);
  }
  out += ']';
}

void AppendJsonValue(std::string& out, const Value& value) {
  switch (value.shape) {
    case Value::Shape::Text:
      if (value.absent)
        out += "null";
      else
        AppendJsonString(out, value.text);
      break;
    case Value::Shape::Number:
      out += value.text.empty() ? "null" : value.text;
      break;
    case Value::Shape::List:
      if (value.absent)
        out += "null";
      else
        AppendJsonStrings(out, value.items);
      break;
  }
}

template <typename Entry>
void AppendJsonEntries(std::string& out, const std::vector<Entry>& entries,
                       Side<Entry> Field::*side) {
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += i == 0 ? "\n        {" : ",\n        {";
    bool first = true;
    // "object.member" keys: consecutive rows of one object, written as {"member": ...}.
    std::string_view object;
    for (const Field& field : kFields) {
      const Side<Entry>& part = field.*side;
      if (part.json.empty())
        continue;
      const std::size_t dot = part.json.find('.');
      const std::string_view owner =
          dot == std::string_view::npos ? std::string_view() : part.json.substr(0, dot);
      std::string_view key = part.json.substr(dot == std::string_view::npos ? 0 : dot + 1);
      if (owner != object) {
        if (!object.empty())
          out += '}';
        if (!owner.empty()) {
          out += first ? "\"" : ", \"";
          out += owner;
          out += "\": {";
          first = true;
        }
        object = owner;
      }
      out += first ? "\"" : ", \"";
      first = false;
      out += key;
      out += "\": ";
      AppendJsonValue(out, part.get(entries[i]));
    }
    if (!object.empty())
      out += '}';
    out += '}';
  }
  out += entries.empty() ? "]" : "\n      ]";
}

// ---- CSV -------------------------------------------------------------------------------------

}  // namespace

std::string CsvField(std::string_view text) {
  std::string field = text::ValidUtf8(text);
  // A spreadsheet runs a cell that starts so as a formula: a leading ' keeps it a text.
  if (!field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos)
    field.insert(0, 1, '\'');
  if (field.find_first_of(",\"\r\n") == std::string::npos)
    return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::vector<CsvColumn> CsvColumns() {
  std::vector<CsvColumn> columns;
  for (const Field& field : kFields)
    columns.push_back({field.csv, field.framework.json, field.runtime.json});
  return columns;
}

namespace {

// getterOf(field) is the field's getter for Entry, or nullptr for an empty cell.
template <typename Entry, typename GetterOf>
void AppendCsvRow(std::string& out, const std::string& computer, const Entry& entry,
                  GetterOf getterOf) {
  out += CsvField(computer);
  for (const Field& field : kFields) {
    out += ',';
    const auto get = getterOf(field);
    if (get == nullptr)
      continue;
    const Value value = get(entry);
    out += CsvField(value.shape == Value::Shape::List ? text::Join(value.items, ";") : value.text);
  }
  out += "\r\n";
}

}  // namespace

std::size_t ControlAt(std::string_view utf8, std::size_t at) {
  const auto byte = static_cast<unsigned char>(utf8[at]);
  if (byte < 0x20 || byte == 0x7F)
    return 1;
  // U+0080 .. U+009F, of which U+009B alone starts an escape sequence.
  if (byte == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) <= 0x9F)
    return 2;
  return 0;
}

std::string TerminalText(std::string_view text) {
  const std::string valid = text::ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t control = ControlAt(valid, i);
    if (control != 0) {
      out += '?';
      i += control;
    } else {
      out += valid[i++];
    }
  }
  return out;
}

const char* StateWord(survey::EntryState state) {
  switch (state) {
    case survey::EntryState::Installed:
      return "installed";
    case survey::EntryState::NotInstalled:
      return "not installed";
    case survey::EntryState::Deprecated:
      return "deprecated";
  }
  return "";
}

const char* StateToken(survey::EntryState state) {
  return state == survey::EntryState::NotInstalled ? "not_installed" : StateWord(state);
}

void AppendSupportData(std::string& out, const SupportContext& support, std::string_view lead) {
  out += lead;
  out += "\"support_data\": {\"source\": ";
  AppendJsonString(out, support.source);
  out += text::Concat({", \"date\": \"", survey::DateText(support.date), "\", \"as_of\": \"",
                       survey::DateText(support.asOf),
                       "\", \"age_days\": ", std::to_string(support.ageDays),
                       ", \"stale\": ", support.stale ? "true" : "false", "}"});
}

std::string StaleWords(const SupportContext& support) {
  return text::Concat({"support data of ", survey::DateText(support.date), " is ",
                       std::to_string(support.ageDays),
                       " days old: later security releases are not known to it; --releases FILE "
                       "gives newer"});
}

std::string SupportCell(const survey::Support& support) {
  const std::string ends = support.ends ? survey::DateText(*support.ends) : std::string();
  switch (support.status) {
    case survey::SupportStatus::OutOfSupport:
      return ends.empty() ? "out of support" : "ended " + ends;
    case survey::SupportStatus::Supported:
      if (support.securityFixMissing.value_or(false))
        return support.securityPatch + " available (security)";
      return ends.empty() ? "supported" : "ends " + ends;
    case survey::SupportStatus::Unknown:
      break;
  }
  return "unknown";
}

std::string TableHost(const HostResult& host, bool named) {
  std::string out;
  if (named)
    out += "Computer " + TerminalText(host.computer) +
           (host.ok ? "" : ": " + TerminalText(host.error)) + "\n";
  else if (!host.ok)
    out += "Error: " + TerminalText(host.error) + "\n";
  if (!host.ok)
    return out;
  out += ".NET Framework\n";
  AppendEntries(out, host.machine.frameworks, &Field::framework);
  out += "\n.NET runtimes and SDKs\n";
  AppendEntries(out, host.machine.runtimes, &Field::runtime);
  for (const std::string& note : host.machine.notes)
    out += "Note: " + TerminalText(note) + "\n";
  return out;
}

std::string TableTail(const SupportContext& support) {
  std::string out = "\nSupport data as of " + survey::DateText(support.date) + " (" +
                    TerminalText(support.source) + "), judged on " +
                    survey::DateText(support.asOf) + "\n";
  if (support.stale)
    out += "Stale: " + StaleWords(support) + "\n";
  return out;
}

std::string CsvHead() {
  std::string out = "computer";
  for (const Field& field : kFields)
    out += "," + std::string(field.csv);
  return out + "\r\n";
}

std::string CsvHost(const HostResult& host) {
  std::string out;
  if (!host.ok) {
    AppendCsvRow(out, host.computer, Message{"error", host.error},
                 [](const Field& f) { return f.message; });
    return out;
  }
  for (const FrameworkEntry& entry : host.machine.frameworks)
    AppendCsvRow(out, host.computer, entry, [](const Field& f) { return f.framework.get; });
  for (const RuntimeEntry& entry : host.machine.runtimes)
    AppendCsvRow(out, host.computer, entry, [](const Field& f) { return f.runtime.get; });
  for (const std::string& note : host.machine.notes)
    AppendCsvRow(out, host.computer, Message{"note", note},
                 [](const Field& f) { return f.message; });
  return out;
}

std::string JsonHead(const DocumentHead& head) {
  std::string out = "{\n  \"schema\": " + std::to_string(kListSchema) + ",\n  \"generator\": ";
  AppendJsonString(out, head.generator);
  out += ",\n  \"generated_at\": ";
  AppendJsonString(out, head.generatedAt);
  AppendSupportData(out, head.support);
  return out + ",\n  \"computers\": [";
}

const char* JsonEntrySeparator(std::size_t index) {
  return index == 0 ? "\n" : ",\n";
}

std::string JsonTail(std::size_t written) {
  return written == 0 ? "]\n}\n" : "\n  ]\n}\n";
}

std::string JsonHost(const HostResult& host, const SupportContext& support) {
  std::string out = "    {\n      \"computer\": ";
  AppendJsonString(out, host.computer);
  out += ",\n      \"generated_at\": ";
  AppendJsonString(out, host.generatedAt);
  AppendSupportData(out, support, ",\n      ");
  out += ",\n      \"local\": ";
  out += host.local ? "true" : "false";
  out += ",\n      \"ok\": ";
  out += host.ok ? "true" : "false";
  out += ",\n      \"error\": ";
  if (host.ok)
    out += "null";
  else
    AppendJsonString(out, host.error);
  out += ",\n      \"error_code\": ";
  out += host.ok || host.errorCode == 0 ? "null" : std::to_string(host.errorCode);
  out += ",\n      \"native_architecture\": ";
  if (host.ok)
    AppendJsonString(out, host.machine.nativeArchitecture);
  else
    out += "null";
  out += ",\n      \"windows\": ";
  if (host.ok) {
    const survey::WindowsInfo& windows = host.machine.windows;
    out += "{\"product\": ";
    AppendJsonValue(out, TextOrNull(windows.product));
    out += ", \"build\": ";
    AppendJsonValue(out, Number(windows.build));
    out += '}';
  } else {
    out += "null";
  }
  out += ",\n      \"notes\": ";
  AppendJsonStrings(out, host.machine.notes);
  out += ",\n      \"frameworks\": ";
  AppendJsonEntries(out, host.machine.frameworks, &Field::framework);
  out += ",\n      \"runtimes\": ";
  AppendJsonEntries(out, host.machine.runtimes, &Field::runtime);
  return out + "\n    }";
}

std::string CompactJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < json.size())
        out += json[++i];
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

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
      [](const FrameworkEntry& entry) { return entry.state == survey::EntryState::Installed; });
  line +=
      newest == host.machine.frameworks.end() ? "none" : LineText(newest->product, kWordMaxBytes);
  // Each group's newest per architecture: the survey lists a name's versions newest first.
  std::vector<std::string> items;  // "; netcore 8.0.5 x64", ", 8.0.4 x86", ...
  for (const survey::RuntimeNaming& group : survey::SurveyedRuntimes()) {
    std::vector<std::string_view> seen;
    for (const RuntimeEntry& entry : host.machine.runtimes) {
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
  const std::string stale =
      counts.staleDataDate.empty() ? "" : "; support data of " + counts.staleDataDate + " stale";
  const std::string countsText =
      "; out_of_support " + std::to_string(counts.outOfSupport) + ", security_fix_missing " +
      std::to_string(counts.securityFixMissing) + ", unknown " + std::to_string(counts.unknown) +
      ", cves_missing " + std::to_string(counts.cvesMissing) + stale + tail;
  // The head and the tail always fit (their texts are bounded); runtimes fill what is left,
  // with room kept for the count of those that do not.
  const std::size_t room = kLineMaxBytes - 1 - countsText.size();
  constexpr std::size_t kMoreBytes = sizeof " (+18446744073709551615 more)" - 1;
  std::size_t total = line.size();
  for (const std::string& item : items)
    total += item.size();
  const bool fits = total <= room;
  std::size_t shown = 0;
  while (shown < items.size() && (fits || line.size() + items[shown].size() + kMoreBytes <= room))
    line += items[shown++];
  if (shown < items.size())
    line += " (+" + std::to_string(items.size() - shown) + " more)";
  return line + countsText;
}

std::string FormatTable(const std::vector<HostResult>& hosts, const SupportContext& support) {
  std::string out;
  for (std::size_t i = 0; i < hosts.size(); ++i)
    out += (i == 0 ? "" : "\n") + TableHost(hosts[i], hosts.size() > 1 || !hosts[i].local);
  return out + TableTail(support);
}

std::string FormatCsv(const std::vector<HostResult>& hosts) {
  std::string out = CsvHead();
  for (const HostResult& host : hosts)
    out += CsvHost(host);
  return out;
}

std::string FormatJson(const std::vector<HostResult>& hosts, const DocumentHead& head) {
  std::string out = JsonHead(head);
  for (std::size_t i = 0; i < hosts.size(); ++i)
    out += JsonEntrySeparator(i) + JsonHost(hosts[i], head.support);
  return out + JsonTail(hosts.size());
}

}  // namespace cli

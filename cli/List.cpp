/*
 * Turns surveyed computers into the table, CSV, JSON or one-line output of the list command. One
 * constant table of fields drives the first three: each row holds getters for a framework, a
 * runtime and a message, and the writers pick a side through a pointer to member or a small getter
 * lambda. A getter returns a small tagged value, which becomes either a text cell or a JSON value.
 * ListCommand loads the support data first, then hands WriteHosts a set of callbacks that render
 * one computer at a time. The Format functions join the same per-computer pieces for a whole list
 * of results.
 */
#include "cli/List.h"

#include "cli/Audit.h"
#include "cli/Line.h"

#include <algorithm>
#include <optional>

#include "platform/runtime/Text.h"
#include "survey/Support.h"
#include "survey/Verdicts.h"

namespace cli {

namespace {

// ---- the fields ----------------------------------------------------------------------------

// A field's value: a text, a number, a flag or a list of texts, each of which may be absent
// (JSON's null, an empty cell).
struct FieldValue {
  // Says which one of the members below holds the value; the others keep their defaults. Cell and
  // WriteValue both switch on it, so a new shape needs a case in each.
  enum class Shape { Text, Number, Flag, List } shape = Shape::Text;
  std::string text = {};
  std::vector<std::string> items = {};
  std::int64_t number = 0;
  bool flag = false;
  // Overrides the shape: the readers test it first, and the shape's own member then holds just a
  // placeholder.
  bool absent = false;

  // The cell of the table and the CSV: a list joined by separator, nothing for what is absent.
  std::string Cell(std::string_view separator) const {
    // Must come before the switch: an absent number holds 0 and an absent flag holds false, which
    // would otherwise be shown as "0" and "false".
    if (absent)
      return std::string();
    switch (shape) {
      case Shape::Text:
        break;
      case Shape::Number:
        return std::to_string(number);
      case Shape::Flag:
        return flag ? "true" : "false";
      case Shape::List:
        return text::Join(items, separator);
    }
    return text;
  }
};

FieldValue Text(std::string text) {
  return {.text = std::move(text)};
}
// Takes an optional, and T is deduced from it, so a plain integer does not compile here. Without a
// value the number is 0 and marked absent: an empty cell or null, while a real 0 stays "0".
template <typename T>
FieldValue Number(const std::optional<T>& number) {
  return {.shape = FieldValue::Shape::Number,
          .number = static_cast<std::int64_t>(number.value_or(0)),
          .absent = !number};
}
FieldValue List(std::vector<std::string> items) {
  return {.shape = FieldValue::Shape::List, .items = std::move(items)};
}
// A list, or JSON's null where there is none to give.
FieldValue ListOrNull(const std::optional<std::vector<std::string>>& items) {
  // An empty list that is present stays apart from no list at all in JSON, as [] against null. In
  // a CSV or table cell both come out empty.
  FieldValue value = List(items.value_or(std::vector<std::string>()));
  value.absent = !items;
  return value;
}

FieldValue TextOrNull(std::string text) {
  FieldValue value = Text(std::move(text));
  // Tests the stored text, since the parameter has already been moved from.
  value.absent = value.text.empty();
  return value;
}
FieldValue DateOrNull(const std::optional<survey::Date>& date) {
  return TextOrNull(date ? survey::DateText(*date) : std::string());
}
// Keeps three states: true, false, and not known, which becomes null or an empty cell rather than
// false.
FieldValue Flag(const std::optional<bool>& flag) {
  return {.shape = FieldValue::Shape::Flag, .flag = flag.value_or(false), .absent = !flag};
}

// A token as people read it: "registered_only" as "registered only".
FieldValue Words(std::string_view token) {
  std::string words(token);
  std::replace(words.begin(), words.end(), '_', ' ');
  return Text(std::move(words));
}

// The order is fixed, registry before folder, so an entry found in both always reads
// "registry;folder" in the CSV.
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
  // A reference, not a copy: the text must outlive the Message. CsvHost builds each one as a
  // temporary inside the call that uses it, over a string the HostResult owns.
  const std::string& text;
};

// One kind of entry's side of a field.
template <typename Entry>
struct Side {
  // A side can have a getter and still no key here: a framework's "kind" is such a row, so it
  // appears in the CSV but not in the JSON object.
  std::string_view json = {};    // the key in the entry's JSON object; empty: not there
  std::string_view header = {};  // the column of the table for people; empty: not there
  // Null gives an empty CSV cell. It must be set wherever json or header is set, because
  // WriteEntries and AppendEntries call it without a check.
  FieldValue (*get)(const Entry&) = nullptr;
  FieldValue (*people)(const Entry&) = nullptr;  // the table's words, where they differ from get's
};

// One row of the field table. A side left out of the initializer has empty names and null getters,
// so the formats skip it, and the CSV writes an empty cell to keep its columns in place.
struct Field {
  std::string_view csv;  // its CSV column
  Side<survey::FrameworkEntry> framework = {};
  Side<survey::RuntimeEntry> runtime = {};
  FieldValue (*message)(const Message&) = nullptr;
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
                       return Text(std::string(survey::RuntimeShownName(e.kind, e.name)));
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
  // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which is one per
  // character: "é" is the two bytes C3 A9 and counts as 1.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

using Table = std::vector<std::vector<std::string>>;

// Works in two passes, since a column's width is known only after every row has been measured.
// Cells must already be in their final, printable form.
void AppendTable(std::string& out, const Table& table) {
  std::vector<std::size_t> widths;
  for (const auto& row : table) {
    // Only ever grows: a row shorter than an earlier one must not cut off widths already measured.
    // New columns start at 0.
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  for (const auto& row : table) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Pads to the column's width plus a gap of two spaces, except after the last cell. In a
      // column 7 wide, "4.8" gets 7 - 3 + 2 = 6 spaces, so the next cell starts 9 characters on.
      // The subtraction cannot wrap, as the width is the maximum over these same cells.
      if (i + 1 < row.size())
        line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    // An empty last cell leaves the padding of the cells before it at the end of the line. When
    // the line is all spaces the search returns npos, and npos + 1 wraps to 0, which erases the
    // whole line.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
}

// The pointer to member selects the framework or the runtime side of every field, so one body
// serves both tables. Entry is deduced from both arguments, which keeps a list from being paired
// with the wrong side.
template <typename Entry>
void AppendEntries(std::string& out, const std::vector<Entry>& entries, Side<Entry> Field::*side) {
  if (entries.empty()) {
    out += "  (none)\n";
    return;
  }
  // Starts with one empty row, which the next loop fills with the headers.
  Table table(1);
  for (const Field& field : kFields) {
    if (!(field.*side).header.empty())
      table[0].emplace_back((field.*side).header);
  }
  for (const Entry& entry : entries) {
    table.emplace_back();
    for (const Field& field : kFields) {
      const Side<Entry>& part = field.*side;
      // The same test as for the header row, in the same field order; if the two differed, cells
      // would stand under the wrong headers.
      if (part.header.empty())
        continue;
      const FieldValue value = (part.people != nullptr ? part.people : part.get)(entry);
      // Escaping happens before AppendTable measures the cells, so the widths match what is really
      // printed.
      table.back().push_back(TerminalText(value.Cell(", ")));
    }
  }
  AppendTable(out, table);
}

// ---- JSON ------------------------------------------------------------------------------------

}  // namespace

namespace {

// Writes exactly one value, null included, so that a caller can write a key and then call this
// without leaving the key bare.
void WriteValue(json::Writer& writer, const FieldValue& value) {
  if (value.absent) {
    writer.Null();
    return;
  }
  switch (value.shape) {
    case FieldValue::Shape::Text:
      writer.String(value.text);
      break;
    case FieldValue::Shape::Number:
      writer.Int(value.number);
      break;
    case FieldValue::Shape::Flag:
      writer.Bool(value.flag);
      break;
    case FieldValue::Shape::List:
      writer.Strings(value.items);
      break;
  }
}

// One object a line; "object.member" keys of consecutive rows are one object {"member": ...}.
template <typename Entry>
void WriteEntries(json::Writer& writer, const std::vector<Entry>& entries,
                  Side<Entry> Field::*side) {
  writer.Array(json::Layout::Lines);
  for (const Entry& entry : entries) {
    writer.Object();
    // The name of the nested object now open, empty when none is. It is reset for each entry,
    // because each entry closes its own.
    std::string_view object;
    for (const Field& field : kFields) {
      const Side<Entry>& part = field.*side;
      if (part.json.empty())
        continue;
      // For "support.status" the dot is at 7, so the owner is "support" and the key, from position
      // 8, is "status". A key without a dot has an empty owner and is used whole.
      const std::size_t dot = part.json.find('.');
      const std::string_view owner =
          dot == std::string_view::npos ? std::string_view() : part.json.substr(0, dot);
      // Acts only when the owner changes: closes the object that was open, then opens the new one.
      // Rows that share an owner must therefore stand together in kFields; a row between them
      // would make the same key appear twice in one entry.
      if (owner != object) {
        if (!object.empty())
          writer.End();
        if (!owner.empty())
          writer.Key(owner).Object();
        object = owner;
      }
      writer.Key(part.json.substr(dot == std::string_view::npos ? 0 : dot + 1));
      WriteValue(writer, part.get(entry));
    }
    // The support rows come last in kFields, so their object is still open when the loop ends. It
    // has to be closed before the entry itself is.
    if (!object.empty())
      writer.End();
    writer.End();
  }
  writer.End();
}

}  // namespace

// Writes the same keys for a computer that failed as for one that was surveyed, with null for what
// is not known, so a reader need not test whether a key exists.
void WriteListEntry(json::Writer& writer, const HostResult& host, const SupportContext& support) {
  writer.Object(json::Layout::Lines);
  WriteComputerHead(writer, host, support);
  writer.Key("local").Bool(host.local).Key("ok").Bool(host.ok);
  writer.Key("error").StringOrNull(host.ok ? std::nullopt : std::optional(host.error));
  // Null for success and also for a failure whose code is 0: such a computer has an "error" text
  // but no number to go with it.
  writer.Key("error_code")
      .IntOrNull(host.ok || host.errorCode == 0 ? std::nullopt
                                                : std::optional<std::int64_t>(host.errorCode));
  writer.Key("native_architecture")
      .StringOrNull(host.ok ? std::optional(host.machine.nativeArchitecture) : std::nullopt);
  writer.Key("windows");
  if (host.ok) {
    const survey::WindowsInfo& windows = host.machine.windows;
    writer.Object().Key("product");
    WriteValue(writer, TextOrNull(windows.product));
    writer.Key("build");
    WriteValue(writer, Number(windows.build));
    writer.End();
  } else {
    writer.Null();
  }
  // Written whatever the outcome: for a failed computer these three lists hold whatever its
  // machine record holds, and an empty one is written as an empty array.
  writer.Key("notes").Strings(host.machine.notes);
  writer.Key("frameworks");
  WriteEntries(writer, host.machine.frameworks, &Field::framework);
  writer.Key("runtimes");
  WriteEntries(writer, host.machine.runtimes, &Field::runtime);
  writer.End();
}

std::string JsonHost(const HostResult& host, const SupportContext& support) {
  std::string out;
  json::Writer writer(out);
  WriteListEntry(writer, host, support);
  return out;
}

// The views point into the string literals of kFields, so they stay valid after the vector is
// gone. The order is that of CsvHead without its leading "computer".
std::vector<CsvColumn> CsvColumns() {
  std::vector<CsvColumn> columns;
  for (const Field& field : kFields)
    columns.push_back({field.csv, field.framework.json, field.runtime.json});
  return columns;
}

namespace {

// getterOf(field) is the field's getter for Entry, or nullptr for an empty cell.
template <typename Entry, typename GetterOf>
void AppendEntryRow(std::string& out, const std::string& computer, const Entry& entry,
                    GetterOf getterOf) {
  out += CsvField(computer);
  for (const Field& field : kFields) {
    // The comma goes out before the getter is tested, so a field with no getter still takes up its
    // column and every row has as many cells as the header.
    out += ',';
    const auto get = getterOf(field);
    if (get == nullptr)
      continue;
    // Lists are joined with ";" here and with ", " in the table. Quoting is applied to the joined
    // cell as a whole.
    out += CsvField(get(entry).Cell(";"));
  }
  out += "\r\n";
}

}  // namespace

const char* StateWord(survey::EntryState state) {
  switch (state) {
    case survey::EntryState::Installed:
      return "installed";
    case survey::EntryState::NotInstalled:
      return "not installed";
    case survey::EntryState::Deprecated:
      return "deprecated";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new state is not handled.
  return "";
}

// Differs from StateWord only where the word has a space; a new state of more than one word needs
// its own token here.
const char* StateToken(survey::EntryState state) {
  return state == survey::EntryState::NotInstalled ? "not_installed" : StateWord(state);
}

// A missing security fix takes precedence over the end date. A supported entry that ends
// 2026-11-10 shows "ends 2026-11-10", but with the fix missing and security patch 8.0.11 it shows
// "8.0.11 available (security)". When it is not known whether a fix is missing, the cell reads as
// if none were.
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

// A failed computer gives one line and no tables. Its error follows the name when it is named, and
// "Error: " when it is not.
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

// Column names are written without CsvField, so a name in kFields must not contain a comma, a
// quote or a line break.
std::string CsvHead() {
  std::string out = "computer";
  for (const Field& field : kFields)
    out += "," + std::string(field.csv);
  return out + "\r\n";
}

// Rows come as frameworks, then runtimes, then notes, told apart by the "kind" column. A failed
// computer has a single row of kind "error"; one that was surveyed but has no entries and no notes
// has no row at all.
std::string CsvHost(const HostResult& host) {
  std::string out;
  if (!host.ok) {
    AppendEntryRow(out, host.computer, Message{"error", host.error},
                   [](const Field& f) { return f.message; });
    return out;
  }
  for (const FrameworkEntry& entry : host.machine.frameworks)
    AppendEntryRow(out, host.computer, entry, [](const Field& f) { return f.framework.get; });
  for (const RuntimeEntry& entry : host.machine.runtimes)
    AppendEntryRow(out, host.computer, entry, [](const Field& f) { return f.runtime.get; });
  for (const std::string& note : host.machine.notes)
    AppendEntryRow(out, host.computer, Message{"note", note},
                   [](const Field& f) { return f.message; });
  return out;
}

// A computer's name is shown when there are several results or when the only one is remote. The
// separator stands before each part but the first, so no blank line is left over ahead of the
// tail's own.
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

// The entries must be written between BeginDocument and EndDocument on the same writer. They take
// their support data from the head, so the document and its entries cannot disagree.
std::string FormatJson(const std::vector<HostResult>& hosts, const DocumentHead& head) {
  std::string out;
  json::Writer writer(out);
  BeginDocument(writer, head);
  for (const HostResult& host : hosts)
    WriteListEntry(writer, host, head.support);
  EndDocument(writer);
  return out + "\n";
}

int ListCommand(const Options& options, Environment& environment) {
  // Comes before any computer is handled: a bad day or unusable support data raises here, before
  // WriteHosts is called.
  const Judging judging = LoadJudging(options, environment);
  // Goes by the number of computers asked for, as the results are rendered one at a time and their
  // total is not at hand in the callbacks.
  const bool named = options.computers.size() > 1;
  // The callbacks capture judging and named by reference, so formats must not outlive this
  // function; it is used only in the WriteHosts call below.
  const HostFormats formats{
      .what = "the list",
      .csvHead = CsvHead(),
      .textTail = TableTail(judging.context),
      .text =
          [&](const HostResult& host, std::size_t index) {
            return (index == 0 ? "" : "\n") + TableHost(host, named || !host.local);
          },
      .csv = CsvHost,
      .line =
          [&](const HostResult& host) {
            // The counts and the runtimes listed are given the same architecture argument, so that
            // both parts of the line cover the same choice of entries.
            return FormatLine(host, CountFindings(host, "", judging), "");
          },
      .entry = [&](json::Writer& writer,
                   const HostResult& host) { WriteListEntry(writer, host, judging.context); },
  };
  bool anyFailed = false;
  // Two different failures end in the same exit code: WriteHosts returning false, and output that
  // was written but with at least one computer reported as failed through anyFailed.
  if (!WriteHosts(options, environment, judging, formats, &anyFailed))
    return kExitError;
  return anyFailed ? kExitError : kExitSuccess;
}

}  // namespace cli

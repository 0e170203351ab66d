// list's formats over one result per computer: an aligned table for people, CSV (a header row,
// RFC 4180 quoting, CR LF), JSON (schema 1, cli/verdalyn-list.schema.json), JSON lines (each
// line one entry of the JSON document's "computers", compact) and one short line a computer for
// engines that keep only a little text. Each is made a piece at a time (the head, each
// computer's part, the tail), so that a computer's part is written, and its result let go, as
// soon as it is there; the Format* functions put the pieces together for one list of results.
// The fields of an entry are one table in Formats.cpp that every format reads: a new field is
// one row there (appended, so the CSV's columns only grow at the end) and its line in the
// schema. Texts are UTF-8; JSON and CSV replace each byte that is not UTF-8 with U+FFFD, so the
// documents stay well-formed whatever the registry held.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/Hosts.h"
#include "platform/runtime/JsonWriter.h"

namespace cli {

inline constexpr int kListSchema = 1;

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

// What a JSON document of list or audit says once, at its top.
struct DocumentHead {
  std::string generator;    // "verdalyn-cli 1.2"
  std::string generatedAt;  // when the document was begun, UTC
  SupportContext support;
};

// The table: a computer's part (named: "Computer NAME" above it, as for several or a remote
// one), "\n" between two computers' parts, and the support data's line at the end.
std::string TableHost(const HostResult& host, bool named);
std::string TableTail(const SupportContext& support);
std::string CsvHead();
std::string CsvHost(const HostResult& host);
// Both commands' documents: "{ schema, generator, generated_at, support_data, computers: [", the
// entries (JsonEntrySeparator before each), and "]}" after the count written.
std::string JsonHead(const DocumentHead& head);
const char* JsonEntrySeparator(std::size_t index);
std::string JsonTail(std::size_t written);
// list's entry of "computers", as the document indents it; CompactJson makes its JSON line.
std::string JsonHost(const HostResult& host, const SupportContext& support);
// JSON text without the white space between its tokens: one line, the same value.
std::string CompactJson(std::string_view json);

// The most a computer's line holds, its "\n" included: what an Intune remediation keeps of a
// script's output.
inline constexpr std::size_t kLineMaxBytes = 2048;
// What a computer's line counts: audit's findings of its installed entries.
struct LineCounts {
  std::size_t outOfSupport = 0;
  std::size_t securityFixMissing = 0;
  std::size_t unknown = 0;
  std::size_t cvesMissing = 0;  // the distinct CVE ids its findings are open to
  std::string staleDataDate;    // the support data's date when it is stale; empty when not
};
// One computer on one line, what matters first: "NAME: ok" or "NAME: error: WHY"; the newest
// installed .NET Framework; each runtime's and the SDK's newest version per architecture among
// those audit judges (architecture as --arch has it); the counts; the result's time. Texts are
// TerminalText, each cut to a bounded length; runtimes that do not fit are "(+N more)".
std::string FormatLine(const HostResult& host, const LineCounts& counts,
                       std::string_view architecture);

std::string FormatTable(const std::vector<HostResult>& hosts, const SupportContext& support);
std::string FormatCsv(const std::vector<HostResult>& hosts);
std::string FormatJson(const std::vector<HostResult>& hosts, const DocumentHead& head);

// The table's "Support" cell: "ends 2026-11-10", "ended 2024-11-12", "8.0.11 available
// (security)", "supported", "unknown".
std::string SupportCell(const survey::Support& support);
// A JSON string, quoted and escaped, every byte that is not UTF-8 as U+FFFD.
inline void AppendJsonString(std::string& out, std::string_view text) {
  json::AppendString(out, text);
}
// ",\n  \"support_data\": {...}": the top level's member of both JSON documents, and (with its
// own lead) each computer's, so that a JSON line says on which data it was judged.
void AppendSupportData(std::string& out, const SupportContext& support,
                       std::string_view lead = ",\n  ");
// A CSV cell: RFC 4180 quoting and the formula defence.
std::string CsvField(std::string_view text);

// The CSV's columns after "computer", each with the key of its value in a framework's and in a
// runtime's JSON object ("support.status"; empty where the object has none), so that a list
// result read back writes list's own CSV. "kind" of a framework and "message" are no key.
struct CsvColumn {
  std::string_view name;
  std::string_view framework;
  std::string_view runtime;
};
std::vector<CsvColumn> CsvColumns();

// Any outside text (the registry's, a computer's name, a system message) as it may reach a
// terminal: well-formed UTF-8 on one line, each C0 control, DEL and C1 control (U+0080 ..
// U+009F) a '?', so no escape sequence and no forged line gets through.
std::string TerminalText(std::string_view text);
// The bytes of the control character (C0, DEL or C1) at utf8[at], 1 or 2; 0 where none begins.
// utf8 is well-formed.
std::size_t ControlAt(std::string_view utf8, std::size_t at);

// The words each format uses for an entry's state.
const char* StateWord(survey::EntryState state);   // "installed", "not installed", "deprecated"
const char* StateToken(survey::EntryState state);  // "installed", "not_installed", "deprecated"

}  // namespace cli

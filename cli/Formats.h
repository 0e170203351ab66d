// list's three formats over one result per computer: an aligned table for people, CSV (a
// header row, RFC 4180 quoting, CR LF) and JSON (schema 1, cli/verdalyn-list.schema.json).
// The fields of an entry are one table in Formats.cpp that every format reads: a new field is
// one row there (appended, so the CSV's columns only grow at the end) and its line in the
// schema. Texts are UTF-8; JSON and CSV replace each byte that is not UTF-8 with U+FFFD, so the
// documents stay well-formed whatever the registry held.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/Hosts.h"

namespace cli {

inline constexpr int kListSchema = 1;

// Which support data the entries' support was judged with, and on which day.
struct SupportContext {
  std::string source;  // "built-in" or the --releases file
  survey::Date date;   // the data's
  survey::Date asOf;   // the day judged
};

std::string FormatTable(const std::vector<HostResult>& hosts, const SupportContext& support);
std::string FormatCsv(const std::vector<HostResult>& hosts);
std::string FormatJson(const std::vector<HostResult>& hosts, const std::string& generator,
                       const SupportContext& support);

// The table's "Support" cell: "ends 2026-11-10", "ended 2024-11-12", "8.0.11 available
// (security)", "supported", "unknown".
std::string SupportCell(const survey::Support& support);
// A JSON string, quoted and escaped, every byte that is not UTF-8 as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// ",\n  \"support_data\": {...}": the top level's member of both JSON documents.
void AppendSupportData(std::string& out, const SupportContext& support);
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

// The words each format uses for an entry's state.
const char* StateWord(survey::EntryState state);   // "installed", "not installed", "deprecated"
const char* StateToken(survey::EntryState state);  // "installed", "not_installed", "deprecated"

}  // namespace cli

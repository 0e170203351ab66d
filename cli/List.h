// list: every .NET Framework, .NET runtime and SDK of each computer, in a format: an aligned
// table for people, CSV (a header row, RFC 4180 quoting, CR LF), JSON (schema 1,
// cli/verdalyn-list.schema.json), JSON lines (each line one entry of the JSON document's
// "computers", compact) and one short line a computer (cli/Line.h) for engines that keep only a
// little text. Each is made a computer at a time (cli/Document.h); the Format* functions put the
// pieces together for one list of results.
// The fields of an entry are one table in List.cpp that every format reads: a new field is one
// row there (appended, so the CSV's columns only grow at the end) and its line in the schema.
// Texts are UTF-8; JSON and CSV replace each byte that is not UTF-8 with U+FFFD, so the
// documents stay well-formed whatever the registry held.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/Args.h"
#include "cli/Document.h"
#include "cli/Hosts.h"
#include "cli/Output.h"
#include "platform/runtime/JsonWriter.h"

namespace cli {

int ListCommand(const Options& options, Environment& environment);

// The table: a computer's part (named: "Computer NAME" above it, as for several or a remote
// one), "\n" between two computers' parts, and the support data's line at the end.
std::string TableHost(const HostResult& host, bool named);
std::string TableTail(const SupportContext& support);
std::string CsvHead();
std::string CsvHost(const HostResult& host);
// list's entry of the document's "computers"; JsonHost is it alone, as a text.
void WriteListEntry(json::Writer& writer, const HostResult& host, const SupportContext& support);
std::string JsonHost(const HostResult& host, const SupportContext& support);

std::string FormatTable(const std::vector<HostResult>& hosts, const SupportContext& support);
std::string FormatCsv(const std::vector<HostResult>& hosts);
std::string FormatJson(const std::vector<HostResult>& hosts, const DocumentHead& head);

// The table's "Support" cell: "ends 2026-11-10", "ended 2024-11-12", "8.0.11 available
// (security)", "supported", "unknown".
std::string SupportCell(const survey::Support& support);

// The CSV's columns after "computer", each with the key of its value in a framework's and in a
// runtime's JSON object ("support.status"; empty where the object has none), so that a list
// result read back writes list's own CSV. "kind" of a framework and "message" are no key.
struct CsvColumn {
  std::string_view name;
  std::string_view framework;
  std::string_view runtime;
};
std::vector<CsvColumn> CsvColumns();

// The words each format uses for an entry's state.
const char* StateWord(survey::EntryState state);   // "installed", "not installed", "deprecated"
const char* StateToken(survey::EntryState state);  // "installed", "not_installed", "deprecated"

}  // namespace cli

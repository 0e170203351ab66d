// list's and audit's answers a computer at a time: each format's head, each computer's part as
// soon as it and every earlier one are there (its result then let go), and the tail. JSON is one
// document (schema 1: cli/verdalyn-list.schema.json, cli/verdalyn-audit.schema.json) whose
// "computers" are the entries; JSON lines are those entries, compact, one a line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Hosts.h"
#include "cli/Judging.h"
#include "platform/runtime/JsonWriter.h"

namespace cli {

inline constexpr int kDocumentSchema = 1;

// What a JSON document of list or audit says once, at its top.
struct DocumentHead {
  std::string generator;    // "verdalyn-cli 1.2"
  std::string generatedAt;  // when the document was begun, UTC
  SupportContext support;
};

// "{ schema, generator, generated_at, support_data, computers: [" and, after the entries, "]}".
void BeginDocument(json::Writer& writer, const DocumentHead& head);
void EndDocument(json::Writer& writer);
// "support_data": {...}: the top level's member of both documents, and each computer's, so that
// a JSON line says on which data it was judged.
void WriteSupportData(json::Writer& writer, const SupportContext& support);
// The members every entry begins with, in an object the caller opened: "computer",
// "generated_at", "support_data".
void WriteComputerHead(json::Writer& writer, const HostResult& host, const SupportContext& support);

// What a command writes of one computer in each format. index counts the computers before it.
struct HostFormats {
  std::string_view what;  // "the list": what stderr names when it cannot be written
  std::string csvHead;    // the CSV's header row
  std::string textTail;   // after the table's last computer
  std::function<std::string(const HostResult& host, std::size_t index)> text;
  std::function<std::string(const HostResult& host)> csv;
  std::function<std::string(const HostResult& host)> line;  // without its "\n"
  std::function<void(json::Writer& writer, const HostResult& host)> entry;
};

// Surveys the computers the options name, judges each, and writes it in the format asked for.
// False when not all of it could be written (said on stderr); anyFailed tells whether a
// computer could not be surveyed.
bool WriteHosts(const Options& options, Environment& environment, const Judging& judging,
                const HostFormats& formats, bool* anyFailed);

}  // namespace cli

#include "cli/Document.h"

#include "cli/Computers.h"
#include "cli/Output.h"
#include "survey/Support.h"

namespace cli {

void BeginDocument(json::Writer& writer, const DocumentHead& head) {
  writer.Object(json::Layout::Lines).Key("schema").Int(kDocumentSchema);
  writer.Key("generator").String(head.generator).Key("generated_at").String(head.generatedAt);
  WriteSupportData(writer, head.support);
  writer.Key("computers").Array(json::Layout::Lines);
}

void EndDocument(json::Writer& writer) {
  writer.End().End();
}

void WriteSupportData(json::Writer& writer, const SupportContext& support) {
  writer.Key("support_data").Object().Key("source").String(support.source);
  writer.Key("date").String(survey::DateText(support.date));
  writer.Key("as_of").String(survey::DateText(support.asOf));
  writer.Key("age_days").Int(support.ageDays).Key("stale").Bool(support.stale).End();
}

void WriteComputerHead(json::Writer& writer, const HostResult& host,
                       const SupportContext& support) {
  writer.Key("computer").String(host.computer).Key("generated_at").String(host.generatedAt);
  WriteSupportData(writer, support);
}

bool WriteHosts(const Options& options, Environment& environment, const Judging& judging,
                const HostFormats& formats, bool* anyFailed) {
  PieceOut out(environment);
  // The document's writer keeps its place between the pieces taken out of piece.
  std::string piece;
  json::Writer document(piece);
  if (options.format == Format::Csv)
    out.Write(formats.csvHead);
  else if (options.format == Format::Json)
    BeginDocument(document, {kVersionText, environment.NowUtc(), judging.context});
  out.Write(piece);
  piece.clear();
  std::size_t written = 0;
  SurveyAll(options, environment, [&](HostResult&& host) {
    *anyFailed = *anyFailed || !host.ok;
    Judge(host, judging);
    switch (options.format) {
      case Format::Text:
        piece += formats.text(host, written);
        break;
      case Format::Csv:
        piece += formats.csv(host);
        break;
      case Format::Json:
        formats.entry(document, host);
        break;
      case Format::Jsonl: {
        json::Writer line(piece, json::Writer::Style::Compact);
        formats.entry(line, host);
        piece += '\n';
        break;
      }
      case Format::Line:
        piece += formats.line(host) + '\n';
        break;
    }
    out.Write(piece);
    piece.clear();
    ++written;
  });
  if (options.format == Format::Text) {
    piece += formats.textTail;
  } else if (options.format == Format::Json) {
    EndDocument(document);
    piece += '\n';
  }
  out.Write(piece);
  return out.Done(formats.what);
}

}  // namespace cli

#include "cli/Output.h"

#include <algorithm>
#include <string>

#include "platform/runtime/Exception.h"
#include "platform/runtime/Text.h"
#include "platform/runtime/TextFile.h"

namespace cli {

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

void Complain(Environment& environment, std::string_view message) {
  environment.WriteErr(text::Concat({"verdalyn-cli: ", TerminalText(message), "\n"}));
}

namespace {

// A piece for the console: each line filtered, its LF or CR LF kept. A CR on its own would
// return to the line's start and write over what stands there, so it is filtered too.
std::string ConsoleText(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  while (!piece.empty()) {
    const std::size_t end = std::min(piece.find('\n'), piece.size());
    std::string_view line = piece.substr(0, end);
    const bool crlf = end < piece.size() && line.ends_with('\r');
    if (crlf)
      line.remove_suffix(1);
    out += TerminalText(line);
    if (end < piece.size())
      out += crlf ? "\r\n" : "\n";
    piece.remove_prefix(std::min(end + 1, piece.size()));
  }
  return out;
}

}  // namespace

PieceOut::PieceOut(Environment& environment)
    : environment_(environment), console_(environment.OutIsTerminal()) {}

void PieceOut::Write(std::string_view piece) {
  if (written_ && !piece.empty())
    written_ = console_ ? environment_.WriteOut(ConsoleText(piece)) : environment_.WriteOut(piece);
}

bool PieceOut::Done(std::string_view what) {
  if (!written_)
    environment_.WriteErr(
        text::Concat({"verdalyn-cli: ", what, " could not be written to standard output\n"}));
  return written_;
}

bool WriteAnswer(Environment& environment, const std::string& outputPath, std::string_view bytes,
                 const Answer& answer) {
  if (outputPath.empty()) {
    if (!answer.exportBytes) {
      PieceOut out(environment);
      out.Write(bytes);
      return out.Done(answer.what);
    }
    if (environment.WriteOutBytes(bytes))
      return true;
    Complain(environment, text::Concat({answer.what, " could not be written to standard output"}));
    return false;
  }
  try {
    TTextFile file;
    file.Assign(outputPath);
    file.Rewrite();
    file.Write(bytes);
    file.Close();
    return true;
  } catch (const EInOutError& error) {
    // The run-time's message alone ("Access denied") says neither who failed nor at what; the
    // export's is the window's, word for word.
    if (answer.exportBytes)
      environment.WriteErr(TerminalText(error.Message()) + "\n");
    else
      Complain(environment, text::Concat({"cannot write \"", outputPath, "\": ", error.Message()}));
    return false;
  }
}

}  // namespace cli

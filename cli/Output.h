// What every command writes, and how: outside texts filtered for a terminal (TerminalText) or
// kept well-formed in CSV (CsvField; JSON's strings are json::Writer's), standard output a piece
// at a time, and a whole answer to --output or standard output.
//
// Standard output, while it is a console, is filtered as the texts for people are (each line's
// end kept), so that no format (CSV and JSON hold outside texts raw) brings an escape sequence
// or a forged line to a terminal. Redirected to a file or a pipe, the bytes go out as they are.
#pragma once

#include <string>
#include <string_view>

#include "cli/Cli.h"

namespace cli {

// Any outside text (the registry's, a computer's name, a system message) as it may reach a
// terminal: well-formed UTF-8 on one line, each C0 control, DEL and C1 control (U+0080 ..
// U+009F) a '?', so no escape sequence and no forged line gets through.
std::string TerminalText(std::string_view text);
// The bytes of the control character (C0, DEL or C1) at utf8[at], 1 or 2; 0 where none begins.
// utf8 is well-formed.
std::size_t ControlAt(std::string_view utf8, std::size_t at);
// A CSV cell: RFC 4180 quoting and the formula defence.
std::string CsvField(std::string_view text);

// A message on stderr, "verdalyn-cli: " before it: it may quote the registry, a computer or a
// file, so it is filtered as the table for people is.
void Complain(Environment& environment, std::string_view message);

class PieceOut {
 public:
  explicit PieceOut(Environment& environment);
  // After a piece that could not be written nothing more is tried, and Done says so.
  void Write(std::string_view piece);
  // Whether everything went out; if not, says so on stderr, naming what it was.
  bool Done(std::string_view what);

 private:
  Environment& environment_;
  bool console_;
  bool written_ = true;
};

// How a whole answer goes out.
struct Answer {
  std::string_view what;  // "the fleet": what stderr names when it cannot be written
  // The bytes as they are, on a console too (the report, which is the window's export), and a
  // file that cannot be written said in the export's own words alone.
  bool exportBytes = false;
};

// bytes into the file outputPath (made or emptied) or, when it is empty, onto standard output.
// False when they could not all be written, said on stderr.
bool WriteAnswer(Environment& environment, const std::string& outputPath, std::string_view bytes,
                 const Answer& answer);

}  // namespace cli

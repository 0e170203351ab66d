// fleet: any number of list results (JSON documents and JSON lines, from whatever ran list)
// merged into one view: the newest result per computer, and what the fleet has installed. Each
// input is parsed, reduced to one small record per computer and dropped before the next is
// read, so memory is the largest input plus the records. The formats are in FleetFormats.cpp.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cli {

class Environment;
struct Options;

// An input larger than this is refused unread: a list document of some 10,000 computers.
inline constexpr std::size_t kMaxFleetFileBytes = 32u << 20;

// One computer's result, reduced to what the fleet's answers need.
struct FleetComputer {
  std::string computer;
  std::string generatedAt;  // "2026-12-25T23:59:01Z"; "" when the result has none (the oldest)
  std::string source;       // the input it came from
  bool ok = false;
  std::string error;                    // why it could not be surveyed, when !ok
  std::vector<std::string> frameworks;  // the products installed, each once ("4.8.1")
  std::vector<std::string> runtimes;    // the channels installed ("Microsoft.NETCore.App 8.0 x64")
  std::vector<std::string> outOfSupport;  // what is installed and out of support
  std::vector<std::string> missingPatch;  // what is installed and misses a security release
  std::vector<std::string> cves;          // the CVE ids what is installed is open to, each once
  std::string supportDate;  // the date of the support data it was judged on; "" when not said
  bool stale = false;       // that data was stale on the day judged
  std::string csvRows;      // list's CSV rows, kept only for the CSV
};

struct Fleet {
  std::vector<FleetComputer> computers;  // the newest result of each, by name
  std::size_t files = 0;                 // inputs named or found in the folders named
  std::size_t unusableFiles = 0;         // inputs that gave no result at all
  std::size_t skippedLines = 0;          // broken JSON lines in inputs that gave results
  std::size_t results = 0;               // results read, older and duplicate ones included
  std::size_t superseded = 0;            // results dropped for a newer one of the same computer
};

// One input, read and reduced, on whichever thread: its results and what was wrong with it,
// each problem one line "source: why" (or "source:LINE: why").
struct FleetInput {
  std::vector<FleetComputer> computers;
  std::vector<std::string> problems;
  std::size_t skippedLines = 0;
  bool usable = false;  // it gave results
};

// One input's bytes: UTF-8, or UTF-16 or UTF-8 with a byte-order mark. A document is taken whole
// or not at all; a JSON-lines file loses only its broken lines.
FleetInput ReduceInput(const std::string& source, std::string bytes, bool keepCsv);

// The merge: inputs in the order they are to win ties in.
class FleetMerger {
 public:
  explicit FleetMerger(bool keepCsv) : keepCsv_(keepCsv) {}

  // ReduceInput and Take; its problems onto *problems. False when it gave no result.
  bool Add(const std::string& source, std::string_view text, std::vector<std::string>* problems);
  void Take(FleetInput input);
  // The computers by name (ASCII case ignored).
  Fleet Finish();

 private:
  void Merge(FleetComputer computer);

  bool keepCsv_;
  Fleet fleet_;
  std::map<std::string, std::size_t> index_;  // a name, ASCII lower case: its computers[] place
};

// The fleet's answers. generatedAt is the fleet's own time.
std::string FleetText(const Fleet& fleet);
std::string FleetCsv(const Fleet& fleet);
std::string FleetJson(const Fleet& fleet, std::string_view generatedAt);
std::string FleetHtml(const Fleet& fleet, std::string_view generatedAt);

// What people and the JSON count: per product or channel, how many computers have it, most
// first (ties by name).
struct FleetCount {
  std::string name;
  std::size_t computers;
};
std::vector<FleetCount> CountFrameworks(const Fleet& fleet);
std::vector<FleetCount> CountRuntimes(const Fleet& fleet);
// Per CVE id, how many computers are open to it, most first (ties by id, newest first).
std::vector<FleetCount> CountCves(const Fleet& fleet);

int FleetCommand(const Options& options, Environment& environment);

// One argument of Put, escaped as its place in the output needs: Raw(text) as it is, Html(text)
// with every markup character as its entity and each control as a space, Terminal(text)
// filtered for a terminal (TerminalText); a number as its digits. A text says which: it does not
// become an argument by itself.
struct PutArg {
  enum class Escape { Raw, Html, Terminal, Number };
  PutArg(std::size_t value) : number(value), escape(Escape::Number) {}
  PutArg(Escape how, std::string_view value) : text(value), escape(how) {}
  std::string_view text;
  std::size_t number = 0;
  Escape escape;
};
inline PutArg Raw(std::string_view text) {
  return {PutArg::Escape::Raw, text};
}
inline PutArg Html(std::string_view text) {
  return {PutArg::Escape::Html, text};
}
inline PutArg Terminal(std::string_view text) {
  return {PutArg::Escape::Terminal, text};
}

// How many placeholders ("{}") a pattern of Put holds. No pattern needs a "{}" of its own; one
// that did would pass it as Raw("{}").
consteval std::size_t PutPlaceholders(std::string_view pattern) {
  std::size_t count = 0;
  for (std::size_t at = pattern.find("{}"); at != std::string_view::npos;
       at = pattern.find("{}", at + 2))
    ++count;
  return count;
}

// A pattern of Put with its placeholders counted as it is compiled: a pattern and arguments
// that differ in number do not compile.
template <std::size_t N>
struct PutPattern {
  consteval PutPattern(const char* pattern) : text(pattern) {
    if (PutPlaceholders(text) != N)
      throw "the pattern's placeholders and its arguments differ in number";
  }
  std::string_view text;
};

// Put's work, for a pattern it has counted.
void PutInto(std::string& out, std::string_view pattern, const PutArg* args, std::size_t count);

// pattern onto out, each "{}" in it the next argument: Put(out, "<td>{}</td>", {Html(name)}).
template <std::size_t N>
void Put(std::string& out, std::type_identity_t<PutPattern<N>> pattern, const PutArg (&args)[N]) {
  PutInto(out, pattern.text, args, N);
}

}  // namespace cli

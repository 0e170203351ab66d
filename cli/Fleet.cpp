#include "cli/Fleet.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Files.h"
#include "cli/List.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Json.h"
#include "platform/runtime/OrderedPool.h"
#include "platform/runtime/Text.h"
#include "platform/runtime/TextFile.h"
#include "platform/runtime/Threads.h"
#include "survey/Date.h"
#include "survey/Support.h"
#include "survey/Verdicts.h"
#include "survey/Version.h"

namespace cli {

namespace {

using json::Value;
using Kind = json::Value::Kind;

// A broken JSON lines file says so for its first few lines, then how many more there were.
constexpr std::size_t kLineProblemsShown = 10;
// A list entry is a few levels deep (document, computers, entry, support); more is no result.
constexpr std::size_t kMaxDepth = 16;

// The member key of object when it is of kind; nullptr when absent, null or of another kind
// (*wrong says which, for a message).
const Value* MemberOfKind(const Value& object, std::string_view key, Kind kind,
                          bool* wrong = nullptr) {
  const Value* value = object.Find(key);
  if (value == nullptr || value->kind == Kind::Null)
    return nullptr;
  if (value->kind != kind) {
    if (wrong != nullptr)
      *wrong = true;
    return nullptr;
  }
  return value;
}

std::string_view TextOf(const Value& object, std::string_view key) {
  const Value* value = MemberOfKind(object, key, Kind::String);
  return value != nullptr ? std::string_view(value->text) : std::string_view();
}

// The value at a dotted path ("support.status"), or nullptr.
const Value* AtPath(const Value& object, std::string_view path) {
  const Value* value = &object;
  while (value != nullptr && !path.empty()) {
    const std::size_t dot = path.find('.');
    value = value->Find(path.substr(0, dot));
    path.remove_prefix(dot == std::string_view::npos ? path.size() : dot + 1);
  }
  return value;
}

// "2026-12-25T23:59:01Z", to the second: the one shape generated_at has, which orders as text,
// and a moment the calendar and the clock have. A time that is no time ("2026-99-99T99:99:99Z")
// would order after every real one and win every merge.
bool IsTimestamp(std::string_view text) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
  if (text.size() != kShape.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i])
      return false;
  }
  // Every field is digits by now, so each parses whole; the day is one the calendar has.
  const auto field = [text](std::size_t at) { return *text::ParseDigits(text.substr(at, 2)); };
  return survey::ParseDate(text.substr(0, 10)) && field(11) < 24 && field(14) < 60 &&
         field(17) < 60;
}

// A CSV cell from a JSON value, as list writes the same field: a list joined with ';', null
// empty.
std::string CellOf(const Value* value) {
  if (value == nullptr)
    return std::string();
  switch (value->kind) {
    case Kind::Bool:
      return value->boolean ? "true" : "false";
    case Kind::String:
    case Kind::Number:
      return CsvField(value->text);
    case Kind::Array: {
      std::vector<std::string> items;
      for (const Value& item : value->items)
        items.push_back(item.text);
      return CsvField(text::Join(items, ";"));
    }
    case Kind::Null:
    case Kind::Object:
      break;
  }
  return std::string();
}

// One CSV row of list's columns and generated_at: an entry's object (framework or runtime
// side), or a message row (kind "note" or "error") when entry is null.
void AppendCsvRow(std::string& out, const FleetComputer& computer, const Value* entry,
                  bool framework, std::string_view kind, std::string_view message) {
  out += CsvField(computer.computer);
  for (const CsvColumn& column : CsvColumns()) {
    out += ',';
    const std::string_view key = framework ? column.framework : column.runtime;
    if (column.name == "kind" && (entry == nullptr || key.empty()))
      out += kind;
    else if (column.name == "message")
      out += CsvField(message);
    else if (entry != nullptr && !key.empty())
      out += CellOf(AtPath(*entry, key));
  }
  out += ',';
  out += computer.generatedAt;
  out += "\r\n";
}

void AddOnce(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end())
    list.push_back(std::move(item));
}

// What an installed entry's support says, into the computer's lists.
void NoteSupport(FleetComputer& computer, const Value& entry, const std::string& label) {
  const Value* support = MemberOfKind(entry, "support", Kind::Object);
  if (support == nullptr)
    return;
  if (TextOf(*support, "status") == survey::SupportStatusToken(survey::SupportStatus::OutOfSupport))
    AddOnce(computer.outOfSupport, label);
  if (const Value* cves = MemberOfKind(*support, "cves_missing", Kind::Array)) {
    for (const Value& id : cves->items) {
      if (id.kind == Kind::String && !id.text.empty())
        AddOnce(computer.cves, id.text);
    }
  }
  const Value* missing = MemberOfKind(*support, "security_fix_missing", Kind::Bool);
  if (missing != nullptr && missing->boolean) {
    const std::string_view latest = TextOf(*support, "latest_patch");
    AddOnce(computer.missingPatch,
            latest.empty() ? label : text::Concat({label, " (", latest, " available)"}));
  }
}

constexpr char kBadTime[] = "\"generated_at\" is not a UTC time such as \"2026-12-25T23:59:01Z\"";

// The support data a result was judged on, as its support_data says (or, for an entry without
// one, its document's): its date and whether it was stale.
void NoteSupportData(FleetComputer& computer, const Value* data) {
  if (data == nullptr)
    return;
  computer.supportDate = TextOf(*data, "date");
  const Value* stale = MemberOfKind(*data, "stale", Kind::Bool);
  computer.stale = stale != nullptr && stale->boolean;
}

// What an entry says of its computer before what it has: its name, whether it was read, when,
// and on which support data (fallbackTime and fallbackData: its document's, for an entry
// without its own). The reason it is no list result, or nullptr.
const char* ReduceHead(const Value& entry, std::string_view fallbackTime, const Value* fallbackData,
                       FleetComputer& computer) {
  const Value* name = MemberOfKind(entry, "computer", Kind::String);
  const Value* ok = MemberOfKind(entry, "ok", Kind::Bool);
  if (name == nullptr || name->text.empty() || ok == nullptr)
    return "is no computer's result: no \"computer\" name and \"ok\" flag";
  if (entry.Find("findings") != nullptr)
    return "is an audit result, not a list result";
  computer.computer = name->text;
  computer.ok = ok->boolean;
  bool wrong = false;
  const Value* time = MemberOfKind(entry, "generated_at", Kind::String, &wrong);
  if (wrong || (time != nullptr && !IsTimestamp(time->text)))
    return kBadTime;
  computer.generatedAt = time != nullptr ? time->text : std::string(fallbackTime);
  const Value* data = MemberOfKind(entry, "support_data", Kind::Object);
  NoteSupportData(computer, data != nullptr ? data : fallbackData);
  computer.error = TextOf(entry, "error");
  return nullptr;
}

const char* ReduceFrameworks(const Value& frameworks, bool keepCsv, FleetComputer& computer) {
  for (const Value& framework : frameworks.items) {
    const std::string_view product = TextOf(framework, "product");
    if (product.empty())
      return "has a framework without its \"product\"";
    if (keepCsv)
      AppendCsvRow(computer.csvRows, computer, &framework, true, "framework", "");
    if (TextOf(framework, "state") != StateToken(survey::EntryState::Installed))
      continue;
    AddOnce(computer.frameworks, std::string(product));
    NoteSupport(computer, framework, text::Concat({".NET Framework ", product}));
  }
  return nullptr;
}

// One runtime or SDK entry; a remote computer's registry record counts as installed, as check
// and audit count it: it is all there is.
const char* ReduceRuntime(const Value& runtime, bool remote, bool keepCsv,
                          FleetComputer& computer) {
  const std::string_view version = TextOf(runtime, "version");
  const bool sdk = TextOf(runtime, "kind") == survey::RuntimeKindToken(survey::RuntimeKind::Sdk);
  const std::string_view runtimeName = survey::RuntimeShownName(
      sdk ? survey::RuntimeKind::Sdk : survey::RuntimeKind::Runtime, TextOf(runtime, "name"));
  if (runtimeName.empty() || version.empty())
    return "has a runtime without its \"name\" and \"version\"";
  if (keepCsv)
    AppendCsvRow(computer.csvRows, computer, &runtime, false, "runtime", "");
  const std::optional<survey::RuntimeState> state =
      survey::RuntimeStateFromToken(TextOf(runtime, "state"));
  if (!state || !survey::CountsAsInstalled(*state, remote))
    return nullptr;
  const std::string_view architecture = TextOf(runtime, "architecture");
  const std::string_view space = architecture.empty() ? "" : " ";
  NoteSupport(computer, runtime, text::Concat({runtimeName, " ", version, space, architecture}));
  if (sdk)
    return nullptr;
  // By channel; a version the survey would not have listed stands for itself.
  const std::optional<survey::Version> parsed = survey::Version::Parse(version);
  AddOnce(computer.runtimes,
          text::Concat({runtimeName, " ", parsed ? parsed->ChannelText() : std::string(version),
                        space, architecture}));
  return nullptr;
}

// One list entry (a computers[] object, or a JSON line) as a record; the reason it is none
// otherwise, or nullptr. fallbackTime and fallbackData: the document's generated_at and
// support_data, for an entry without its own.
const char* Reduce(const Value& entry, std::string_view fallbackTime, const Value* fallbackData,
                   bool keepCsv, FleetComputer* out) {
  FleetComputer& computer = *out;
  if (const char* why = ReduceHead(entry, fallbackTime, fallbackData, computer))
    return why;
  bool wrong = false;
  const Value* frameworks = MemberOfKind(entry, "frameworks", Kind::Array, &wrong);
  const Value* runtimes = MemberOfKind(entry, "runtimes", Kind::Array, &wrong);
  if (wrong || (computer.ok && (frameworks == nullptr || runtimes == nullptr)))
    return "has no \"frameworks\" and \"runtimes\" arrays";
  if (!computer.ok) {
    if (keepCsv)
      AppendCsvRow(computer.csvRows, computer, nullptr, false, "error", computer.error);
    return nullptr;
  }
  if (const char* why = ReduceFrameworks(*frameworks, keepCsv, computer))
    return why;
  const Value* local = MemberOfKind(entry, "local", Kind::Bool);
  const bool remote = local == nullptr || !local->boolean;
  for (const Value& runtime : runtimes->items) {
    if (const char* why = ReduceRuntime(runtime, remote, keepCsv, computer))
      return why;
  }
  if (const Value* notes = keepCsv ? MemberOfKind(entry, "notes", Kind::Array) : nullptr) {
    for (const Value& note : notes->items)
      AppendCsvRow(computer.csvRows, computer, nullptr, false, "note", note.text);
  }
  return nullptr;
}

// The trees an input is read into, kept from one JSON line (or one document entry) to the next
// so that their storage is allocated once: allocation is what threads contend for.
struct Scratch {
  Value root;
  Value entry;
};

// The first of the first count members of object named key, or nullptr.
const Value* FirstOf(const Value& object, std::size_t count, std::string_view key) {
  for (std::size_t i = 0; i < count; ++i) {
    if (object.members[i].name == key)
      return &object.members[i].value;
  }
  return nullptr;
}

// The top of a text as a tree into scratch.root, but for a document's entries: those are read,
// reduced and let go one at a time, once the document's own generated_at and support_data they
// fall back on are known (list writes both before them; the first of a name is the one that
// counts, as Find takes it). Entries met earlier are read whole and left in the tree.
// *entryWhy: the first entry's reason to be none; the reduced ones are on *computers.
void ReadTop(std::string_view text, bool keepCsv, Scratch& scratch,
             std::vector<FleetComputer>* computers, bool* streamed, std::string* entryWhy) {
  json::Reader reader(text, {kMaxFleetFileBytes, kMaxDepth});
  Value& root = scratch.root;
  if (reader.Peek() != '{') {
    reader.Read(root, 0);
    reader.End();
    return;
  }
  root.kind = Kind::Object;
  root.items.clear();
  std::size_t count = 0;
  if (reader.Open(0)) {
    do {
      if (count == root.members.size())
        root.members.emplace_back();
      json::Member& member = root.members[count];
      reader.Name(member.name);
      if (member.name != "computers" || reader.Peek() != '[' ||
          FirstOf(root, count, "computers") != nullptr ||
          FirstOf(root, count, "generated_at") == nullptr ||
          FirstOf(root, count, "support_data") == nullptr) {
        reader.Read(member.value, 1);
        ++count;
        continue;
      }
      member.value = Value{};
      member.value.kind = Kind::Array;
      ++count;
      *streamed = true;
      const Value* timeValue = FirstOf(root, count, "generated_at");
      const Value* top = timeValue->kind == Kind::String ? timeValue : nullptr;
      const Value* dataValue = FirstOf(root, count, "support_data");
      const Value* data = dataValue->kind == Kind::Object ? dataValue : nullptr;
      if (!reader.Open(1))
        continue;
      std::size_t i = 0;
      do {
        reader.Read(scratch.entry, 2);
        if (entryWhy->empty()) {
          computers->emplace_back();
          if (const char* reason = Reduce(scratch.entry, top != nullptr ? top->text : "", data,
                                          keepCsv, &computers->back()))
            Put(*entryWhy, "computers[{}] {}", {i, Raw(reason)});
        }
        ++i;
      } while (reader.Next(false));
    } while (reader.Next(true));
  }
  root.members.resize(count);
  reader.End();
}

// The results of an input (or of a JSON line), all or none: why it gives none, or "". Raises
// json::ParseError, with results of the text on *computers that the caller drops.
std::string ReduceText(std::string_view text, bool keepCsv, Scratch& scratch,
                       std::vector<FleetComputer>* computers) {
  bool streamed = false;
  std::string entryWhy;
  ReadTop(text, keepCsv, scratch, computers, &streamed, &entryWhy);
  const Value& root = scratch.root;
  const Value* entries = MemberOfKind(root, "computers", Kind::Array);
  if (entries == nullptr) {
    // A JSON lines file of one line.
    computers->emplace_back();
    const char* why = Reduce(root, "", nullptr, keepCsv, &computers->back());
    return why != nullptr ? why : "";
  }
  const Value* schema = MemberOfKind(root, "schema", Kind::Number);
  std::string why;
  if (schema == nullptr)
    why = "has no \"schema\": not a verdalyn-cli list result";
  else if (schema->text != "1")
    Put(why, "is of schema {}, not 1", {Raw(schema->text)});
  else if (root.Find("inputs") != nullptr)
    why = "is a fleet summary, not a list result";
  const Value* top = MemberOfKind(root, "generated_at", Kind::String);
  if (why.empty() && top != nullptr && !IsTimestamp(top->text))
    why = kBadTime;
  if (streamed)
    return why.empty() ? entryWhy : why;
  const Value* data = MemberOfKind(root, "support_data", Kind::Object);
  for (std::size_t i = 0; why.empty() && i < entries->items.size(); ++i) {
    computers->emplace_back();
    if (const char* reason = Reduce(entries->items[i], top != nullptr ? top->text : "", data,
                                    keepCsv, &computers->back()))
      Put(why, "computers[{}] {}", {i, Raw(reason)});
  }
  return why;
}

// A JSON-lines text's results and its broken lines ("source:LINE: why (line skipped)"), the
// first line numbered firstLine.
struct LinesRead {
  std::vector<FleetComputer> computers;
  std::vector<std::string> problems;
};

void ReduceLines(const std::string& source, std::string_view text, std::size_t firstLine,
                 bool keepCsv, LinesRead* out) {
  std::vector<FleetComputer>& computers = out->computers;
  Scratch scratch;
  std::size_t lineNumber = firstLine - 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    at = end + 1;
    ++lineNumber;
    if (line.find_first_not_of(" \t") == std::string_view::npos)
      continue;
    std::string lineWhy;
    const std::size_t before = computers.size();
    try {
      lineWhy = ReduceText(line, keepCsv, scratch, &computers);
    } catch (const json::ParseError& lineError) {
      const std::string& message = lineError.Message();
      Put(lineWhy, "column {}: {}",
          {lineError.Column(), Raw(std::string_view(message).substr(message.find(": ") + 2))});
    }
    if (!lineWhy.empty()) {
      computers.erase(computers.begin() + static_cast<std::ptrdiff_t>(before), computers.end());
      out->problems.emplace_back();
      Put(out->problems.back(), "{}:{}: {} (line skipped)",
          {Raw(source), lineNumber, Raw(lineWhy)});
    }
  }
}

// A fleet collected into a few large JSON-lines files would otherwise be read one file per
// thread: such a file is cut at line ends into ranges reduced side by side, and their results
// are put back in the file's order, so that a tie still goes to the later line.
constexpr std::size_t kLineRanges = 4;
constexpr std::size_t kMinRangeBytes = 256u << 10;

LinesRead ReduceLinesSideBySide(const std::string& source, std::string_view text, bool keepCsv) {
  const std::size_t ranges = std::clamp<std::size_t>(text.size() / kMinRangeBytes, 1, kLineRanges);
  std::vector<std::string_view> pieces;
  std::vector<std::size_t> firstLines;
  std::size_t line = 1;
  for (std::size_t at = 0, i = 0; at < text.size(); ++i) {
    std::size_t end = text.size();
    if (i + 1 < ranges) {
      end = text.find('\n', std::max(at, text.size() * (i + 1) / ranges));
      end = end == std::string_view::npos ? text.size() : end + 1;
    }
    pieces.push_back(text.substr(at, end - at));
    firstLines.push_back(line);
    line += static_cast<std::size_t>(std::count(pieces.back().begin(), pieces.back().end(), '\n'));
    at = end;
  }
  if (pieces.empty())
    return {};
  std::vector<LinesRead> reads(pieces.size());
  std::vector<std::exception_ptr> failures(pieces.size());
  const auto work = [&](std::size_t i) {
    try {
      ReduceLines(source, pieces[i], firstLines[i], keepCsv, &reads[i]);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  {
    // A range without a thread of its own is read on this one, after the first.
    std::vector<threads::Worker> workers;
    std::vector<std::size_t> unstarted;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      try {
        workers.emplace_back([&work, i] { work(i); });
      } catch (const Exception&) {
        unstarted.push_back(i);
      }
    }
    work(0);
    for (const std::size_t i : unstarted)
      work(i);
    for (threads::Worker& worker : workers)
      worker.Join();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure)
      std::rethrow_exception(failure);
  }
  LinesRead all = std::move(reads.front());
  for (std::size_t i = 1; i < reads.size(); ++i) {
    std::move(reads[i].computers.begin(), reads[i].computers.end(),
              std::back_inserter(all.computers));
    std::move(reads[i].problems.begin(), reads[i].problems.end(), std::back_inserter(all.problems));
  }
  return all;
}

// An input's bytes reduced, read into the scratch trees of the thread that reads it.
FleetInput ReduceBytes(const std::string& source, std::string bytes, bool keepCsv,
                       Scratch& scratch) {
  FleetInput input;
  // Windows PowerShell's > writes UTF-16LE with its mark, its Out-File -Encoding UTF8 UTF-8 with
  // one. The bytes are let go once they are text: one copy of an input at a time, and none of
  // one that is UTF-8 already.
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
      bytes.starts_with("\xFE\xFF")) {
    std::optional<std::string> decoded = text::Utf8FromFileBytes(bytes);
    if (!decoded) {
      input.problems.push_back(source +
                               ": is UTF-16 that is not well-formed (an odd number of bytes, or a "
                               "surrogate without its partner)");
      return input;
    }
    bytes = std::move(*decoded);
  }
  const std::string_view text = bytes;
  std::vector<FleetComputer>& computers = input.computers;
  std::string why;
  try {
    why = ReduceText(text, keepCsv, scratch, &computers);
  } catch (const json::ParseError& error) {
    // JSON lines: every line that is a result counts, each broken one is skipped; a text with
    // no result on any line is no JSON lines at all, and its own parse error says why.
    why = error.Message();
    LinesRead lines = ReduceLinesSideBySide(source, text, keepCsv);
    computers = std::move(lines.computers);
    std::vector<std::string>& lineProblems = lines.problems;
    if (!computers.empty()) {
      input.skippedLines = lineProblems.size();
      if (lineProblems.size() > kLineProblemsShown) {
        lineProblems.resize(kLineProblemsShown + 1);
        lineProblems.back().clear();
        Put(lineProblems.back(), "{}: {} more broken lines skipped",
            {Raw(source), input.skippedLines - kLineProblemsShown});
      }
      input.problems = std::move(lineProblems);
      why.clear();
    }
  }
  if (!why.empty()) {
    // A parse error's message begins with its place: "3:1: ...".
    computers.clear();
    input.problems.emplace_back();
    if (why.front() >= '0' && why.front() <= '9')
      Put(input.problems.back(), "{}:{}", {Raw(source), Raw(why)});
    else
      Put(input.problems.back(), "{}: {}", {Raw(source), Raw(why)});
    return input;
  }
  for (FleetComputer& computer : computers)
    computer.source = source;
  input.usable = true;
  return input;
}

}  // namespace

FleetInput ReduceInput(const std::string& source, std::string bytes, bool keepCsv) {
  Scratch scratch;
  return ReduceBytes(source, std::move(bytes), keepCsv, scratch);
}

bool FleetMerger::Add(const std::string& source, std::string_view text,
                      std::vector<std::string>* problems) {
  FleetInput input = ReduceInput(source, std::string(text), keepCsv_);
  problems->insert(problems->end(), input.problems.begin(), input.problems.end());
  const bool usable = input.usable;
  Take(std::move(input));
  return usable;
}

void FleetMerger::Take(FleetInput input) {
  ++fleet_.files;
  if (!input.usable)
    ++fleet_.unusableFiles;
  fleet_.skippedLines += input.skippedLines;
  for (FleetComputer& computer : input.computers)
    Merge(std::move(computer));
}

void FleetMerger::Merge(FleetComputer computer) {
  ++fleet_.results;
  const auto [place, added] =
      index_.try_emplace(text::AsciiLower(computer.computer), fleet_.computers.size());
  if (added) {
    fleet_.computers.push_back(std::move(computer));
    return;
  }
  // The newest wins; of two made in the same second, the later input (the later line).
  ++fleet_.superseded;
  FleetComputer& kept = fleet_.computers[place->second];
  if (computer.generatedAt >= kept.generatedAt)
    kept = std::move(computer);
}

Fleet FleetMerger::Finish() {
  // By name: the index is in that order already.
  std::vector<FleetComputer> sorted;
  sorted.reserve(fleet_.computers.size());
  for (const auto& [name, place] : index_)
    sorted.push_back(std::move(fleet_.computers[place]));
  fleet_.computers = std::move(sorted);
  index_.clear();
  return std::move(fleet_);
}

namespace {

// The inputs as named: a folder stands for its .json and .jsonl files, in name order.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& arguments,
                                      Environment& environment,
                                      std::vector<std::string>* problems) {
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    std::vector<std::string> names;
    if (IsDevicePath(argument) || !environment.ListFiles(argument, &names)) {
      paths.push_back(argument);
      continue;
    }
    std::sort(names.begin(), names.end());
    const char separator = argument.find('/') != std::string::npos ? '/' : '\\';
    const bool ends = argument.ends_with('\\') || argument.ends_with('/');
    std::size_t found = 0;
    for (const std::string& name : names) {
      const std::string lower = text::AsciiLower(name);
      if (!lower.ends_with(".json") && !lower.ends_with(".jsonl"))
        continue;
      paths.push_back(ends ? argument + name : argument + separator + name);
      ++found;
    }
    if (found == 0)
      problems->push_back(argument + ": the folder holds no .json or .jsonl file");
  }
  return paths;
}

constexpr FileKind kListResult{"the list result", kMaxFleetFileBytes};

// One input from its path: read through the environment and reduced.
FleetInput ReadInput(const std::string& path, Environment& environment, bool keepCsv,
                     Scratch& scratch) {
  NamedFile file = ReadNamedFile(environment, kListResult, path);
  if (file.read)
    return ReduceBytes(path, std::move(file.bytes), keepCsv, scratch);
  FleetInput input;
  input.problems.push_back(std::move(file.problem));
  return input;
}

// Inputs read and reduced at once: on Windows (and more so under Wine) most of an input's time
// is the file system's calls, which the others' parsing overlaps. At most one input per thread
// is held as text; the records wait to be merged.
constexpr std::size_t kReadingThreads = 4;

// The inputs read on a few threads and merged in their order; their problems onto *problems,
// *anyUnusable once one gave no result.
Fleet ReadAndMerge(const std::vector<std::string>& paths, Environment& environment, bool keepCsv,
                   std::vector<std::string>* problems, bool* anyUnusable) {
  FleetMerger merger(keepCsv);
  Progress progress(environment, paths.size(), "files");
  const threads::PoolPlan plan{
      .items = paths.size(), .threads = kReadingThreads, .window = paths.size()};
  threads::RunOrdered<FleetInput, Scratch>(
      plan,
      [&](Scratch& scratch, std::size_t index) {
        return ReadInput(paths[index], environment, keepCsv, scratch);
      },
      [&paths](std::size_t index, std::string why) {
        // Out of memory, most likely: this input is lost, the others are not.
        FleetInput input;
        input.problems.push_back(paths[index] + ": " + why);
        return input;
      },
      [&](std::size_t, FleetInput&& input) {
        problems->insert(problems->end(), input.problems.begin(), input.problems.end());
        *anyUnusable = *anyUnusable || !input.usable;
        progress.Step(!input.usable);
        merger.Take(std::move(input));
      });
  return merger.Finish();
}

std::string FleetAnswer(const std::string& format, const Fleet& fleet,
                        std::string_view generatedAt) {
  if (format == "csv")
    return FleetCsv(fleet);
  if (format == "json")
    return FleetJson(fleet, generatedAt);
  if (format == "html")
    return FleetHtml(fleet, generatedAt);
  return FleetText(fleet);
}

}  // namespace

int FleetCommand(const Options& options, Environment& environment) {
  const std::string generatedAt = environment.NowUtc();
  std::vector<std::string> problems;
  const std::vector<std::string> paths = ExpandInputs(options.arguments, environment, &problems);
  bool anyUnusable = !problems.empty();
  const Fleet fleet =
      ReadAndMerge(paths, environment, options.fleetFormat == "csv", &problems, &anyUnusable);
  for (const std::string& problem : problems)
    environment.WriteErr("verdalyn-cli: " + TerminalText(problem) + "\n");
  // A file that gave results but lost a broken line is still input that was not used.
  anyUnusable = anyUnusable || !problems.empty();
  if (!WriteAnswer(environment, options.outputPath,
                   FleetAnswer(options.fleetFormat, fleet, generatedAt), {.what = "the fleet"}))
    return kExitError;
  return anyUnusable ? kExitError : kExitSuccess;
}

}  // namespace cli

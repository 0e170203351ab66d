// The command line of verdalyn-cli: COMMAND [OPTIONS] [ARGUMENTS], long options only, each
// anywhere after the command, "--name value" or "--name=value", "--" ending the options. A
// command is one word or two ("releases update").
// The commands and options are tables in Args.cpp, from which the parser, the usage, the argument
// counts and the dispatch all come: a command is one row (its words, its arguments, its help and
// the function that runs it), an option is one row (its name, the commands it applies to, where
// its value goes, its help). Arguments arrive as UTF-8; nothing here touches the system.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Exception.h"

namespace cli {

class Environment;
struct Options;

// A command: one row of the table.
struct CommandRow {
  std::string_view name = {};       // its words, one space between two
  std::string_view arguments = {};  // as the usage shows them: "REQUIREMENT...", "FOLDER"; "": none
  std::size_t minArguments = 0;
  std::size_t maxArguments = 0;  // kAnyNumber: no limit
  std::string_view needs = {};   // what a command line with too few lacks: "at least one ..."
  std::string_view one = {};     // what each argument is, for a command that takes one: "folder"
  std::string_view help = {};
  int (*run)(const Options& options, Environment& environment) = nullptr;
};
inline constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

enum class Format { Text, Json, Csv, Jsonl, Line };  // in the order of --format's words

struct Options {
  const CommandRow* command = nullptr;  // none: --help or --version alone
  bool help = false;
  bool version = false;
  std::string outputPath;  // report and fleet --output; empty: stdout
  Format format = Format::Text;
  std::string fleetFormat = "text";        // fleet --format: "text", "json", "csv", "html"
  std::string architecture;                // --arch: "x86", "x64", "arm64", "any"; "" native
  std::string asOf;                        // --as-of YYYY-MM-DD; "" today
  std::string releasesPath;                // --releases; "" the built-in support data
  std::string from;                        // releases update --from; "" Microsoft's address
  int maxDataAgeDays = -1;                 // --max-data-age; -1 none
  std::vector<std::string> computers;      // --computer, in the order given
  std::vector<std::string> computerFiles;  // --computers
  std::vector<std::string> arguments;      // check's requirements, fleet's inputs, the folder
  int jobs = 8;                            // hosts surveyed at a time
  int timeoutSeconds = 30;                 // per host; releases update: per step of a fetch
};

// A command line that cannot be run: one line saying why, shown above the usage.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// Raises UsageError with the parts joined: one place that builds a refusal's message, so that
// each refusal is a call rather than a chain of string additions.
[[noreturn]] void RefuseUsage(std::initializer_list<std::string_view> parts);

// args are the words after the program's name. Raises UsageError.
Options ParseArguments(const std::vector<std::string>& args);

// The usage, as --help prints it on stdout and a usage error on stderr.
std::string UsageText();

}  // namespace cli

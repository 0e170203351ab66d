#include "cli/Args.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "cli/Audit.h"
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/Fleet.h"
#include "cli/List.h"
#include "cli/Requirements.h"
#include "cli/Update.h"
#include "platform/runtime/Text.h"

namespace cli {

namespace {

constexpr CommandRow kCommands[] = {
    {.name = "report",
     .help = "the inventory report, as the window exports it",
     .run = ReportCommand},
    {.name = "list", .help = "every .NET Framework, .NET runtime and SDK", .run = ListCommand},
    {.name = "check",
     .arguments = "REQUIREMENT...",
     .minArguments = 1,
     .maxArguments = kAnyNumber,
     .needs = "at least one requirement",
     .help = "exit 0 when all are met, 1 when one is not",
     .run = CheckCommand},
    {.name = "audit",
     .help = "exit 0 when everything installed is supported and patched, 1 when not",
     .run = AuditCommand},
    {.name = "fleet",
     .arguments = "FILE|FOLDER...",
     .minArguments = 1,
     .maxArguments = kAnyNumber,
     .needs = "at least one file or folder of list results",
     .help = "list results merged: the newest per computer, and what the fleet has",
     .run = FleetCommand},
    {.name = "releases update",
     .arguments = "FOLDER",
     .minArguments = 1,
     .maxArguments = 1,
     .needs = "the folder to keep Microsoft's release files in",
     .one = "folder",
     .help = "Microsoft's release files fetched into FOLDER, for --releases FOLDER",
     .run = ReleasesUpdateCommand},
};

// The commands an option applies to, a bit for each row of kCommands.
using CommandSet = unsigned;
static_assert(std::size(kCommands) < 32);
constexpr CommandSet kEveryCommand = (1u << std::size(kCommands)) - 1;

constexpr CommandSet BitOf(const CommandRow& command) {
  return 1u << (&command - kCommands);
}

// The commands of those names; a name that is no command's does not build.
consteval CommandSet On(std::initializer_list<std::string_view> names) {
  CommandSet set = 0;
  for (std::string_view name : names) {
    const CommandRow* row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                         [&](const CommandRow& r) { return r.name == name; });
    if (row == std::end(kCommands))
      throw "an option names a command that is not in kCommands";
    set |= BitOf(*row);
  }
  return set;
}

// One row per option, with where its value goes: exactly one of flag, text, list, number and
// format is set. A value written "a|b|c" is a choice: the parser takes only those words (for
// format, the word's place among them is the Format). A help text's "\n" continues it on a line
// of its own in the usage.
struct OptionRow {
  std::string_view name;
  std::string_view value = {};  // its placeholder in the usage; empty: takes no value
  CommandSet commands = 0;
  std::string_view help = {};
  bool Options::*flag = nullptr;
  std::string Options::*text = nullptr;
  std::vector<std::string> Options::*list = nullptr;
  int Options::*number = nullptr;
  int low = 0;
  int high = 0;
  Format Options::*format = nullptr;
};

constexpr OptionRow kOptions[] = {
    {.name = "--output",
     .value = "FILE",
     .commands = On({"report", "fleet"}),
     .help = "the file to write instead of standard output",
     .text = &Options::outputPath},
    {.name = "--format",
     .value = "text|json|csv|jsonl|line",
     .commands = On({"list", "audit"}),
     .help = "a table for people (default), a JSON document or CSV; for engines,\n"
             "a line a computer as each is done: jsonl, the document's entry;\n"
             "line, at most 2,048 characters of what matters first",
     .format = &Options::format},
    // fleet's own formats, into a text of its own: list's and audit's Format stays theirs.
    {.name = "--format",
     .value = "text|json|csv|html",
     .commands = On({"fleet"}),
     .help = "a summary for people (default), JSON, CSV, or a page (with --output)",
     .text = &Options::fleetFormat},
    {.name = "--arch",
     .value = "x86|x64|arm64|any",
     .commands = On({"check", "audit"}),
     .help = "check: the architecture a runtime must be for (default: the computer's);\n"
             "audit: the one to audit (default: every one)",
     .text = &Options::architecture},
    {.name = "--computer",
     .value = "NAME",
     .commands = On({"list", "check", "audit"}),
     .help = "a remote computer (repeatable) through Remote Registry",
     .list = &Options::computers},
    {.name = "--computers",
     .value = "FILE",
     .commands = On({"list", "check", "audit"}),
     .help = "remote computers, one name a line ('#' starts a comment)",
     .list = &Options::computerFiles},
    {.name = "--jobs",
     .value = "N",
     .commands = On({"list", "check", "audit"}),
     .help = "computers surveyed at a time (default 8); one that cannot be reached\n"
             "is given up on at --timeout; one that hangs once reached keeps its\n"
             "place until its survey ends",
     .number = &Options::jobs,
     .low = 1,
     .high = 64},
    {.name = "--timeout",
     .value = "SECONDS",
     .commands = On({"list", "check", "audit"}),
     .help = "the time limit per computer (default 30)",
     .number = &Options::timeoutSeconds,
     .low = 1,
     .high = 3600},
    {.name = "--as-of",
     .value = "YYYY-MM-DD",
     .commands = On({"list", "audit"}),
     .help = "judge support on this day (default: today)",
     .text = &Options::asOf},
    {.name = "--releases",
     .value = "FILE",
     .commands = On({"list", "audit"}),
     .help = "Microsoft's releases-index.json, or a folder holding it, instead of the\n"
             "built-in support data (with <channel>/releases.json beside it where present)",
     .text = &Options::releasesPath},
    {.name = "--from",
     .value = "BASE",
     .commands = On({"releases update"}),
     .help = "a mirror holding BASE/releases-index.json and BASE/<channel>/releases.json\n"
             "(default: https://builds.dotnet.microsoft.com/dotnet/release-metadata)",
     .text = &Options::from},
    {.name = "--timeout",
     .value = "SECONDS",
     .commands = On({"releases update"}),
     .help = "how long the server may keep a step of a fetch waiting (default 30)",
     .number = &Options::timeoutSeconds,
     .low = 1,
     .high = 3600},
    {.name = "--max-data-age",
     .value = "DAYS",
     .commands = On({"list", "audit"}),
     .help = "exit 2 when the support data is older than this on the day judged",
     .number = &Options::maxDataAgeDays,
     .low = 0,
     .high = 36500},
    {.name = "--help", .commands = kEveryCommand, .help = "this text", .flag = &Options::help},
    {.name = "--version",
     .commands = kEveryCommand,
     .help = "the program's name and version",
     .flag = &Options::version},
};

// The row of that name for the command (bit); another command's when none applies to it.
const OptionRow* FindOption(std::string_view name, CommandSet bit = kEveryCommand) {
  if (name == "-h")
    name = "--help";
  const OptionRow* found = nullptr;
  for (const OptionRow& row : kOptions) {
    if (row.name != name)
      continue;
    if ((row.commands & bit) != 0)
      return &row;
    if (found == nullptr)
      found = &row;
  }
  return found;
}

void ApplyOption(Options& options, const OptionRow& row, const std::string& value) {
  const std::string name(row.name);
  if (row.flag != nullptr) {
    options.*row.flag = true;
    return;
  }
  if (row.number != nullptr) {
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc() || stop != end || number < row.low ||
        number > row.high) {
      RefuseUsage({name, " takes a whole number from ", std::to_string(row.low), " to ",
                   std::to_string(row.high), ", not \"", value, "\""});
    }
    options.*row.number = number;
    return;
  }
  if (value.empty())
    RefuseUsage({name, " needs a value"});
  if (row.value.find('|') != std::string_view::npos) {
    // The choices, and the words that name them in a message.
    std::string words;
    int found = -1;
    int index = 0;
    for (std::size_t at = 0; at <= row.value.size(); ++index) {
      const std::size_t bar = std::min(row.value.find('|', at), row.value.size());
      const std::string_view choice = row.value.substr(at, bar - at);
      if (choice == value)
        found = index;
      words += (at == 0 ? "" : bar == row.value.size() ? " or " : ", ") + std::string(choice);
      at = bar + 1;
    }
    if (found < 0)
      RefuseUsage({name, " is ", words, ", not \"", value, "\""});
    if (row.format != nullptr) {
      options.*row.format = static_cast<Format>(found);
      return;
    }
  }
  if (row.text != nullptr)
    options.*row.text = value;
  else
    (options.*row.list).push_back(value);
}

// The widest left side that keeps its help beside it; a wider one (a long list of choices) has
// its help on the next line, so that one option does not push every help text to the right.
constexpr std::size_t kLeftMaxChars = 28;

// "  left  help", the help starting after width characters of left.
void AppendRow(std::string& out, std::string_view left, std::string_view help, std::size_t width) {
  out += "  ";
  out += left;
  if (left.size() > width)
    out += "\n" + std::string(width + 2, ' ');
  out.append(left.size() > width ? 2 : width - left.size() + 2, ' ');
  for (char c : help) {
    out += c;
    if (c == '\n')
      out.append(width + 4, ' ');
  }
  out += '\n';
}

std::string OptionWords(const OptionRow& row) {
  return std::string(row.name) + (row.value.empty() ? "" : " ") + std::string(row.value);
}

std::string CommandWords(const CommandRow& row) {
  return std::string(row.name) + (row.arguments.empty() ? "" : " ") + std::string(row.arguments);
}

// The command whose words args begin with at *at, which then moves past them.
const CommandRow* FindCommand(const std::vector<std::string>& args, std::size_t* at) {
  for (const CommandRow& row : kCommands) {
    std::size_t next = *at;
    std::string_view words = row.name;
    while (next < args.size() && words.starts_with(args[next]) &&
           (words.size() == args[next].size() || words[args[next].size()] == ' '))
      words.remove_prefix(std::min(args[next++].size() + 1, words.size()));
    if (words.empty()) {
      *at = next;
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

void RefuseUsage(std::initializer_list<std::string_view> parts) {
  throw UsageError(text::Concat(parts));
}

namespace {

// The options before the command: only those that apply to every command and take no value.
std::size_t ParseLeadingOptions(const std::vector<std::string>& args, Options& options) {
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("-"); ++i) {
    const OptionRow* row = FindOption(args[i]);
    if (row == nullptr || row->commands != kEveryCommand || !row->value.empty())
      RefuseUsage({"the command comes first, before ", args[i]});
    ApplyOption(options, *row, "");
  }
  return i;
}

// The option at args[*i] for command (nullptr: "help"), with its value; *i moves past both.
void ParseOption(const std::vector<std::string>& args, std::size_t* i, const CommandRow* command,
                 Options& options) {
  const std::string& arg = args[*i];
  const std::size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  const CommandSet bit = command != nullptr ? BitOf(*command) : kEveryCommand;
  const OptionRow* row = FindOption(name, bit);
  if (row == nullptr)
    RefuseUsage({"unknown option ", name});
  if ((row->commands & bit) == 0)
    RefuseUsage({name, " does not apply to ", command->name});
  std::string value;
  if (!row->value.empty()) {
    if (equals != std::string::npos)
      value = arg.substr(equals + 1);
    else if (*i + 1 < args.size())
      value = args[++*i];
    else
      RefuseUsage({name, " needs a value"});
  } else if (equals != std::string::npos) {
    RefuseUsage({name, " takes no value"});
  }
  ApplyOption(options, *row, value);
}

// As many arguments as the command takes.
void CheckArgumentCount(const CommandRow& command, const std::vector<std::string>& arguments) {
  if (arguments.size() < command.minArguments)
    RefuseUsage({command.name, " needs ", command.needs});
  if (arguments.size() <= command.maxArguments)
    return;
  if (command.maxArguments == 0)
    RefuseUsage({command.name, " takes no arguments, not \"", arguments.front(), "\""});
  RefuseUsage({command.name, " takes one ", command.one, ", not also \"",
               arguments[command.maxArguments], "\""});
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = ParseLeadingOptions(args, options);
  if (i == args.size()) {
    if (options.help || options.version)
      return options;
    RefuseUsage({"no command given"});
  }
  const std::string& word = args[i];
  options.command = FindCommand(args, &i);
  if (options.command == nullptr) {
    if (word != "help")
      RefuseUsage({"unknown command \"", word, "\""});
    options.help = true;
    ++i;
  }
  bool optionsEnded = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !arg.starts_with("-") || arg == "-")
      options.arguments.push_back(arg);
    else if (arg == "--")
      optionsEnded = true;
    else
      ParseOption(args, &i, options.command, options);
  }
  if (!options.help && !options.version)
    CheckArgumentCount(*options.command, options.arguments);
  return options;
}

std::string UsageText() {
  // One column for every help text.
  std::size_t width = 0;
  auto widen = [&width](std::size_t chars) {
    if (chars <= kLeftMaxChars)
      width = std::max(width, chars);
  };
  for (const OptionRow& row : kOptions)
    widen(OptionWords(row).size());
  for (const CommandRow& row : kCommands)
    widen(CommandWords(row).size());
  std::string out = "usage: verdalyn-cli COMMAND [OPTIONS] [ARGUMENTS]\n\nCommands:\n";
  for (const CommandRow& row : kCommands)
    AppendRow(out, CommandWords(row), row.help, width);
  out += "\nRequirements:\n" + RequirementsUsage();
  // The options grouped by the commands they apply to, in the table's order.
  for (const OptionRow& first : kOptions) {
    if (std::any_of(kOptions, &first,
                    [&](const OptionRow& row) { return row.commands == first.commands; }))
      continue;
    std::string names;
    for (const CommandRow& command : kCommands) {
      if (first.commands & BitOf(command))
        names += (names.empty() ? "" : " and ") + std::string(command.name);
    }
    out += "\nOptions for " + (first.commands == kEveryCommand ? "every command" : names) + ":\n";
    for (const OptionRow& row : kOptions) {
      if (row.commands == first.commands)
        AppendRow(out, OptionWords(row), row.help, width);
    }
  }
  out += "\nExit codes: " + std::to_string(kExitSuccess) + " success; " +
         std::to_string(kExitNotMet) + " not found, not met, or (audit) a finding; " +
         std::to_string(kExitError) + " usage, registry, computer or update error.\n";
  return out;
}

}  // namespace cli

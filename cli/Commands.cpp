#include "cli/Commands.h"

#include <string>
#include <vector>

#include "cli/Files.h"
#include "cli/Output.h"
#include "platform/runtime/Exception.h"
#include "survey/Support.h"

namespace cli {

namespace {

// The report, held until the end and then written in one go, to a file or standard output.
class BufferedOut {
 public:
  void Write(std::string_view text) { bytes_.append(text); }
  void WriteLn() { bytes_.append("\r\n"); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The report's messages are the window's own, as its message boxes word them.
void SayAsTheWindow(Environment& environment, std::string_view message) {
  environment.WriteErr(TerminalText(message) + "\n");
}

void Usage(Environment& environment, const std::string& message) {
  Complain(environment, message);
  environment.WriteErr(UsageText());
}

// The rows are read first, then written: a row that a registry error cut short has no service
// pack, and the report stops before it, as the window's export would.
void WriteRows(BufferedOut& out, const std::string& computerName, const survey::RowList& rows,
               bool scanFailed) {
  try {
    survey::WriteReport(out, computerName, rows);
  } catch (const EStringListError&) {
    if (!scanFailed)
      throw;
  }
}

}  // namespace

int ReportCommand(const Options& options, Environment& environment) {
  survey::RowList rows;
  survey::ScanOutcome outcome = survey::ScanOutcome::Scanned;
  std::string scanError;
  try {
    outcome = environment.ScanRows(rows);
  } catch (const Exception& error) {
    scanError = error.Message();
  }
  BufferedOut report;
  try {
    WriteRows(report, environment.ComputerNameAnsi(), rows, !scanError.empty());
  } catch (const Exception& error) {
    SayAsTheWindow(environment, error.Message());
    return kExitError;
  }
  if (!WriteAnswer(environment, options.outputPath, report.Bytes(),
                   {.what = "the report", .exportBytes = true}))
    return kExitError;
  if (!scanError.empty()) {
    SayAsTheWindow(environment, scanError);
    return kExitError;
  }
  if (outcome == survey::ScanOutcome::SetupKeyMissing) {
    SayAsTheWindow(environment, "No .NET Frameworks Found!");
    return kExitNotMet;
  }
  return kExitSuccess;
}

int Run(const std::vector<std::string>& args, Environment& environment) {
  try {
    Options options = ParseArguments(args);
    // What a script asked for and did not get is an error, as for every command's output.
    if (options.help || options.version) {
      PieceOut out(environment);
      out.Write(options.help ? UsageText() : std::string(kVersionText) + "\n");
      return out.Done(options.help ? "the usage" : "the version") ? kExitSuccess : kExitError;
    }
    for (std::string& name : ReadComputerLists(options.computerFiles, environment))
      options.computers.push_back(std::move(name));
    if (!options.computerFiles.empty() && options.computers.empty())
      RefuseUsage({"the computer list names no computer"});
    return options.command->run(options, environment);
  } catch (const UsageError& error) {
    Usage(environment, error.Message());
    return kExitError;
  } catch (const Exception& error) {
    Complain(environment, error.Message());
    return kExitError;
  }
}

}  // namespace cli

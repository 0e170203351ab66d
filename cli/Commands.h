// report: the window's inventory report, byte for byte, on standard output or into --output.
// The other commands each have their file pair (List, Requirements for check, Audit, Fleet,
// Update for releases update); the table that names them all is in Args.cpp.
#pragma once

#include "cli/Args.h"
#include "cli/Cli.h"

namespace cli {

int ReportCommand(const Options& options, Environment& environment);

}  // namespace cli

// The computers a command surveys: this one, or those named (--computer, --computers) through
// Remote Registry, a bounded pool of them at a time, each result stamped with when it was made.
#pragma once

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Hosts.h"

namespace cli {

// Each computer's result as it comes, in the order named; the progress on a console meanwhile.
void SurveyAll(const Options& options, Environment& environment, const HostSink& each);

}  // namespace cli

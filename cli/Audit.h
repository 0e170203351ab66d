// audit: whether everything installed is supported and patched. Its findings (out of support, a
// security release missing, support not known, a deciding value unread), their fields (one
// table: the CSV's columns and the JSON object's members, cli/verdalyn-audit.schema.json), and
// its formats: a line per finding for people, CSV, JSON, JSON lines and a line a computer.
#pragma once

#include <string_view>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/Hosts.h"
#include "cli/Judging.h"
#include "cli/Line.h"

namespace cli {

int AuditCommand(const Options& options, Environment& environment);

// What a computer's line counts of audit's findings (architecture as --arch has it): the same
// for list's line as for audit's.
LineCounts CountFindings(const HostResult& host, std::string_view architecture,
                         const Judging& judging);

}  // namespace cli

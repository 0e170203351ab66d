// Many computers at a time, on the companion's ordered pool (platform/runtime/OrderedPool.h): a
// bounded number of worker threads, a time limit per computer, and one result per computer in
// the order they were named, whatever finished first.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "survey/Survey.h"

namespace cli {

struct HostResult {
  std::string computer;  // UTF-8, as named (this computer's own name for the local one)
  bool local = false;
  bool ok = false;
  std::string error;           // in words, when !ok
  std::int32_t errorCode = 0;  // the Win32 status behind error, 0 when there is none
  std::string generatedAt;     // when the result was made, UTC ("2026-12-25T23:59:01Z")
  survey::MachineSurvey machine;
};

// Surveys one computer; may raise (the message becomes the computer's error) and may block
// for as long as the network does.
using HostWork = std::function<HostResult(const std::string& computer)>;
// Takes one computer's result, in the order named; the result is let go when it returns.
using HostSink = std::function<void(HostResult&& result)>;

// How many names the pool may run ahead of the next result to be handed on: however slow the
// first computer, at most this many results wait for it (besides the time-outs' workers, which
// hold places in the pool and drop what they make).
inline std::size_t PoolWindow(int jobs) {
  return 2 * static_cast<std::size_t>(std::max(jobs, 1));
}

// At most jobs computers at a time, and never more than jobs workers alive. A computer that
// takes longer than limit gets the error "timed out after N s" at its deadline; its worker is
// abandoned (a blocked RegConnectRegistry cannot be cancelled) but keeps its place in the pool
// until it actually ends, and then drops its result itself. So a fleet of hung computers is
// surveyed jobs at a time, each for at most limit, however long the hung calls take to give up.
// Each result goes to each as soon as it and every earlier one are done, and names start no
// further than PoolWindow(jobs) ahead of it: what is held follows jobs, not the fleet's size.
void SurveyHosts(const std::vector<std::string>& computers, const HostWork& work, int jobs,
                 std::chrono::milliseconds limit, const HostSink& each);
// Every result at once, in the order named.
std::vector<HostResult> SurveyHosts(const std::vector<std::string>& computers, const HostWork& work,
                                    int jobs, std::chrono::milliseconds limit);

}  // namespace cli

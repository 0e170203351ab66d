#include "cli/Hosts.h"

#include <memory>
#include <utility>

#include "platform/runtime/OrderedPool.h"

namespace cli {

namespace {

HostResult Failed(const std::string& computer, std::string error) {
  HostResult result;
  result.computer = computer;
  result.error = std::move(error);
  return result;
}

void RunHosts(const std::vector<std::string>& computers, const HostWork& work, int jobs,
              std::chrono::milliseconds limit, std::size_t window, const HostSink& each) {
  // An abandoned worker outlives the call: what it reads is its own.
  const auto names = std::make_shared<const std::vector<std::string>>(computers);
  const threads::PoolPlan plan{.items = computers.size(),
                               .threads = static_cast<std::size_t>(std::max(jobs, 1)),
                               .window = window,
                               .limit = limit,
                               .handOnFirst = true};
  const auto failed = [&computers](std::size_t index, std::string why) {
    return Failed(computers[index], std::move(why));
  };
  try {
    threads::RunOrdered<HostResult>(
        plan, [names, work](std::size_t index) { return work((*names)[index]); }, failed,
        [&](std::size_t index, HostResult&& result) {
          if (result.computer.empty())
            result.computer = computers[index];
          each(std::move(result));
        });
  } catch (const threads::NoThreads& error) {
    // Not one thread to survey on: each computer says why.
    for (std::size_t index = 0; index < computers.size(); ++index)
      each(failed(index, error.what()));
  }
}

}  // namespace

void SurveyHosts(const std::vector<std::string>& computers, const HostWork& work, int jobs,
                 std::chrono::milliseconds limit, const HostSink& each) {
  RunHosts(computers, work, jobs, limit, PoolWindow(jobs), each);
}

std::vector<HostResult> SurveyHosts(const std::vector<std::string>& computers, const HostWork& work,
                                    int jobs, std::chrono::milliseconds limit) {
  std::vector<HostResult> results;
  results.reserve(computers.size());
  RunHosts(computers, work, jobs, limit, computers.size(),
           [&results](HostResult&& result) { results.push_back(std::move(result)); });
  return results;
}

}  // namespace cli

#include "cli/Hosts.h"

namespace cli {

namespace {

HostResult Failed(const std::string& computer, std::string error) {
  HostResult result;
  result.computer = computer;
  result.error = std::move(error);
  return result;
}

}  // namespace

void SurveyHosts(const std::vector<std::string>& computers, const HostWork& work, int jobs,
                 std::chrono::milliseconds limit, const HostSink& each) {
  RunPool<HostResult>(computers, work, &Failed, jobs, limit, PoolWindow(jobs),
                      [&](std::size_t index, HostResult&& result) {
                        if (result.computer.empty())
                          result.computer = computers[index];
                        each(std::move(result));
                      });
}

std::vector<HostResult> SurveyHosts(const std::vector<std::string>& computers, const HostWork& work,
                                    int jobs, std::chrono::milliseconds limit) {
  std::vector<HostResult> results = RunPool(computers, work, &Failed, jobs, limit);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].computer.empty())
      results[i].computer = computers[i];
  }
  return results;
}

}  // namespace cli

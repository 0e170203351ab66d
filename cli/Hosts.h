// Many computers at a time: a bounded pool of worker threads, a time limit per computer, and
// one result per computer in the order they were named, whatever finished first.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Threads.h"
#include "survey/Survey.h"

namespace cli {

struct HostResult {
  std::string computer;  // UTF-8, as named (this computer's own name for the local one)
  bool local = false;
  bool ok = false;
  std::string error;           // in words, when !ok
  std::int32_t errorCode = 0;  // the Win32 status behind error, 0 when there is none
  survey::MachineSurvey inventory;
};

// Surveys one computer; may raise (the message becomes the computer's error) and may block
// for as long as the network does.
using HostWork = std::function<HostResult(const std::string& computer)>;

// At most jobs computers at a time, and never more than jobs workers alive. A computer that
// takes longer than limit gets the error "timed out after N s" at its deadline; its worker is
// abandoned (a blocked RegConnectRegistry cannot be cancelled) but keeps its place in the pool
// until it actually ends, and then drops its result itself. So a fleet of hung computers is
// surveyed jobs at a time, each for at most limit, however long the hung calls take to give up.
std::vector<HostResult> SurveyHosts(const std::vector<std::string>& computers, const HostWork& work,
                                    int jobs, std::chrono::milliseconds limit);

// What RunPool shares with its workers, which may outlive the call when a name timed out.
template <typename Result>
struct PoolBoard {
  threads::Signal signal;
  std::vector<std::optional<Result>> finished;
  std::vector<char> abandoned;  // the pool has given up on it: the worker drops its result
  std::vector<char> ended;      // its task is over; the thread is about to end
};

// The pool behind SurveyHosts, for any result: failed(name, words) makes the result of a name
// whose work raised or timed out.
template <typename Result>
std::vector<Result> RunPool(const std::vector<std::string>& names,
                            const std::function<Result(const std::string&)>& work,
                            Result (*failed)(const std::string& name, std::string error), int jobs,
                            std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const std::size_t count = names.size();
  auto board = std::make_shared<PoolBoard<Result>>();
  board->finished.resize(count);
  board->abandoned.resize(count);
  board->ended.resize(count);
  std::vector<std::optional<Result>> results(count);
  std::vector<Clock::time_point> deadlines(count);
  std::vector<std::optional<threads::Worker>> workers(count);
  std::vector<std::size_t> alive;  // started and not yet ended, abandoned ones included
  std::size_t next = 0;
  std::size_t done = 0;
  const std::string timedOut =
      "timed out after " + std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
      " s";

  threads::Locked lock(board->signal);
  while (done < count) {
    while (alive.size() < static_cast<std::size_t>(jobs) && next < count) {
      const std::size_t index = next++;
      deadlines[index] = Clock::now() + limit;
      // The worker owns copies of what it needs: it may be abandoned.
      auto task = [board, work, failed, name = names[index], index] {
        std::optional<Result> result;
        try {
          result.emplace(work(name));
        } catch (const std::exception& error) {
          result.emplace(failed(name, error.what()));
        } catch (...) {
          result.emplace(failed(name, "unknown failure"));
        }
        {
          threads::Locked guard(board->signal);
          if (!board->abandoned[index]) {
            board->finished[index] = std::move(result);
            board->ended[index] = 1;
            board->signal.NotifyAll();
            return;
          }
        }
        // Nobody waits for it any more: it goes now, before the place in the pool is given up.
        result.reset();
        threads::Locked guard(board->signal);
        board->ended[index] = 1;
        board->signal.NotifyAll();
      };
      try {
        workers[index].emplace(std::move(task));
        alive.push_back(index);
      } catch (const std::exception& error) {
        results[index] = failed(names[index], error.what());
        ++done;
      }
    }
    Clock::time_point earliest = Clock::now() + std::chrono::hours(1);
    bool anyEnded = false;
    for (std::size_t index : alive) {
      if (!board->abandoned[index])
        earliest = std::min(earliest, deadlines[index]);
      anyEnded = anyEnded || board->ended[index];
    }
    if (!anyEnded && !alive.empty()) {
      board->signal.Wait(std::chrono::ceil<std::chrono::milliseconds>(
          std::max(earliest - Clock::now(), Clock::duration::zero())));
    }
    const Clock::time_point now = Clock::now();
    for (auto it = alive.begin(); it != alive.end();) {
      const std::size_t index = *it;
      if (board->ended[index]) {
        if (!board->abandoned[index]) {
          results[index] = std::move(board->finished[index]);
          ++done;
        }
        // It has let go of the lock held here, and only has its own copies left to drop.
        workers[index]->Join();
        it = alive.erase(it);
        continue;
      }
      if (!board->abandoned[index] && now >= deadlines[index]) {
        results[index] = failed(names[index], timedOut);
        board->abandoned[index] = 1;
        ++done;
      }
      ++it;
    }
  }
  std::vector<Result> ordered;
  ordered.reserve(count);
  for (auto& result : results)
    ordered.push_back(std::move(*result));
  return ordered;
}

}  // namespace cli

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
#include <utility>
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

// What RunPool shares with its workers, which may outlive the call when a name timed out.
struct PoolBoard {
  threads::Signal signal;
};

// One started name's part of the board, under its lock.
template <typename Result>
struct PoolTask {
  std::optional<Result> finished;
  bool abandoned = false;  // the pool has given up on it: the worker drops its result
  bool ended = false;      // its task is over; the thread is about to end
};

// The pool behind SurveyHosts, for any result: failed(name, words) makes the result of a name
// whose work raised or timed out. deliver(index, result) gets each result in the order of
// names, outside the lock (workers go on posting meanwhile); a name starts only while it is
// less than window ahead of the next one to be delivered, so at most window results wait.
template <typename Result>
void RunPool(const std::vector<std::string>& names,
             const std::function<Result(const std::string&)>& work,
             Result (*failed)(const std::string& name, std::string error), int jobs,
             std::chrono::milliseconds limit, std::size_t window,
             const std::function<void(std::size_t index, Result&& result)>& deliver) {
  using Clock = std::chrono::steady_clock;
  const std::size_t count = names.size();
  if (count == 0)
    return;
  window = std::clamp<std::size_t>(window, 1, count);
  const std::size_t places = static_cast<std::size_t>(std::max(jobs, 1));
  auto board = std::make_shared<PoolBoard>();
  // Results waiting for an earlier one: name i's in slot i % window, for the window's names.
  std::vector<std::optional<Result>> waiting(window);
  struct Started {
    std::size_t index;
    Clock::time_point deadline;
    std::shared_ptr<PoolTask<Result>> task;
    threads::Worker worker;
  };
  std::vector<Started> alive;  // started and not yet ended, abandoned ones included
  alive.reserve(places);       // so that a started worker is never lost to a reallocation
  std::size_t next = 0;        // the next name to start
  std::size_t delivered = 0;   // the next name to hand on
  const std::string timedOut =
      "timed out after " + std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
      " s";

  threads::Locked lock(board->signal);
  while (delivered < count) {
    while (alive.size() < places && next < count && next < delivered + window) {
      const std::size_t index = next++;
      const Clock::time_point deadline = Clock::now() + limit;
      auto task = std::make_shared<PoolTask<Result>>();
      // The worker owns copies of what it needs: it may be abandoned.
      auto run = [board, task, work, failed, name = names[index]] {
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
          if (!task->abandoned) {
            task->finished = std::move(result);
            task->ended = true;
            board->signal.NotifyAll();
            return;
          }
        }
        // Nobody waits for it any more: it goes now, before the place in the pool is given up.
        result.reset();
        threads::Locked guard(board->signal);
        task->ended = true;
        board->signal.NotifyAll();
      };
      try {
        threads::Worker worker(std::move(run));
        alive.push_back({index, deadline, std::move(task), std::move(worker)});
      } catch (const std::exception& error) {
        waiting[index % window] = failed(names[index], error.what());
      }
    }
    Clock::time_point earliest = Clock::now() + std::chrono::hours(1);
    bool anyEnded = false;
    for (const Started& started : alive) {
      if (!started.task->abandoned)
        earliest = std::min(earliest, started.deadline);
      anyEnded = anyEnded || started.task->ended;
    }
    if (!anyEnded && !alive.empty() && !waiting[delivered % window]) {
      board->signal.Wait(std::chrono::ceil<std::chrono::milliseconds>(
          std::max(earliest - Clock::now(), Clock::duration::zero())));
    }
    const Clock::time_point now = Clock::now();
    for (auto it = alive.begin(); it != alive.end();) {
      PoolTask<Result>& task = *it->task;
      if (task.ended) {
        if (!task.abandoned)
          waiting[it->index % window] = std::move(task.finished);
        // It has let go of the lock held here, and only has its own copies left to drop.
        it->worker.Join();
        it = alive.erase(it);
        continue;
      }
      if (!task.abandoned && now >= it->deadline) {
        waiting[it->index % window] = failed(names[it->index], timedOut);
        task.abandoned = true;
      }
      ++it;
    }
    while (delivered < count && waiting[delivered % window]) {
      const std::size_t index = delivered++;
      threads::Unlocked unlocked(board->signal);
      // Out of the ring first, so the result is gone when deliver is done with it.
      std::optional<Result> ready = std::exchange(waiting[index % window], std::nullopt);
      deliver(index, std::move(*ready));
    }
  }
}

// Every result at once, in the order of names; nothing held back.
template <typename Result>
std::vector<Result> RunPool(const std::vector<std::string>& names,
                            const std::function<Result(const std::string&)>& work,
                            Result (*failed)(const std::string& name, std::string error), int jobs,
                            std::chrono::milliseconds limit) {
  std::vector<Result> ordered;
  ordered.reserve(names.size());
  RunPool<Result>(
      names, work, failed, jobs, limit, names.size(),
      [&ordered](std::size_t, Result&& result) { ordered.push_back(std::move(result)); });
  return ordered;
}

}  // namespace cli

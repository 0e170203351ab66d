// The ordered pool: every result in the order of the items, whatever finished first; what waits
// is bounded by the window; an item out of time is given up on at its deadline, and what its
// worker makes later is dropped; the caller's things are let go of before the call ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/OrderedPool.h"
#include "tests/unit/Gate.h"

namespace {

using Clock = std::chrono::steady_clock;

// A result that shows whether it is still held somewhere.
struct Probe {
  std::shared_ptr<int> token;
  long ownersSeen = 0;
};

Probe NoProbe(std::size_t, std::string) {
  return Probe{};
}

template <typename Number>
void Most(std::atomic<Number>& most, Number now) {
  Number seen = most.load();
  while (now > seen && !most.compare_exchange_weak(seen, now)) {
  }
}

TEST(OrderedPool, AnAbandonedWorkersResultGoesWhenItEnds) {
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  auto gate = std::make_shared<Gate>();
  const std::vector<std::string> names = {"slow", "next"};
  const std::function<Probe(std::size_t)> work = [watch, gate, names](std::size_t index) {
    Probe probe;
    if (names[index] == "slow") {
      gate->Wait();
      probe.token = watch.lock();
    } else {
      // Runs only once "slow" has ended (one place in the pool): its result must be gone.
      probe.ownersSeen = watch.use_count();
    }
    return probe;
  };
  std::thread opener([gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate->Open();
  });
  std::vector<Probe> results;
  threads::RunOrdered<Probe>({.items = names.size(),
                              .threads = 1,
                              .window = names.size(),
                              .limit = std::chrono::milliseconds(50)},
                             work, NoProbe, [&results](std::size_t, Probe&& probe) {
                               results.push_back(std::move(probe));
                             });
  opener.join();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].token, nullptr);  // the time-out's result, not the late one
  EXPECT_EQ(results[1].ownersSeen, 1);   // only the test holds the token
  EXPECT_EQ(watch.use_count(), 1);
}

// Many items and a slow first one: every result is handed on in order, and no more of them are
// alive at once (made and not yet let go) than the window, however many items follow.
TEST(OrderedPool, ResultsAreHandedOnInOrderAndFewWaitForASlowFirstOne) {
  constexpr std::size_t kThreads = 3;
  constexpr std::size_t window = 2 * kThreads;
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  auto gate = std::make_shared<Gate>();
  std::atomic<std::size_t> handed{0};
  std::atomic<long> mostAlive{0};
  std::atomic<std::size_t> mostAhead{0};
  const std::function<Probe(std::size_t)> work = [&](std::size_t index) {
    Most(mostAhead, index - handed.load());
    if (index == 0)
      gate->Wait();
    Probe probe;
    probe.token = watch.lock();
    Most(mostAlive, watch.use_count() - 1);
    return probe;
  };
  constexpr std::size_t kItems = 200;
  std::thread opener([gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate->Open();
  });
  threads::RunOrdered<Probe>(
      {.items = kItems, .threads = kThreads, .window = window, .limit = std::chrono::seconds(20)},
      work, NoProbe, [&](std::size_t index, Probe&& probe) {
        EXPECT_EQ(index, handed.load());
        EXPECT_NE(probe.token, nullptr);
        Most(mostAlive, watch.use_count() - 1);
        ++handed;
      });
  opener.join();
  EXPECT_EQ(handed.load(), kItems);
  EXPECT_LE(mostAlive.load(), static_cast<long>(window));
  EXPECT_LT(mostAhead.load(), window);
  EXPECT_EQ(watch.use_count(), 1);  // each result went once it was handed on
  token.reset();
  EXPECT_TRUE(watch.expired());
}

// A thread's own storage is made on that thread, once, and serves every item the thread runs.
TEST(OrderedPool, EachThreadKeepsItsLocalFromOneItemToTheNext) {
  struct Local {
    std::thread::id madeOn = std::this_thread::get_id();
    std::size_t items = 0;
  };
  struct Seen {
    bool onItsThread;
    const Local* local;
    std::size_t itemsBefore;
  };
  constexpr std::size_t kItems = 60;
  std::vector<Seen> seen;
  threads::RunOrdered<Seen, Local>(
      {.items = kItems, .threads = 3, .window = kItems},
      [](Local& local, std::size_t) {
        return Seen{local.madeOn == std::this_thread::get_id(), &local, local.items++};
      },
      [](std::size_t, std::string why) -> Seen { throw std::runtime_error(why); },
      [&seen](std::size_t, Seen&& one) { seen.push_back(one); });
  ASSERT_EQ(seen.size(), kItems);
  std::set<const Local*> locals;
  std::size_t reused = 0;
  for (const Seen& one : seen) {
    EXPECT_TRUE(one.onItsThread);
    locals.insert(one.local);
    reused += one.itemsBefore > 0 ? 1 : 0;
  }
  EXPECT_LE(locals.size(), 3u);
  EXPECT_EQ(reused, kItems - locals.size());  // one new Local per thread, not per item
}

TEST(OrderedPool, AnItemThatRaisesFailsWithItsWordsAndTheOthersGoOn) {
  std::vector<std::string> results;
  threads::RunOrdered<std::string>(
      {.items = 5, .threads = 2, .window = 5},
      [](std::size_t index) -> std::string {
        if (index == 1)
          throw std::runtime_error("the disk said no");
        if (index == 3)
          throw 42;
        return "ok " + std::to_string(index);
      },
      [](std::size_t index, std::string why) {
        return "failed " + std::to_string(index) + ": " + why;
      },
      [&results](std::size_t, std::string&& result) { results.push_back(result); });
  EXPECT_EQ(results, (std::vector<std::string>{"ok 0", "failed 1: the disk said no", "ok 2",
                                               "failed 3: unknown failure", "ok 4"}));
}

// Work without a limit may use the caller's things: a deliver that raises ends the call only
// once no work runs any more, and none starts after it.
TEST(OrderedPool, ADeliverThatRaisesEndsTheCallOnceNoWorkRuns) {
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  const std::function<int(std::size_t)> work = [&](std::size_t index) {
    ++started;
    ++running;
    std::this_thread::sleep_for(std::chrono::milliseconds(index == 0 ? 30 : 20));
    --running;
    return static_cast<int>(index);
  };
  EXPECT_THROW(threads::RunOrdered<int>(
                   {.items = 100, .threads = 4, .window = 100}, work,
                   [](std::size_t, std::string) { return -1; },
                   [](std::size_t index, int&&) {
                     if (index == 2)
                       throw std::runtime_error("the merge ran out");
                   }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  const int startedAtEnd = started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(started.load(), startedAtEnd);
  EXPECT_LT(startedAtEnd, 100);
}

// An item that starts only once an abandoned one's thread is free again still has its own
// deadline: the caller, already waiting for it, is told when it starts.
TEST(OrderedPool, AnItemThatStartsLateStillTimesOutAtItsOwnDeadline) {
  constexpr auto kLimit = std::chrono::milliseconds(100);
  auto first = std::make_shared<Gate>();
  auto second = std::make_shared<Gate>();
  auto secondStart = std::make_shared<std::atomic<Clock::rep>>(0);
  const std::function<int(std::size_t)> work = [=](std::size_t index) {
    if (index == 0) {
      first->Wait();
    } else {
      *secondStart = Clock::now().time_since_epoch().count();
      second->Wait();
    }
    return 0;
  };
  std::thread opener([first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first->Open();
  });
  std::vector<std::string> results;
  Clock::time_point secondHandedOn;
  threads::RunOrdered<std::string>(
      {.items = 2, .threads = 1, .window = 2, .limit = kLimit},
      [work](std::size_t index) { return std::to_string(work(index)); },
      [](std::size_t, std::string why) { return why; },
      [&](std::size_t, std::string&& result) {
        results.push_back(result);
        secondHandedOn = Clock::now();
      });
  opener.join();
  const auto late = secondHandedOn - Clock::time_point(Clock::duration(secondStart->load()));
  second->Open();
  EXPECT_EQ(results, (std::vector<std::string>{"timed out after 1 s", "timed out after 1 s"}));
  // Its deadline counts from when it was taken, a moment before its work began: not from the
  // first item's (long past) nor never.
  EXPECT_GE(late, kLimit / 2);
  EXPECT_LT(late, 10 * kLimit);
}

}  // namespace

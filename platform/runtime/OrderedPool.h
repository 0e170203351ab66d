// The one pool of the console companion: items run on a few long-lived threads and are handed
// on in their order, on the caller's thread, whatever finished first. The companion's surveys of
// many computers run on it (with a time limit per computer) and so does fleet's reading of its
// inputs (each thread with its parse trees kept from one input to the next).
//
// The caller is woken only for the item it waits for, and only when that item is done (or, with
// a time limit, when it starts, to learn its deadline): ten thousand wake-ups for results it
// could not take yet were a tenth of fleet's native run. A worker takes the next item only
// while it is less than the window ahead of the next one to be handed on, so at most window
// results wait, however slow the first.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/runtime/Exception.h"

namespace threads {

// Raised when not one thread can be made, before any item is handed on (fewer threads than
// asked for still run every item): the thread's own reason.
class NoThreads : public Exception {
 public:
  using Exception::Exception;
};

struct PoolPlan {
  std::size_t items = 0;
  std::size_t threads = 1;  // at most; 0 counts as 1
  // How far ahead of the next item to be handed on an item may start: 1 up to items.
  std::size_t window = 1;
  // An item that runs longer gets the failure "timed out after N s" at its deadline, and its
  // worker is abandoned: it keeps its thread's place until its work returns (a blocked call
  // cannot be cancelled) and then drops what it made. With a limit, the work may outlive the
  // pool's call and must own what it uses.
  std::optional<std::chrono::milliseconds> limit = std::nullopt;
  // A worker whose result the caller waits for waits in turn, until it is handed on, before it
  // takes another item: with one thread, each result is out before the next item begins.
  bool handOnFirst = false;
};

// The pool without the results' type, which the templates below box. Each worker thread calls
// make once, on itself, at its first item; what it returns runs that thread's items. An item's
// work that raises becomes failed(index, what it said), on the caller's thread. deliver gets
// each item in order, outside the lock. What failed or deliver raise ends the call, once the
// workers are done with the caller's things (with a limit, a busy one is abandoned instead).
namespace pool {

struct Held {
  virtual ~Held() = default;
};
using HeldPtr = std::unique_ptr<Held>;
using ThreadWork = std::function<HeldPtr(std::size_t index)>;
using MakeThreadWork = std::function<ThreadWork()>;
using Failed = std::function<HeldPtr(std::size_t index, std::string why)>;
using Deliver = std::function<void(std::size_t index, HeldPtr held)>;

void Run(const PoolPlan& plan, MakeThreadWork make, const Failed& failed, const Deliver& deliver);

template <typename Result>
struct Box final : Held {
  explicit Box(Result&& made) : result(std::move(made)) {}
  Result result;
};

}  // namespace pool

// The result of an item that raised or ran out of time, made on the caller's thread.
template <typename Result>
using PoolFailed = std::function<Result(std::size_t index, std::string why)>;
// Each result in the order of the items; it is let go when deliver returns.
template <typename Result>
using PoolDeliver = std::function<void(std::size_t index, Result&& result)>;

namespace pool {

// make's work, its results boxed and unboxed again for deliver.
template <typename Result, typename Make>
void RunBoxed(const PoolPlan& plan, Make make, const PoolFailed<Result>& failed,
              const PoolDeliver<Result>& deliver) {
  Run(
      plan,
      [make = std::move(make)]() -> ThreadWork {
        return [work = make()](std::size_t index) mutable -> HeldPtr {
          return std::make_unique<Box<Result>>(work(index));
        };
      },
      [&failed](std::size_t index, std::string why) -> HeldPtr {
        return std::make_unique<Box<Result>>(failed(index, std::move(why)));
      },
      [&deliver](std::size_t index, HeldPtr held) {
        deliver(index, std::move(static_cast<Box<Result>&>(*held).result));
      });
}

}  // namespace pool

// Items whose work needs nothing of its thread's own.
template <typename Result>
void RunOrdered(const PoolPlan& plan, std::function<Result(std::size_t index)> work,
                const PoolFailed<Result>& failed, const PoolDeliver<Result>& deliver) {
  pool::RunBoxed<Result>(
      plan, [work = std::move(work)] { return work; }, failed, deliver);
}

// Items whose work keeps something of its thread's own from one item to the next (a parser's
// storage, allocated once): each worker makes its Local on its own thread.
template <typename Result, typename Local>
void RunOrdered(const PoolPlan& plan,
                std::type_identity_t<std::function<Result(Local& local, std::size_t index)>> work,
                const PoolFailed<Result>& failed, const PoolDeliver<Result>& deliver) {
  pool::RunBoxed<Result>(
      plan,
      [work = std::move(work)] {
        return [work, local = std::make_shared<Local>()](std::size_t index) {
          return work(*local, index);
        };
      },
      failed, deliver);
}

}  // namespace threads

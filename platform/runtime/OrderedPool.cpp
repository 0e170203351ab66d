#include "platform/runtime/OrderedPool.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/runtime/Threads.h"

namespace threads::pool {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough to stand for "until notified": a wait has to say how long.
constexpr std::chrono::milliseconds kUntilNotified = std::chrono::hours(1);

// An item's place in the ring that holds the window's items: item i's is i % window.
struct Slot {
  std::size_t index = 0;  // the item it holds now
  bool started = false;
  bool done = false;
  bool abandoned = false;  // handed on as timed out: its worker drops what it makes
  Clock::time_point deadline;
  HeldPtr held;     // what the item made, once done
  std::string why;  // or why it made nothing (held is null)
};

// What a worker thread is on, under the lock.
struct Place {
  bool busy = false;
  std::size_t index = 0;
};

// What the caller shares with its workers, which outlive the call when one is abandoned.
struct Board {
  Board(const PoolPlan& plan, MakeThreadWork makeWork)
      : items(plan.items),
        window(std::clamp<std::size_t>(plan.window, 1, plan.items)),
        limit(plan.limit),
        handOnFirst(plan.handOnFirst),
        make(std::move(makeWork)),
        ring(window) {}

  Signal signal;
  const std::size_t items;
  const std::size_t window;
  const std::optional<std::chrono::milliseconds> limit;
  const bool handOnFirst;
  const MakeThreadWork make;
  std::vector<Slot> ring;
  std::vector<Place> places;         // a worker's, by its number
  std::size_t next = 0;              // the next item to start
  std::size_t handedOn = 0;          // items handed on, each one's deliver over
  std::size_t awaited = 0;           // the item the caller waits for
  std::size_t waitingForCaller = 0;  // workers waiting for an item to be handed on
  bool closed = false;               // the call is over: no worker takes another item

  Slot& SlotOf(std::size_t index) { return ring[index % window]; }
  // The caller has given up on an item still running: handed on as timed out, and perhaps its
  // slot already holds a later item.
  bool GivenUp(std::size_t index) {
    const Slot& slot = SlotOf(index);
    return slot.index != index || slot.abandoned;
  }
};

// ---- a worker's side --------------------------------------------------------------------------

// With the lock held, until the caller has handed on another item (or closed the pool).
void WaitForCaller(Board& board) {
  ++board.waitingForCaller;
  board.signal.Wait(kUntilNotified);
  --board.waitingForCaller;
}

// The next item for worker number self, once the window lets it start; false once there is none.
bool TakeNext(Board& board, std::size_t self, std::size_t* index) {
  Locked lock(board.signal);
  for (;;) {
    if (board.closed || board.next == board.items)
      return false;
    if (board.next < board.handedOn + board.window)
      break;
    WaitForCaller(board);
  }
  *index = board.next++;
  Slot& slot = board.SlotOf(*index);
  slot = Slot{};
  slot.index = *index;
  slot.started = true;
  if (board.limit) {
    slot.deadline = Clock::now() + *board.limit;
    // The caller waits for it without a deadline so far.
    if (*index == board.awaited)
      board.signal.NotifyAll();
  }
  board.places[self] = {true, *index};
  return true;
}

struct Outcome {
  HeldPtr held;
  std::string why;
};

Outcome RunItem(Board& board, ThreadWork& work, std::size_t index) {
  Outcome outcome;
  try {
    if (!work)
      work = board.make();
    outcome.held = work(index);
  } catch (const std::exception& error) {
    outcome.why = error.what();
  } catch (...) {
    outcome.why = "unknown failure";
  }
  return outcome;
}

// The item's outcome onto its slot, unless the caller has given up on it: then it goes here,
// outside the lock and before this thread takes another item. The caller is woken only when it
// waits for this item.
void Post(Board& board, std::size_t self, std::size_t index, Outcome outcome) {
  Locked lock(board.signal);
  board.places[self].busy = false;
  if (board.GivenUp(index)) {
    Unlocked unlocked(board.signal);
    outcome = Outcome{};
    return;
  }
  Slot& slot = board.SlotOf(index);
  slot.held = std::move(outcome.held);
  slot.why = std::move(outcome.why);
  slot.done = true;
  if (index != board.awaited)
    return;
  board.signal.NotifyAll();
  while (board.handOnFirst && board.handedOn <= index && !board.closed)
    WaitForCaller(board);
}

void WorkerLoop(const std::shared_ptr<Board>& board, std::size_t self) {
  ThreadWork work;  // made on this thread, at its first item
  std::size_t index = 0;
  while (TakeNext(*board, self, &index))
    Post(*board, self, index, RunItem(*board, work, index));
}

// ---- the caller's side ------------------------------------------------------------------------

// The workers, each with a copy of the board. Ended (normally or not), the pool closes: the idle
// workers end and are joined; a busy one is left to run only when a limit says its work owns
// what it uses, and is joined otherwise.
class Crew {
 public:
  Crew(const std::shared_ptr<Board>& board, std::size_t threads) : board_(board) {
    const std::size_t count = std::min(std::max<std::size_t>(threads, 1), board->items);
    board->places.resize(count);
    workers_.reserve(count);  // so that a started worker is never lost to a reallocation
    try {
      for (std::size_t self = 0; self < count; ++self)
        workers_.emplace_back([board, self] { WorkerLoop(board, self); });
    } catch (const Exception& error) {
      if (workers_.empty())
        throw NoThreads(error.Message());
    } catch (...) {
      if (workers_.empty())
        throw;
    }
  }
  ~Crew() {
    std::vector<bool> leave(workers_.size(), false);
    {
      Locked lock(board_->signal);
      board_->closed = true;
      board_->signal.NotifyAll();
      for (std::size_t self = 0; self < workers_.size(); ++self) {
        const Place& place = board_->places[self];
        if (place.busy && board_->limit) {
          board_->SlotOf(place.index).abandoned = true;
          leave[self] = true;
        }
      }
    }
    for (std::size_t self = 0; self < workers_.size(); ++self) {
      if (!leave[self])
        workers_[self].Join();
    }
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

 private:
  std::shared_ptr<Board> board_;
  std::vector<Worker> workers_;
};

std::string TimedOut(std::chrono::milliseconds limit) {
  return "timed out after " +
         std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s";
}

// Once every item before index is handed on: waits for it to be done, or, with a limit, for
// its deadline, when it is given up on. Its result, or (held null) why it has none.
Outcome AwaitItem(Board& board, std::size_t index) {
  Locked lock(board.signal);
  board.handedOn = index;
  if (board.waitingForCaller > 0)
    board.signal.NotifyAll();
  board.awaited = index;
  for (;;) {
    Slot& slot = board.SlotOf(index);
    const bool mine = slot.index == index && slot.started;
    if (mine && slot.done)
      return {std::move(slot.held), std::move(slot.why)};
    std::chrono::milliseconds wait = kUntilNotified;
    if (mine && board.limit) {
      const Clock::time_point now = Clock::now();
      if (now >= slot.deadline) {
        slot.abandoned = true;
        return {nullptr, TimedOut(*board.limit)};
      }
      wait = std::chrono::ceil<std::chrono::milliseconds>(slot.deadline - now);
    }
    board.signal.Wait(wait);
  }
}

}  // namespace

void Run(const PoolPlan& plan, MakeThreadWork make, const Failed& failed, const Deliver& deliver) {
  if (plan.items == 0)
    return;
  const auto board = std::make_shared<Board>(plan, std::move(make));
  const Crew crew(board, plan.threads);
  for (std::size_t index = 0; index < plan.items; ++index) {
    Outcome outcome = AwaitItem(*board, index);
    if (!outcome.held)
      outcome.held = failed(index, std::move(outcome.why));
    deliver(index, std::move(outcome.held));
  }
}

}  // namespace threads::pool

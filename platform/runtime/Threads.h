// The little the console companion's pool of computers needs from threads: a lock with a
// condition to wait on, and a worker that runs on its own. Two backends, picked by what a
// program links: posix/ (the standard library's threads, for the native tests) and win32/
// (Windows' own, which keeps the exe free of a pthreads emulation).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace threads {

class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void Lock();
  void Unlock();
  // With the lock held: gives it up until NotifyAll or until timeout has passed (or for no
  // reason at all, as conditions may), and holds it again on return.
  void Wait(std::chrono::milliseconds timeout);
  void NotifyAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Locked {
 public:
  explicit Locked(Signal& signal) : signal_(signal) { signal_.Lock(); }
  ~Locked() { signal_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Signal& signal_;
};

// The other way round, inside a Locked scope: the lock given up for a while (so that others
// may post while this side does something slow) and held again at the end, however it ends.
class Unlocked {
 public:
  explicit Unlocked(Signal& signal) : signal_(signal) { signal_.Unlock(); }
  ~Unlocked() { signal_.Lock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  Signal& signal_;
};

// A task on a thread of its own. Join waits until the thread has ended, not only the task: a
// process that ends while one of its threads is still unwinding may be killed on the way out
// (Wine does, now and then). A worker dropped without Join is left to run: the pool abandons
// one that outlived its time limit.
class Worker {
 public:
  // Raises Exception when no thread can be made.
  explicit Worker(std::function<void()> task);
  ~Worker();
  Worker(Worker&&) noexcept;
  Worker& operator=(Worker&&) noexcept;

  void Join();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace threads

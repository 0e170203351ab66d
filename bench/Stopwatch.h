// The benchmarks' one clock: QueryPerformanceCounter, read as whole microseconds since the
// last Restart. Absolute times under Wine are noise; the scripts only ever divide two of them
// taken in the same run, so all this has to be is monotonic and fine-grained.
#pragma once

#include <windows.h>

#include <cstdint>

class Stopwatch {
 public:
  Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    Restart();
  }

  void Restart() { QueryPerformanceCounter(&start_); }

  std::int64_t ElapsedMicroseconds() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t ticks = now.QuadPart - start_.QuadPart;
    // Whole seconds and the remainder apart, so a high-frequency counter cannot overflow.
    const std::int64_t perSecond = frequency_.QuadPart;
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
  }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

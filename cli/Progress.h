// How far a run over many computers or files has come, on standard error while it is a console:
// one line rewritten in place ("12/40 computers, 1 failed"), cleared when the run ends. Nothing
// at all when standard error is redirected, so that logs and pipes get only the diagnostics.
#pragma once

#include <cstddef>
#include <string>

#include "cli/Cli.h"

namespace cli {

class Progress {
 public:
  // noun: what is counted, plural ("computers", "files"). A run of one shows nothing.
  Progress(Environment& environment, std::size_t total, std::string noun);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more done; failed when it did not give a result.
  void Step(bool failed);
  // Takes the line away before something else is written where it stands (standard output may
  // be the same console); the next Step draws it again.
  void Clear();

 private:
  void Show();

  Environment& environment_;
  std::size_t total_;
  std::string noun_;
  bool shown_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  std::size_t lineChars_ = 0;  // what the last line left on the console, to be overwritten
};

}  // namespace cli

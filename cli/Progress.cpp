#include "cli/Progress.h"

#include <algorithm>
#include <utility>

namespace cli {

Progress::Progress(Environment& environment, std::size_t total, std::string noun)
    : environment_(environment),
      total_(total),
      noun_(std::move(noun)),
      shown_(total > 1 && environment.ErrIsTerminal()) {}

Progress::~Progress() {
  Clear();
}

void Progress::Clear() {
  if (shown_ && lineChars_ != 0)
    environment_.WriteErr("\r" + std::string(lineChars_, ' ') + "\r");
  lineChars_ = 0;
}

void Progress::Step(bool failed) {
  ++done_;
  if (failed)
    ++failed_;
  // A console write per step would cost more than a step over thousands of files: about a
  // hundred updates in all, and every failure as it happens.
  const std::size_t every = std::max<std::size_t>(1, total_ / 100);
  if (shown_ && (failed || done_ % every == 0 || done_ == total_ || lineChars_ == 0))
    Show();
}

void Progress::Show() {
  std::string line = std::to_string(done_) + "/" + std::to_string(total_) + " " + noun_ + ", " +
                     std::to_string(failed_) + " failed";
  const std::size_t chars = line.size();
  if (chars < lineChars_)
    line.append(lineChars_ - chars, ' ');
  lineChars_ = chars;
  environment_.WriteErr("\r" + line);
}

}  // namespace cli

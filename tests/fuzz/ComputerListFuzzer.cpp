// The --computers file reader under libFuzzer: any bytes either give names or raise UsageError,
// and every name is one that a line of text could hold: well-formed UTF-8, not empty, no line
// break, NUL or '#', no white space at either end. The same bytes as a path go through the
// device check, which must simply answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/Args.h"
#include "cli/Files.h"
#include "platform/runtime/Text.h"

namespace {

void Check(bool condition, const char* what, const std::string& name) {
  if (condition)
    return;
  std::fprintf(stderr, "computer list: %s in a name of %zu bytes\n", what, name.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static_cast<void>(cli::IsDevicePath(bytes));
  try {
    for (const std::string& name : cli::ParseComputerList(bytes)) {
      Check(!name.empty(), "nothing", name);
      Check(text::IsValidUtf8(name), "not UTF-8", name);
      Check(name.find_first_of(std::string_view("\r\n#\0", 4)) == std::string::npos,
            "a line break, NUL or '#'", name);
      Check(std::string_view(" \t\v\f").find(name.front()) == std::string_view::npos &&
                std::string_view(" \t\v\f").find(name.back()) == std::string_view::npos,
            "white space at an end", name);
    }
  } catch (const cli::UsageError&) {
  }
  return 0;
}

// The Windows entry point. The command line is not read: the program takes no arguments.
#include <windows.h>

#include <cstdlib>

#include "app/Program.h"

// The C++ run-time's default handler for an exception that nothing catches prints its type
// name, demangled, to the console; a windows program has none, and the demangler is a sixth of
// the exe. Every exception is caught before it gets that far, so this only replaces a report
// nobody would see.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
  return VerdalynMain();
}

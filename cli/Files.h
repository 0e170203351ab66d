// The files a person names to the companion (a computer list, Microsoft's release files, list
// results for the fleet), read by one rule: a device (CON, a pipe) is never opened, since it
// would wait for input a script never gives; each kind of file has its limit, past which it is
// refused unread; and what went wrong is said in one wording, naming the kind and the path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"

namespace cli {

// A kind of file the companion reads, as its messages name it.
struct FileKind {
  std::string_view what;  // "the computer list"
  std::size_t limitBytes;
  std::string_view whyLimit = {};  // ", more than ... could be": why no real one is larger
};

// One file named: its bytes, or why there are none.
struct NamedFile {
  bool read = false;
  bool missing = false;  // it could not be opened or read (the others: a device, too large)
  std::string bytes;
  std::string problem;  // "cannot read the computer list \"x\""; empty when read
};

NamedFile ReadNamedFile(Environment& environment, const FileKind& kind, const std::string& path);

// True when Windows would open a device rather than a file for path: CON, NUL, PRN, AUX, COM1-9,
// LPT1-9, CONIN$, CONOUT$ as the last part of the path, in any case, with any extension and
// trailing dots or spaces ("C:\x\con.txt", "nul ."), and anything in the device namespace
// ("\\.\pipe\x", "\\.\C:"). Reading one would wait for a keyboard or a pipe's other end.
bool IsDevicePath(std::string_view path);

// The names of a --computers file: one a line (CR, LF or CR LF ending it), blanks and '#'
// comments skipped, surrounding white space dropped. UTF-8 (with or without its byte-order
// mark), or UTF-16 in either byte order, with its mark or without (told by where the NULs of
// ASCII text fall), as Windows PowerShell's ">" and Notepad write them. Raises UsageError,
// naming the encoding, for text that is none of these.
std::vector<std::string> ParseComputerList(std::string_view contents);

// Every --computers file's names, in order. Raises UsageError for a file that cannot be read
// or is no list of names.
std::vector<std::string> ReadComputerLists(const std::vector<std::string>& paths,
                                           Environment& environment);

}  // namespace cli

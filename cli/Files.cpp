#include "cli/Files.h"

#include <optional>

#include "cli/Args.h"
#include "platform/runtime/Text.h"

namespace cli {

NamedFile ReadNamedFile(Environment& environment, const FileKind& kind, const std::string& path) {
  NamedFile file;
  const std::string quoted = text::Concat({kind.what, " \"", path, "\""});
  if (IsDevicePath(path)) {
    file.problem = quoted + " names a device, not a file";
    return file;
  }
  switch (environment.ReadFile(path, &file.bytes, kind.limitBytes)) {
    case FileRead::Read:
      file.read = true;
      break;
    case FileRead::Failed:
      file.missing = true;
      file.problem = "cannot read " + quoted;
      break;
    case FileRead::NotADiskFile:
      file.problem = quoted + " is not a file on a disk";
      break;
    case FileRead::TooLarge:
      file.problem = text::Concat({quoted, " is larger than ",
                                   std::to_string(kind.limitBytes >> 20), " MiB", kind.whyLimit});
      break;
  }
  if (!file.read)
    file.bytes.clear();
  return file;
}

bool IsDevicePath(std::string_view path) {
  // The device namespace, in either slash; "\\?\" is the file namespace, where a device name
  // is a plain file name.
  if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/') && path[2] == '.' && (path[3] == '\\' || path[3] == '/'))
    return true;
  const std::size_t slash = path.find_last_of("\\/:");
  std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  // Windows drops what follows the first dot, and trailing spaces, before it looks for a
  // device: "con.txt", "CON  .log" and "nul." all name the device.
  name = name.substr(0, name.find('.'));
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  const std::string lower = text::AsciiLower(name);
  for (std::string_view device : {"con", "nul", "prn", "aux", "conin$", "conout$"}) {
    if (lower == device)
      return true;
  }
  // COM1-9 and LPT1-9; Windows also takes the superscript digits 1, 2 and 3 (U+00B9, U+00B2,
  // U+00B3) there.
  if (lower.starts_with("com") || lower.starts_with("lpt")) {
    const std::string_view digit = std::string_view(lower).substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
  }
  return false;
}

namespace {

// UTF-16 bytes in the order given as UTF-8; a lone surrogate would name another computer, so it
// refuses the file.
std::string ListFromUtf16(std::string_view bytes, bool bigEndian) {
  const char* name = bigEndian ? "UTF-16BE" : "UTF-16LE";
  if (bytes.size() % 2 != 0)
    RefuseUsage({"is ", name, " with an odd number of bytes"});
  std::optional<std::string> utf8 = text::Utf16BytesToUtf8(bytes, bigEndian);
  if (!utf8)
    RefuseUsage({"is ", name, " with a lone surrogate, not text"});
  return *utf8;
}

// The text of the file as UTF-8, by its byte-order mark or, without one, by where its NULs are:
// ASCII in UTF-16LE has them at odd offsets, in UTF-16BE at even ones.
std::string DecodeComputerList(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE"))
    return ListFromUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF"))
    return ListFromUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  std::size_t evenNuls = 0;
  std::size_t oddNuls = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0')
      ++(i % 2 == 0 ? evenNuls : oddNuls);
  }
  // Names are mostly ASCII: UTF-16 without its mark has NULs on one side only, in at least
  // every other unit. Other NULs make no text of either kind.
  const std::size_t units = bytes.size() / 2;
  if ((evenNuls == 0) != (oddNuls == 0) && 2 * (evenNuls + oddNuls) >= units)
    return ListFromUtf16(bytes, evenNuls != 0);
  if (evenNuls + oddNuls != 0 || !text::IsValidUtf8(bytes))
    RefuseUsage({"is not UTF-8 or UTF-16 text"});
  return std::string(bytes);
}

}  // namespace

std::vector<std::string> ParseComputerList(std::string_view contents) {
  const std::string decoded = DecodeComputerList(contents);
  if (decoded.find('\0') != std::string::npos)
    RefuseUsage({"holds a NUL character, which names no computer"});
  std::vector<std::string> names;
  std::string_view rest = decoded;
  constexpr std::string_view kSpace = " \t\v\f";
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // No computer name holds a '#', so a comment may follow a name on its line.
    line = line.substr(0, line.find('#'));
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
      continue;
    line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
    names.emplace_back(line);
  }
  return names;
}

// A computer list of a million names is some 16 MiB; more is no list of computers.
constexpr FileKind kComputerList{"the computer list", 64u << 20};

std::vector<std::string> ReadComputerLists(const std::vector<std::string>& paths,
                                           Environment& environment) {
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    const NamedFile file = ReadNamedFile(environment, kComputerList, path);
    if (!file.read)
      RefuseUsage({file.problem});
    try {
      for (std::string& name : ParseComputerList(file.bytes))
        names.push_back(std::move(name));
    } catch (const UsageError& error) {
      RefuseUsage({kComputerList.what, " \"", path, "\" ", error.Message()});
    }
  }
  return names;
}

}  // namespace cli

// What the program should give for the registry as it is now, worked out again here from the
// registry's own ANSI answers without any of the program's code: the export's bytes, the rows
// the window shows, and what a double-click copies; and the computer name the report names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Driver.h"
#include "platform/winapi/Utf16.h"

namespace e2e {

namespace {

// GetComputerNameA's answer, as its ANSI bytes; false when it has none.
bool ComputerNameAnsi(std::string* name) {
  char bytes[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD lengthChars = sizeof(bytes);
  if (GetComputerNameA(bytes, &lengthChars) == FALSE) {
    return false;
  }
  name->assign(bytes, lengthChars);
  return true;
}

// A string value's bytes as RegQueryValueExA hands them out, less one terminating NUL; false
// when there is no such value.
bool ReadAnsi(HKEY key, const char* name, std::string* text) {
  DWORD type = 0;
  DWORD sizeBytes = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &sizeBytes) != ERROR_SUCCESS) {
    return false;
  }
  std::string data(sizeBytes, '\0');
  if (sizeBytes > 0 &&
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &sizeBytes) != ERROR_SUCCESS) {
    return false;
  }
  data.resize(std::min<std::size_t>(sizeBytes, data.size()));
  if (!data.empty() && data.back() == '\0') {
    data.pop_back();
  }
  *text = data;
  return true;
}

// Whether the index-th sub-key's ANSI name is its name exactly: its UTF-16 name converted
// without best fits and without a default character gives the same bytes. "v6ā" is "v6a" to
// RegEnumKeyExA in code page 1252, and "v6a" opens another key.
bool AnsiNameIsExact(HKEY key, DWORD index, const std::string& ansi) {
  wchar_t wide[256];
  DWORD lengthChars = 256;
  if (RegEnumKeyExW(key, index, wide, &lengthChars, nullptr, nullptr, nullptr, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const UINT codePage = GetACP();
  // UTF-8 has no best fit and takes neither flag: what it cannot carry is a lone surrogate.
  const bool utf8 = codePage == CP_UTF8;
  std::string exact(ansi.size() + 1, '\0');
  BOOL usedDefault = FALSE;
  const int lengthBytes =
      WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide,
                          static_cast<int>(lengthChars), exact.data(),
                          static_cast<int>(exact.size()), nullptr, utf8 ? nullptr : &usedDefault);
  return !usedDefault && lengthBytes == static_cast<int>(ansi.size()) &&
         exact.compare(0, ansi.size(), ansi) == 0;
}

struct ExpectedRow {
  std::string caption;
  std::string servicePack;
};

std::vector<ExpectedRow> ExpectedRows() {
  std::vector<ExpectedRow> rows;
  const winapi::UniqueHkey ndp = OpenKey(HKEY_LOCAL_MACHINE, kNdpPath);
  if (!ndp) {
    return rows;
  }
  for (DWORD index = 0;; ++index) {
    // Bytes: 255 characters take up to 510 of them in a double-byte code page (and the size
    // asked for is bytes, whatever the parameter's name says).
    char name[1024];
    DWORD lengthBytes = sizeof(name);
    if (RegEnumKeyExA(ndp.get(), index, name, &lengthBytes, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    const std::string keyName(name, lengthBytes);
    // No ANSI call can open a key whose name holds a NUL, or one the code page cannot carry
    // exactly: it makes no row.
    if (keyName.empty() || keyName.front() != 'v' || keyName.find('\0') != std::string::npos ||
        !AnsiNameIsExact(ndp.get(), index, keyName)) {
      continue;
    }
    const winapi::UniqueHkey key = OpenKey(HKEY_LOCAL_MACHINE, kNdpPath + keyName);
    if (!key) {
      continue;
    }
    std::string text;
    if (ReadAnsi(key.get(), "", &text) && text == "deprecated") {
      continue;
    }
    ExpectedRow row{keyName, "-"};
    if (ReadAnsi(key.get(), "Version", &text)) {
      row.caption = "v" + text;
    }
    DWORD servicePack = 0;
    DWORD sizeBytes = sizeof(servicePack);
    if (RegQueryValueExA(key.get(), "SP", nullptr, nullptr, reinterpret_cast<BYTE*>(&servicePack),
                         &sizeBytes) == ERROR_SUCCESS) {
      row.servicePack = "SP-" + std::to_string(static_cast<LONG>(servicePack));
    }
    const winapi::UniqueHkey client = OpenKey(key.get(), "Client");
    if (client && ReadAnsi(client.get(), "Version", &text)) {
      row.caption = "v" + text;
    }
    rows.push_back(row);
  }
  return rows;
}

// What a window shows of bytes the program takes for UTF-8: converted as it converts them, up
// to the first NUL (where every window text ends).
std::wstring Shown(const std::string& bytes) {
  const std::wstring wide = winapi::Widen(bytes);
  return wide.substr(0, wide.find(L'\0'));
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Writes the export's bytes, the rows as `rows` prints them (each cell cut to the CHARS a list
// view hands out), and per row the text a double-click copies, as `clipboard` prints it.
int Expected(const Args& args) {
  const std::vector<ExpectedRow> rows = ExpectedRows();
  const std::size_t cellChars = std::wcstoul(args[3].c_str(), nullptr, 10);
  std::string computer;
  if (!ComputerNameAnsi(&computer)) {
    return Fail("GetComputerNameA failed");
  }
  std::string report = "Installed .Net Frameworks on \"" + computer + "\" computer:\r\n\r\n";
  std::string shown;
  std::string copies;
  for (const ExpectedRow& row : rows) {
    report += row.caption + " / " + row.servicePack + "\r\n";
    shown += Escaped(Shown(row.caption).substr(0, cellChars)) + "\t" +
             Escaped(Shown(row.servicePack).substr(0, cellChars)) + "\n";
    copies += Escaped(Shown(row.caption + " " + row.servicePack)) + "\n";
  }
  if (!WriteBytes(args[0], report) || !WriteBytes(args[1], shown) || !WriteBytes(args[2], copies)) {
    return Fail("cannot write the expected files");
  }
  Line("rows=" + std::to_string(rows.size()));
  Line("acp=" + std::to_string(GetACP()));
  return kFound;
}

int ComputerName(const Args&) {
  std::string name;
  if (!ComputerNameAnsi(&name)) {
    return Fail("GetComputerNameA failed");
  }
  Line(name);  // the ANSI bytes, as the program writes them
  return kFound;
}

const Command kCommands[] = {
    {L"computer-name", 0, "", "GetComputerNameA's answer, as its ANSI bytes", ComputerName},
    {L"expected", 4, "REPORT ROWS COPIES CHARS", "what the program should give for NDP now",
     Expected},
};

}  // namespace

std::span<const Command> ExpectedCommands() {
  return kCommands;
}

}  // namespace e2e

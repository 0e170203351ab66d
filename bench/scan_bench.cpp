// scan_bench: the framework scan over the real registry, and its floor, the same reads made
// straight with advapi32; also the seeding of the registry both are run over.
//
//   scan_bench.exe --product   times inventory::ScanFrameworkKeys into a list view model
//   scan_bench.exe --loop      times a plain advapi32 loop making the scan's reads
//   scan_bench.exe --seed N    replaces the NDP key by N version keys v1.1 .. v1.N, each with
//                              Version and SP values, every third with a Client sub-key
//   scan_bench.exe --clear     removes the NDP key
//
// The timed modes print one line on stdout: "scan_us=N rows=N digest=HEX", the digest being a
// hash of the rows' texts, so a script can tell that both modes read the same rows. Exit code
// 0 when done, 1 when a registry call failed (the reason goes to stderr), 2 for bad usage.
// Conventions: only the scan itself is timed; the list, and in the loop the row vector, exist
// before the clock starts. Registry names and texts are ANSI, as the product reads them.
#include "inventory/FrameworkScan.h"
#include "platform/runtime/Exception.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Stopwatch.h"
#include "platform/winapi/Handles.h"
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The setup key without its trailing backslash, for the calls that create and delete it.
constexpr char kNdpKey[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
constexpr DWORD kProbeAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | STANDARD_RIGHTS_READ;

// The key, or an empty owner when it does not open.
winapi::UniqueHkey OpenKey(HKEY parent, const char* path, REGSAM access) {
  HKEY key = nullptr;
  return winapi::UniqueHkey(
      RegOpenKeyExA(parent, path, 0, access, &key) == ERROR_SUCCESS ? key : nullptr);
}

struct Row {
  std::string caption;
  std::string servicePack;
};

std::uint64_t Digest(const std::vector<Row>& rows) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const auto mix = [&hash](const std::string& text, char end) {
    for (const char c : text)
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash = (hash ^ static_cast<unsigned char>(end)) * 1099511628211ull;
  };
  for (const Row& row : rows) {
    mix(row.caption, '\t');
    mix(row.servicePack, '\n');
  }
  return hash;
}

void Report(std::int64_t scanUs, const std::vector<Row>& rows) {
  std::printf("scan_us=%lld rows=%zu digest=%016llx\n", static_cast<long long>(scanUs), rows.size(),
              static_cast<unsigned long long>(Digest(rows)));
}

// --- the product ----------------------------------------------------------------------------

int RunProduct() {
  TListView list(nullptr);
  TLabel exportLink(nullptr);
  const Stopwatch clock;
  try {
    inventory::ScanFrameworkKeys(list, exportLink);
  } catch (const Exception& error) {
    std::fprintf(stderr, "the scan raised: %s\n", error.Message().c_str());
    return kFailed;
  }
  const std::int64_t scanUs = clock.ElapsedMicroseconds();
  if (!exportLink.Visible()) {
    std::fputs("the scan found no NDP key\n", stderr);
    return kFailed;
  }
  std::vector<Row> rows;
  for (int i = 0; i < list.Items().Count(); ++i) {
    const TListItem& item = *list.Items()[i];
    rows.push_back({item.Caption(), item.SubItems().Count() > 0 ? item.SubItems()[0] : ""});
  }
  Report(scanUs, rows);
  return kDone;
}

// --- the floor: the same reads, made straight -----------------------------------------------

bool ValueExists(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD sizeBytes = 0;
  return RegQueryValueExA(key, name, nullptr, &type, nullptr, &sizeBytes) == ERROR_SUCCESS;
}

// The size, then the bytes, less one terminating NUL.
std::string ReadString(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD sizeBytes = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &sizeBytes) != ERROR_SUCCESS ||
      sizeBytes == 0) {
    return std::string();
  }
  std::string text(sizeBytes, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                       &sizeBytes) != ERROR_SUCCESS) {
    return std::string();
  }
  text.resize(sizeBytes);
  if (!text.empty() && text.back() == '\0')
    text.pop_back();
  return text;
}

int RunLoop() {
  std::vector<Row> rows;
  std::vector<std::string> names;
  const Stopwatch clock;
  {
    const winapi::UniqueHkey ndp = OpenKey(HKEY_LOCAL_MACHINE, survey::kNdpKeyPath, KEY_READ);
    if (!ndp) {
      std::fputs("the loop found no NDP key\n", stderr);
      return kFailed;
    }
    DWORD count = 0;
    DWORD longestChars = 0;
    if (RegQueryInfoKeyA(ndp.get(), nullptr, nullptr, nullptr, &count, &longestChars, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      std::string buffer(longestChars + 1, '\0');
      for (DWORD index = 0; index < count; ++index) {
        DWORD lengthChars = longestChars + 1;
        if (RegEnumKeyExA(ndp.get(), index, buffer.data(), &lengthChars, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
          break;
        }
        names.emplace_back(buffer.data(), lengthChars);
      }
    }
  }
  for (const std::string& name : names) {
    if (name.empty() || name.front() != 'v')
      continue;
    const winapi::UniqueHkey version =
        OpenKey(HKEY_LOCAL_MACHINE, (survey::kNdpKeyPath + name).c_str(), KEY_READ);
    if (!version)
      continue;
    if (ReadString(version.get(), "") == "deprecated")
      continue;
    Row row;
    row.caption =
        ValueExists(version.get(), "Version") ? "v" + ReadString(version.get(), "Version") : name;
    row.servicePack = "-";
    if (ValueExists(version.get(), "SP")) {
      DWORD type = 0;
      std::int32_t servicePack = 0;
      DWORD sizeBytes = sizeof servicePack;
      if (RegQueryValueExA(version.get(), "SP", nullptr, &type,
                           reinterpret_cast<BYTE*>(&servicePack), &sizeBytes) == ERROR_SUCCESS) {
        row.servicePack = "SP-" + std::to_string(servicePack);
      }
    }
    // The probe is closed again before the read, as the scan does.
    if (OpenKey(version.get(), "Client", kProbeAccess)) {
      const winapi::UniqueHkey client = OpenKey(version.get(), "Client", KEY_READ);
      if (client && ValueExists(client.get(), "Version")) {
        row.caption = "v" + ReadString(client.get(), "Version");
      }
    }
    rows.push_back(std::move(row));
  }
  const std::int64_t scanUs = clock.ElapsedMicroseconds();
  Report(scanUs, rows);
  return kDone;
}

// --- seeding --------------------------------------------------------------------------------

int Clear() {
  // With a sub-key named, RegDeleteTreeA removes that key itself too, not only what is in it.
  const LSTATUS status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNdpKey);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    std::fprintf(stderr, "RegDeleteTreeA failed: error %ld\n", static_cast<long>(status));
    return kFailed;
  }
  return kDone;
}

bool CreateKey(HKEY parent, const std::string& name, winapi::UniqueHkey& key) {
  HKEY created = nullptr;
  const LSTATUS status =
      RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr);
  key.reset(status == ERROR_SUCCESS ? created : nullptr);
  if (status != ERROR_SUCCESS)
    std::fprintf(stderr, "RegCreateKeyExA %s failed: error %ld\n", name.c_str(),
                 static_cast<long>(status));
  return status == ERROR_SUCCESS;
}

bool SetString(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

int Seed(unsigned long count) {
  if (Clear() != kDone)
    return kFailed;
  winapi::UniqueHkey ndp;
  if (!CreateKey(HKEY_LOCAL_MACHINE, kNdpKey, ndp))
    return kFailed;
  for (unsigned long i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    winapi::UniqueHkey version;
    if (!CreateKey(ndp.get(), "v1." + number, version))
      return kFailed;
    bool written = SetString(version.get(), "Version", "1." + number + ".0") &&
                   SetDword(version.get(), "SP", static_cast<DWORD>(i % 4));
    if (written && i % 3 == 0) {
      winapi::UniqueHkey client;
      if (!CreateKey(version.get(), "Client", client))
        return kFailed;
      written = SetString(client.get(), "Version", "1." + number + ".1");
    }
    if (!written) {
      std::fprintf(stderr, "RegSetValueExA under v1.%s failed\n", number.c_str());
      return kFailed;
    }
  }
  return kDone;
}

int Usage() {
  std::fputs("usage: scan_bench.exe --product | --loop | --seed N | --clear\n", stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  const std::string mode = argv[1];
  if (argc == 2 && mode == "--product")
    return RunProduct();
  if (argc == 2 && mode == "--loop")
    return RunLoop();
  if (argc == 2 && mode == "--clear")
    return Clear();
  if (argc == 3 && mode == "--seed") {
    char* end = nullptr;
    const unsigned long count = std::strtoul(argv[2], &end, 10);
    if (*end != '\0')
      return Usage();
    return Seed(count);
  }
  return Usage();
}

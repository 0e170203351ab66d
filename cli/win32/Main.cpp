// verdalyn-cli's entry point on Windows: the console, this computer and the remote ones, for
// the commands in cli/. Output goes through WriteFile on the standard handles (a console gets
// text through WriteConsoleW instead, so it shows as characters whatever its code page), and
// nothing here ever waits for input.
#include <windows.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/win32/FolderWrites.h"
#include "cli/win32/Reach.h"
#include "cli/win32/WinHttpFetch.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/FolderApi.h"
#include "platform/runtime/Text.h"
#include "platform/winapi/ComputerName.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/Utf16.h"

namespace {

class StandardStream {
 public:
  explicit StandardStream(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = Present() && GetConsoleMode(handle_, &mode) != 0;
  }

  bool WriteText(std::string_view utf8) {
    if (!console_)
      return WriteBytes(utf8);
    const std::wstring wide = winapi::Widen(utf8);
    // In pieces: old consoles refuse one large write; a piece never ends inside a pair.
    constexpr std::size_t kPieceChars = 8192;
    for (std::size_t at = 0; at < wide.size();) {
      std::size_t length = std::min(kPieceChars, wide.size() - at);
      if (at + length < wide.size() && IS_HIGH_SURROGATE(wide[at + length - 1]))
        --length;
      DWORD written = 0;
      if (!WriteConsoleW(handle_, wide.data() + at, static_cast<DWORD>(length), &written,
                         nullptr) ||
          written == 0)
        return false;
      at += written;
    }
    return true;
  }

  // No standard handle at all (started detached) means nowhere to write: not a failure.
  bool WriteBytes(std::string_view bytes) {
    if (!Present())
      return true;
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0)
        return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

  bool IsConsole() const { return console_; }

 private:
  bool Present() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  HANDLE handle_;
  bool console_ = false;
};

std::string EnvironmentVariable(const wchar_t* name) {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH)
    return std::string();
  std::string utf8;
  return winapi::NarrowExact(std::wstring_view(buffer, length), utf8) ? utf8 : std::string();
}

// The machine Windows itself runs on, as an IMAGE_FILE_MACHINE_* value; 0 when unknown.
// IsWow64Process2 (Windows 10 1709 and later; not in every Wine) tells it even to an emulated
// process: GetNativeSystemInfo tells an x64 process on ARM64 Windows that the machine is x64.
USHORT NativeMachine() {
  using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto isWow64Process2 =
      kernel32 == nullptr ? nullptr
                          : reinterpret_cast<IsWow64Process2Function>(reinterpret_cast<void*>(
                                GetProcAddress(kernel32, "IsWow64Process2")));
  USHORT process = 0;
  USHORT native = 0;
  if (isWow64Process2 != nullptr && isWow64Process2(GetCurrentProcess(), &process, &native) &&
      native != 0)
    return native;
  SYSTEM_INFO system;
  GetNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
      return IMAGE_FILE_MACHINE_I386;
    case PROCESSOR_ARCHITECTURE_AMD64:
      return IMAGE_FILE_MACHINE_AMD64;
    case PROCESSOR_ARCHITECTURE_ARM64:
      return IMAGE_FILE_MACHINE_ARM64;
    case PROCESSOR_ARCHITECTURE_ARM:
      return IMAGE_FILE_MACHINE_ARMNT;
    default:
      return 0;
  }
}

class WindowsEnvironment : public cli::Environment {
 public:
  bool WriteOut(std::string_view utf8) override { return out_.WriteText(utf8); }
  bool WriteOutBytes(std::string_view bytes) override { return out_.WriteBytes(bytes); }
  void WriteErr(std::string_view utf8) override { err_.WriteText(utf8); }
  bool ErrIsTerminal() override { return err_.IsConsole(); }
  bool OutIsTerminal() override { return out_.IsConsole(); }

  std::string ComputerNameAnsi() override { return winapi::ComputerNameAnsi(); }

  std::string AnsiToUtf8(std::string_view ansi) override {
    return winapi::CodePageToUtf8(ansi, CP_ACP);
  }

  cli::FileRead ReadFile(const std::string& pathUtf8, std::string* contents,
                         std::size_t limitBytes) override {
    std::wstring path;
    if (!winapi::WidenExact(pathUtf8, path) || path.empty())
      return cli::FileRead::Failed;
    winapi::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
      return cli::FileRead::Failed;
    // A name the device check did not know (a pipe, a mailslot, a console under another
    // spelling) may still open as something a ReadFile would wait on.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
      return cli::FileRead::NotADiskFile;
    LARGE_INTEGER sizeBytes{};
    if (!GetFileSizeEx(file.get(), &sizeBytes))
      return cli::FileRead::Failed;
    if (static_cast<unsigned long long>(sizeBytes.QuadPart) > limitBytes)
      return cli::FileRead::TooLarge;
    contents->clear();
    char buffer[16384];
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
        return cli::FileRead::Failed;
      if (read == 0)
        return cli::FileRead::Read;
      // A file that grows while it is read is still held to the limit.
      if (contents->size() + read > limitBytes)
        return cli::FileRead::TooLarge;
      contents->append(buffer, read);
    }
  }

  bool ListFiles(const std::string& pathUtf8, std::vector<std::string>* names) override {
    return folderapi::ListFiles(pathUtf8, names) == folderapi::kSuccess;
  }

  regapi::Status MakeFolder(const std::string& pathUtf8) override {
    return cliwin::MakeFolder(pathUtf8);
  }
  regapi::Status WriteWholeFile(const std::string& pathUtf8, std::string_view bytes) override {
    return cliwin::WriteWholeFile(pathUtf8, bytes);
  }
  regapi::Status ReplaceFile(const std::string& fromUtf8, const std::string& toUtf8) override {
    return cliwin::ReplaceFile(fromUtf8, toUtf8);
  }
  regapi::Status RemoveFile(const std::string& pathUtf8) override {
    return cliwin::RemoveFile(pathUtf8);
  }
  regapi::Status RemoveFolder(const std::string& pathUtf8) override {
    return cliwin::RemoveFolder(pathUtf8);
  }
  regapi::Status LockFile(const std::string& pathUtf8,
                          std::unique_ptr<cli::FileLock>* lock) override {
    return cliwin::LockFile(pathUtf8, lock);
  }
  cli::Fetched Fetch(const std::string& urlUtf8, std::size_t limitBytes,
                     std::chrono::seconds timeout) override {
    return cliwin::FetchWithWinHttp(urlUtf8, limitBytes, timeout);
  }

  survey::Date Today() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return survey::Date(std::chrono::year(now.wYear) / now.wMonth / now.wDay);
  }

  std::string NowUtc() override {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // ISO 8601 in UTC: each field its digits, zeros in front, between its separators.
    std::string text;
    const std::uint32_t fields[] = {now.wYear, now.wMonth,  now.wDay,
                                    now.wHour, now.wMinute, now.wSecond};
    const char* after[] = {"-", "-", "T", ":", ":", "Z"};
    for (std::size_t i = 0; i < 6; ++i) {
      text::AppendDigits(text, fields[i], i == 0 ? 4 : 2);
      text += after[i];
    }
    return text;
  }

  std::string StatusText(regapi::Status status) override {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER takes the address of the pointer it allocates, as LPWSTR.
    winapi::UniqueHlocal buffer;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(buffer.put()), 0,
        nullptr);
    const auto* text = static_cast<const wchar_t*>(buffer.get());
    std::string words = length != 0 ? winapi::Narrow(std::wstring_view(text, length)) : "";
    words.erase(words.find_last_not_of(" \t\r\n.") + 1);
    const std::string code = "error " + std::to_string(status);
    return words.empty() ? code : words + " (" + code + ")";
  }

  survey::SurveyOptions LocalSurvey() override {
    survey::SurveyOptions options;
    options.nativeArchitecture = survey::ArchitectureOfMachine(NativeMachine());
    // Only 64-bit Windows has a second registry view.
    options.bothViews = options.nativeArchitecture != "x86" && options.nativeArchitecture != "arm";
    // A 64-bit process sees ProgramFiles as the native folder; ProgramW6432 names it for a
    // 32-bit one as well. Program Files (x86) holds the x86 installs, where it is another one.
    options.programFiles = EnvironmentVariable(L"ProgramW6432");
    if (options.programFiles.empty())
      options.programFiles = EnvironmentVariable(L"ProgramFiles");
    const std::string x86 = EnvironmentVariable(L"ProgramFiles(x86)");
    if (!x86.empty() &&
        CompareStringOrdinal(winapi::Widen(x86).c_str(), -1,
                             winapi::Widen(options.programFiles).c_str(), -1, TRUE) != CSTR_EQUAL)
      options.programFilesX86 = x86;
    return options;
  }

  survey::ScanOutcome ScanRows(survey::RowSink& sink) override {
    return survey::ScanFrameworkRows(sink);
  }
  survey::MachineSurvey Survey(const survey::SurveyOptions& options) override {
    return survey::SurveyMachine(options);
  }

  cli::Reach CanReach(const std::string& computerUtf8, std::chrono::milliseconds limit) override {
    return probe_.CanReach(computerUtf8, limit);
  }

 private:
  StandardStream out_{STD_OUTPUT_HANDLE};
  StandardStream err_{STD_ERROR_HANDLE};
  cliwin::RemoteRegistryProbe probe_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // No system box for a drive that is not ready, or anything else: nobody may be there to answer.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
  WindowsEnvironment environment;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    if (!winapi::NarrowExact(argv[i], word)) {
      environment.WriteErr("verdalyn-cli: argument " + std::to_string(i) +
                           " is not valid Unicode\n");
      return cli::kExitError;
    }
    args.push_back(std::move(word));
  }
  int code = cli::kExitError;
  try {
    code = cli::Run(args, environment);
  } catch (const std::exception& error) {
    environment.WriteErr(std::string("verdalyn-cli: ") + error.what() + "\n");
  }
  // A computer that timed out leaves its worker behind, still using the environment: ending the
  // process here stops it before anything it uses is destroyed.
  ExitProcess(static_cast<UINT>(code));
}

// e2e_driver: looks at and pokes another program's windows from outside, for the end-to-end tests
// that run the real verdalyn.exe under Wine. One subcommand per run (see Usage below).
// Conventions: output is plain UTF-8 text on stdout, one `key=value` or one row per line, with
// CR, LF, TAB and backslash in window texts written as \r, \n, \t and \\ so that a shell script
// compares them on one line. Exit code 0 means done or found, 1 means the thing waited for or
// asked about is not there (or a Win32 call failed; the reason goes to stderr), 2 is bad usage.
// Coordinates are client pixels of the top-level window, times are milliseconds, and every wait
// is bounded. A main window is any top-level window with that exact title that is not a dialog;
// a dialog is a top-level window of class #32770 with that exact caption. Clicks and typing are
// real input (SendInput), so they only reach a window that is on the screen and not covered.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;
constexpr DWORD kDefaultTimeoutMs = 10000;
constexpr DWORD kPollMs = 20;
constexpr wchar_t kDialogClass[] = L"#32770";

// --- text -----------------------------------------------------------------------------------

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int sizeBytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                            nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(sizeBytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                      sizeBytes, nullptr, nullptr);
  return bytes;
}

std::string Escaped(std::wstring_view wide) {
  std::string out;
  for (const char c : Utf8(wide)) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The reverse of Escaped, for texts handed to show-box on the command line.
std::wstring Unescaped(std::wstring_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case L'r':
        out += L'\r';
        break;
      case L'n':
        out += L'\n';
        break;
      case L't':
        out += L'\t';
        break;
      default:
        out += text[i];
    }
  }
  return out;
}

void Line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "e2e_driver: %s\n", reason.c_str());
  return kNotFound;
}

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string Rect(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

std::string YesNo(bool value) {
  return value ? "yes" : "no";
}

// --- windows --------------------------------------------------------------------------------

std::wstring TextOf(HWND window) {
  // WM_GETTEXT is answered by the owning thread, so a hung target would hang us: bound it.
  DWORD_PTR lengthChars = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &lengthChars) ==
      0) {
    return {};
  }
  std::wstring text(lengthChars + 1, L'\0');
  DWORD_PTR copiedChars = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copiedChars);
  text.resize(copiedChars);
  return text;
}

// A top-level window's title as the window manager keeps it: no message to the owner, so it
// neither waits on a busy program nor disturbs one that is starting up.
std::wstring TitleOf(HWND window) {
  wchar_t title[512] = {};
  GetWindowTextW(window, title, 512);
  return title;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

struct TopLevelQuery {
  std::wstring title;
  bool dialog = false;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto* query = reinterpret_cast<TopLevelQuery*>(context);
  if ((ClassOf(window) == kDialogClass) == query->dialog && TitleOf(window) == query->title) {
    query->found.push_back(window);
  }
  return TRUE;
}

std::vector<HWND> TopLevels(const std::wstring& title, bool dialog) {
  TopLevelQuery query{title, dialog, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

// The visible one if there is one, else any; nullptr when none has that title.
HWND FindTopLevel(const std::wstring& title, bool dialog) {
  const std::vector<HWND> all = TopLevels(title, dialog);
  for (HWND window : all) {
    if (IsWindowVisible(window)) {
      return window;
    }
  }
  return all.empty() ? nullptr : all.front();
}

HWND WaitVisible(const std::wstring& title, bool dialog, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    HWND window = FindTopLevel(title, dialog);
    if (window != nullptr && IsWindowVisible(window)) {
      return window;
    }
    if (GetTickCount64() >= deadline) {
      return nullptr;
    }
    Sleep(kPollMs);
  }
}

bool WaitGone(HWND window, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (IsWindow(window)) {
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(kPollMs);
  }
  return true;
}

void ForEachDescendant(HWND parent, const std::function<void(HWND, int)>& visit, int depth = 0) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    visit(child, depth);
    ForEachDescendant(child, visit, depth + 1);
  }
}

HWND FindDescendant(HWND parent, const wchar_t* className) {
  HWND match = nullptr;
  ForEachDescendant(parent, [&](HWND child, int) {
    if (match == nullptr && ClassOf(child) == className) {
      match = child;
    }
  });
  return match;
}

// A child's rectangle in the client coordinates of `top`.
RECT RectIn(HWND top, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE ClientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right - client.left, client.bottom - client.top};
}

// --- memory in the target process -----------------------------------------------------------

// The list view's LVM_GETITEMTEXT and LVM_GETCOLUMN take pointers that the list view writes
// through in its own process, and no one marshals them: the buffer has to live over there.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, std::size_t sizeBytes) : sizeBytes_(sizeBytes) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_ != nullptr) {
      address_ =
          VirtualAllocEx(process_, nullptr, sizeBytes_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  ~RemoteBuffer() {
    if (address_ != nullptr) {
      VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    if (process_ != nullptr) {
      CloseHandle(process_);
    }
  }

  bool Ok() const { return address_ != nullptr; }
  char* At(std::size_t offsetBytes) const { return static_cast<char*>(address_) + offsetBytes; }

  bool Write(std::size_t offsetBytes, const void* data, std::size_t sizeBytes) const {
    SIZE_T written = 0;
    return WriteProcessMemory(process_, At(offsetBytes), data, sizeBytes, &written) != 0 &&
           written == sizeBytes;
  }
  // From any address of the target: the list view may answer with a pointer of its own.
  bool Read(const void* remote, void* data, std::size_t sizeBytes) const {
    SIZE_T read = 0;
    return ReadProcessMemory(process_, remote, data, sizeBytes, &read) != 0 && read == sizeBytes;
  }

 private:
  std::size_t sizeBytes_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

constexpr std::size_t kTextChars = 1024;
constexpr std::size_t kTextOffsetBytes = 256;  // past the LVITEMW / LVCOLUMNW at offset 0

// In small steps up to the terminating NUL: a pointer the list view answered with may sit near
// the end of the memory it points into, and a read that runs past it fails as a whole.
bool ReadRemoteText(const RemoteBuffer& remote, const wchar_t* where, std::wstring* text) {
  constexpr std::size_t kStepChars = 64;
  text->clear();
  while (text->size() < kTextChars) {
    wchar_t step[kStepChars];
    if (!remote.Read(where + text->size(), step, sizeof(step))) {
      return false;
    }
    for (const wchar_t c : step) {
      if (c == L'\0') {
        return true;
      }
      *text += c;
    }
  }
  return true;
}

bool ItemText(HWND list, const RemoteBuffer& remote, int row, int column, std::wstring* text) {
  static_assert(sizeof(LVITEMW) <= kTextOffsetBytes);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = reinterpret_cast<wchar_t*>(remote.At(kTextOffsetBytes));
  item.cchTextMax = static_cast<int>(kTextChars);
  const wchar_t empty = L'\0';
  if (!remote.Write(0, &item, sizeof(item)) || !remote.Write(kTextOffsetBytes, &empty, 2)) {
    return false;
  }
  DWORD_PTR ignored = 0;
  if (SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                          reinterpret_cast<LPARAM>(remote.At(0)), SMTO_ABORTIFHUNG, 5000,
                          &ignored) == 0) {
    return false;
  }
  LVITEMW answered{};
  if (!remote.Read(remote.At(0), &answered, sizeof(answered))) {
    return false;
  }
  return ReadRemoteText(remote, answered.pszText != nullptr ? answered.pszText : item.pszText,
                        text);
}

bool ColumnText(HWND list, const RemoteBuffer& remote, int column, std::wstring* text) {
  static_assert(sizeof(LVCOLUMNW) <= kTextOffsetBytes);
  LVCOLUMNW header{};
  header.mask = LVCF_TEXT;
  header.pszText = reinterpret_cast<wchar_t*>(remote.At(kTextOffsetBytes));
  header.cchTextMax = static_cast<int>(kTextChars);
  const wchar_t empty = L'\0';
  if (!remote.Write(0, &header, sizeof(header)) || !remote.Write(kTextOffsetBytes, &empty, 2)) {
    return false;
  }
  DWORD_PTR ok = 0;
  if (SendMessageTimeoutW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                          reinterpret_cast<LPARAM>(remote.At(0)), SMTO_ABORTIFHUNG, 5000,
                          &ok) == 0 ||
      ok == 0) {
    return false;
  }
  return ReadRemoteText(remote, header.pszText, text);
}

int ColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header == nullptr ? 0 : static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
}

// --- the screen -----------------------------------------------------------------------------

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> colors;  // row by row, top first
};

// What is on the screen in `rect` (screen coordinates), or what `icon` looks like drawn there
// over the colour of the captured top-left pixel.
Pixels Capture(const RECT& rect, HICON icon, const Pixels* backgroundFrom) {
  Pixels pixels;
  pixels.width = rect.right - rect.left;
  pixels.height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, pixels.width, pixels.height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  if (icon == nullptr) {
    BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, rect.left, rect.top, SRCCOPY);
  } else {
    HBRUSH fill = CreateSolidBrush(backgroundFrom->colors.front());
    RECT all{0, 0, pixels.width, pixels.height};
    FillRect(memory, &all, fill);
    DeleteObject(fill);
    DrawIconEx(memory, 0, 0, icon, pixels.width, pixels.height, 0, nullptr, DI_NORMAL);
  }
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      pixels.colors.push_back(GetPixel(memory, x, y));
    }
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

long long Distance(const Pixels& a, const Pixels& b) {
  long long sum = 0;
  for (std::size_t i = 0; i < a.colors.size() && i < b.colors.size(); ++i) {
    sum += std::abs(GetRValue(a.colors[i]) - GetRValue(b.colors[i])) +
           std::abs(GetGValue(a.colors[i]) - GetGValue(b.colors[i])) +
           std::abs(GetBValue(a.colors[i]) - GetBValue(b.colors[i]));
  }
  return sum;
}

// A message box's icon lives in the other process, where its HICON means nothing to us: tell
// which stock icon it is by drawing each one here and comparing with what the screen shows.
std::string IconKind(HWND iconControl) {
  RECT rect{};
  GetWindowRect(iconControl, &rect);
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    return "none";
  }
  const Pixels shown = Capture(rect, nullptr, nullptr);
  if (std::all_of(shown.colors.begin(), shown.colors.end(),
                  [&](COLORREF color) { return color == shown.colors.front(); })) {
    return "none";
  }
  struct Stock {
    const char* name;
    LPCWSTR id;
  };
  const Stock stocks[] = {{"error", reinterpret_cast<LPCWSTR>(IDI_ERROR)},
                          {"warning", reinterpret_cast<LPCWSTR>(IDI_WARNING)},
                          {"information", reinterpret_cast<LPCWSTR>(IDI_INFORMATION)},
                          {"question", reinterpret_cast<LPCWSTR>(IDI_QUESTION)}};
  std::string best = "unknown";
  long long bestDistance = -1;
  long long worstDistance = 0;
  for (const Stock& stock : stocks) {
    HICON icon = LoadIconW(nullptr, stock.id);  // shared: not ours to destroy
    const long long distance = Distance(shown, Capture(rect, icon, &shown));
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = stock.name;
    }
    worstDistance = std::max(worstDistance, distance);
  }
  // A clear winner only: a blank or half-painted icon is about as far from all of them.
  return bestDistance * 2 < worstDistance ? best : "unknown";
}

// --- subcommands ----------------------------------------------------------------------------

using Args = std::vector<std::wstring>;

DWORD TimeoutArg(const Args& args, std::size_t index) {
  return index < args.size() ? static_cast<DWORD>(std::wcstoul(args[index].c_str(), nullptr, 10))
                             : kDefaultTimeoutMs;
}

HWND MainWindowOrFail(const std::wstring& title) {
  HWND window = FindTopLevel(title, false);
  if (window == nullptr) {
    Fail("no window titled \"" + Utf8(title) + "\"");
  }
  return window;
}

HWND ListOrFail(HWND window) {
  HWND list = FindDescendant(window, WC_LISTVIEWW);
  if (list == nullptr) {
    Fail("no list view in the window");
  }
  return list;
}

int WaitWindow(const Args& args) {
  HWND window = WaitVisible(args[0], false, TimeoutArg(args, 1));
  if (window == nullptr) {
    return Fail("no visible window titled \"" + Utf8(args[0]) + "\" in time");
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  Line("pid=" + std::to_string(processId));
  return kFound;
}

int WaitGoneCommand(const Args& args) {
  HWND window = FindTopLevel(args[0], false);
  if (window != nullptr && !WaitGone(window, TimeoutArg(args, 1))) {
    return Fail("the window is still there");
  }
  Line("gone");
  return kFound;
}

int Visible(const Args& args) {
  HWND window = FindTopLevel(args[0], false);
  Line(window == nullptr ? "absent" : IsWindowVisible(window) ? "visible" : "hidden");
  return kFound;
}

// Polls quickly and says so the moment the window is first seen on screen, so that a script
// running this in the background can tell what happened before what. "watching" comes first,
// once the polling has begun.
int Watch(const Args& args) {
  Line("watching");
  const ULONGLONG start = GetTickCount64();
  const DWORD timeoutMs = TimeoutArg(args, 1);
  while (GetTickCount64() - start < timeoutMs) {
    HWND window = FindTopLevel(args[0], false);
    if (window != nullptr && IsWindowVisible(window)) {
      Line("visible after " + std::to_string(GetTickCount64() - start) + " ms");
      return kFound;
    }
    Sleep(5);
  }
  Line("not seen");
  return kNotFound;
}

BOOL CALLBACK PrintTopLevel(HWND window, LPARAM) {
  if (IsWindowVisible(window)) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    Line("pid=" + std::to_string(processId) + " class=" + Utf8(ClassOf(window)) +
         " title=" + Escaped(TitleOf(window)));
  }
  return TRUE;
}

// What is on the screen, for the message of a failed wait.
int TopLevelsCommand(const Args&) {
  EnumWindows(PrintTopLevel, 0);
  return kFound;
}

int WindowInfo(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const SIZE client = ClientSize(window);
  RECT frame{};
  GetWindowRect(window, &frame);
  RECT workArea{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Centred as (screen - window) / 2 rounds it: one pixel either way is still centred.
  const bool centred = std::abs(frame.left + frame.right - screenWidth) <= 1 &&
                       std::abs(frame.top + frame.bottom - screenHeight) <= 1;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  Line("title=" + Escaped(args[0]));
  Line("instances=" + std::to_string(TopLevels(args[0], false).size()));
  Line("pid=" + std::to_string(processId));
  Line("visible=" + YesNo(IsWindowVisible(window)));
  Line("client=" + Size(client.cx, client.cy));
  Line("window=" + Rect(frame));
  Line("window-size=" + Size(frame.right - frame.left, frame.bottom - frame.top));
  Line("screen=" + Size(screenWidth, screenHeight));
  Line("workarea=" + Rect(workArea));
  Line("centred=" + YesNo(centred));
  Line("caption=" + YesNo((style & WS_CAPTION) == WS_CAPTION));
  Line("thickframe=" + YesNo((style & WS_THICKFRAME) != 0));
  Line("minimizebox=" + YesNo((style & WS_MINIMIZEBOX) != 0));
  Line("maximizebox=" + YesNo((style & WS_MAXIMIZEBOX) != 0));
  Line("enabled=" + YesNo(IsWindowEnabled(window)));
  return kFound;
}

int Rows(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  RemoteBuffer remote(list, kTextOffsetBytes + kTextChars * sizeof(wchar_t));
  if (!remote.Ok()) {
    return Fail("cannot reach the list view's process memory");
  }
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    std::wstring version;
    std::wstring servicePack;
    if (!ItemText(list, remote, row, 0, &version) ||
        !ItemText(list, remote, row, 1, &servicePack)) {
      return Fail("cannot read row " + std::to_string(row));
    }
    Line(Escaped(version) + "\t" + Escaped(servicePack));
  }
  return kFound;
}

int Columns(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  RemoteBuffer remote(list, kTextOffsetBytes + kTextChars * sizeof(wchar_t));
  if (!remote.Ok()) {
    return Fail("cannot reach the list view's process memory");
  }
  const int count = ColumnCount(list);
  for (int column = 0; column < count; ++column) {
    std::wstring text;
    if (!ColumnText(list, remote, column, &text)) {
      return Fail("cannot read column " + std::to_string(column));
    }
    Line(Escaped(text));
  }
  return kFound;
}

int ListInfo(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  const RECT rect = RectIn(window, list);
  const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  Line("rect=" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
       Size(rect.right - rect.left, rect.bottom - rect.top));
  Line("report=" + YesNo((style & LVS_TYPEMASK) == LVS_REPORT));
  Line("ownerdata=" + YesNo((style & LVS_OWNERDATA) != 0));
  Line("visible=" + YesNo(IsWindowVisible(list)));
  Line("enabled=" + YesNo(IsWindowEnabled(list)));
  Line("columns=" + std::to_string(ColumnCount(list)));
  Line("count=" + std::to_string(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
  return kFound;
}

int Enabled(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  Line(IsWindowEnabled(list) ? "enabled" : "disabled");
  return kFound;
}

int Children(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  ForEachDescendant(window, [&](HWND child, int depth) {
    const RECT rect = RectIn(window, child);
    Line(std::string(static_cast<std::size_t>(depth) * 2, ' ') + Utf8(ClassOf(child)) +
         " id=" + std::to_string(GetDlgCtrlID(child)) + " rect=" + std::to_string(rect.left) + "," +
         std::to_string(rect.top) + "," + Size(rect.right - rect.left, rect.bottom - rect.top) +
         " visible=" + YesNo(IsWindowVisible(child)) + " enabled=" + YesNo(IsWindowEnabled(child)) +
         " text=" + Escaped(TextOf(child)));
  });
  return kFound;
}

// The innermost visible child window under a client point of the main window.
int ChildVisible(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  POINT point{std::wcstol(args[1].c_str(), nullptr, 10), std::wcstol(args[2].c_str(), nullptr, 10)};
  HWND parent = window;
  for (;;) {
    HWND child = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
    if (child == nullptr || child == parent) {
      break;
    }
    MapWindowPoints(parent, child, &point, 1);
    parent = child;
  }
  if (parent == window) {
    Line("none");
    return kNotFound;
  }
  Line("class=" + Utf8(ClassOf(parent)));
  Line("id=" + std::to_string(GetDlgCtrlID(parent)));
  Line("text=" + Escaped(TextOf(parent)));
  return kFound;
}

// Asks for a 100 x 100 window three ways a user's drag or a program could, and reports what the
// window let each one have; the original placement is put back afterwards.
int MinSize(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  RECT original{};
  GetWindowRect(window, &original);
  const SIZE client = ClientSize(window);
  const int frameWidth = (original.right - original.left) - client.cx;
  const int frameHeight = (original.bottom - original.top) - client.cy;

  // Win32 marshals WM_GETMINMAXINFO and WM_SIZING across processes: their pointers are fine.
  MINMAXINFO limits{};
  limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  DWORD_PTR ignored = 0;
  if (SendMessageTimeoutW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits),
                          SMTO_ABORTIFHUNG, 5000, &ignored) != 0) {
    Line("minmaxinfo-client=" +
         Size(limits.ptMinTrackSize.x - frameWidth, limits.ptMinTrackSize.y - frameHeight));
  }

  RECT sizing{original.left, original.top, original.left + 100, original.top + 100};
  if (SendMessageTimeoutW(window, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&sizing),
                          SMTO_ABORTIFHUNG, 5000, &ignored) != 0) {
    Line("sizing-client=" +
         Size(sizing.right - sizing.left - frameWidth, sizing.bottom - sizing.top - frameHeight));
  }

  SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE shrunk = ClientSize(window);
  Line("setwindowpos-client=" + Size(shrunk.cx, shrunk.cy));

  SetWindowPos(window, nullptr, original.left, original.top, original.right - original.left,
               original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
  return kFound;
}

HWND DialogOrFail(const std::wstring& caption, DWORD timeoutMs) {
  HWND dialog = WaitVisible(caption, true, timeoutMs);
  if (dialog == nullptr) {
    Fail("no dialog captioned \"" + Utf8(caption) + "\" in time");
  }
  return dialog;
}

int Dialog(const Args& args) {
  HWND dialog = DialogOrFail(args[0], TimeoutArg(args, 1));
  if (dialog == nullptr) {
    return kNotFound;
  }
  HWND text = GetDlgItem(dialog, 0xFFFF);
  Line("caption=" + Escaped(args[0]));
  Line("text=" + (text == nullptr ? std::string() : Escaped(TextOf(text))));
  HWND iconControl = nullptr;
  ForEachDescendant(dialog, [&](HWND child, int) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
      iconControl = child;
    }
  });
  // The box may not have painted yet when it first shows: look again for a while.
  std::string icon = "none";
  for (int attempt = 0; iconControl != nullptr && attempt < 10; ++attempt) {
    Sleep(150);
    icon = IconKind(iconControl);
    if (icon != "none" && icon != "unknown") {
      break;
    }
  }
  Line("icon=" + icon);
  ForEachDescendant(dialog, [&](HWND child, int) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) {
      Line("button=" + std::to_string(GetDlgCtrlID(child)) + " " + Escaped(TextOf(child)));
    }
  });
  return kFound;
}

int Press(const Args& args) {
  HWND dialog = DialogOrFail(args[0], TimeoutArg(args, 2));
  if (dialog == nullptr) {
    return kNotFound;
  }
  const int id = static_cast<int>(std::wcstol(args[1].c_str(), nullptr, 10));
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) {
    return Fail("the dialog has no button " + std::to_string(id));
  }
  // What a click ends in, without needing the box to be in front or to have the focus.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  if (!WaitGone(dialog, 5000)) {
    return Fail("the dialog is still there");
  }
  Line("pressed=" + std::to_string(id));
  return kFound;
}

int Close(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (!WaitGone(window, TimeoutArg(args, 1))) {
    return Fail("the window is still there after WM_CLOSE");
  }
  Line("closed");
  return kFound;
}

// Alt+F4 as typed: through the input queue to whichever window is in front.
int AltF4(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  SetForegroundWindow(window);
  Sleep(200);
  if (GetForegroundWindow() != window) {
    return Fail("cannot bring the window to the front");
  }
  INPUT keys[4] = {};
  const WORD codes[4] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
  }
  SendInput(4, keys, sizeof(INPUT));
  if (!WaitGone(window, TimeoutArg(args, 1))) {
    return Fail("the window is still there after Alt+F4");
  }
  Line("closed");
  return kFound;
}

// Ends the process that owns the window, for cleaning up after a failed case.
int Kill(const Args& args) {
  HWND window = FindTopLevel(args[0], false);
  if (window == nullptr) {
    window = FindTopLevel(args[0], true);
  }
  if (window == nullptr) {
    Line("absent");
    return kFound;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) {
    return Fail("cannot open process " + std::to_string(processId));
  }
  const bool ended = TerminateProcess(process, 99) != 0 && WaitForSingleObject(process, 5000) == 0;
  CloseHandle(process);
  if (!ended) {
    return Fail("process " + std::to_string(processId) + " did not end");
  }
  Line("killed=" + std::to_string(processId));
  return kFound;
}

// A MessageBoxW of our own, to check the dialog commands against the real thing.
int ShowBox(const Args& args) {
  const UINT type = static_cast<UINT>(std::wcstoul(args[2].c_str(), nullptr, 0));
  return MessageBoxW(nullptr, Unescaped(args[1]).c_str(), args[0].c_str(), type);
}

// Keeps one Wine process alive so that the wineserver and its services stay up between runs.
int Idle(const Args& args) {
  Sleep(TimeoutArg(args, 0));
  return kFound;
}

// --- real input -----------------------------------------------------------------------------

// Clicks and keys go through SendInput, into the queue a person's input takes: Wine then picks
// the window under the pointer and the one in front, detects the double-click and activates
// what is clicked, as it would for a mouse. Posting messages to a control would skip all that.
constexpr DWORD kInputGapMs = 40;  // between the events of one gesture; well inside a double-click

void SendOne(INPUT input) {
  SendInput(1, &input, sizeof(INPUT));
}

void MouseButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendOne(input);
  Sleep(kInputGapMs);
}

void Key(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendOne(input);
}

void TapKey(WORD virtualKey) {
  Key(virtualKey, false);
  Key(virtualKey, true);
}

// Each UTF-16 unit as a VK_PACKET: it arrives as that character whatever the keyboard layout,
// "测" as well as a backslash.
void TypeText(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (const wchar_t c : text) {
    for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE | up;
      inputs.push_back(input);
    }
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool BringToFront(HWND window) {
  SetForegroundWindow(window);
  const ULONGLONG deadline = GetTickCount64() + 2000;
  while (GetForegroundWindow() != window) {
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(kPollMs);
  }
  return true;
}

// Moves the pointer onto `screen` and presses the left button `clicks` times there. Refuses
// when the point is not over `target` or a window inside it: a click on whatever covers it
// would prove nothing.
bool ClickAt(HWND target, POINT screen, int clicks) {
  // Absolute moves are in 1/65536 of the primary screen; rounding up makes Wine's conversion
  // back land on the very pixel asked for.
  const long long width = GetSystemMetrics(SM_CXSCREEN);
  const long long height = GetSystemMetrics(SM_CYSCREEN);
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dx = static_cast<LONG>((screen.x * 65536LL + width - 1) / width);
  move.mi.dy = static_cast<LONG>((screen.y * 65536LL + height - 1) / height);
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendOne(move);
  Sleep(kInputGapMs);
  POINT at{};
  GetCursorPos(&at);
  if (at.x != screen.x || at.y != screen.y) {
    Fail("the pointer went to " + std::to_string(at.x) + "," + std::to_string(at.y) +
         " instead of " + std::to_string(screen.x) + "," + std::to_string(screen.y));
    return false;
  }
  HWND under = WindowFromPoint(screen);
  if (under != target && IsChild(target, under) == FALSE) {
    Fail("the point " + std::to_string(screen.x) + "," + std::to_string(screen.y) +
         " is covered by a " + Utf8(ClassOf(under)) + " \"" + Escaped(TitleOf(under)) + "\"");
    return false;
  }
  for (int i = 0; i < clicks; ++i) {
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
  }
  return true;
}

// The middle of a child window, in screen coordinates.
POINT CentreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// --- the clipboard --------------------------------------------------------------------------

// Opens the clipboard, trying for a while: the program may hold it for a moment itself.
bool OpenClipboardWithin(HWND owner, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (OpenClipboard(owner) == FALSE) {
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(kPollMs);
  }
  return true;
}

// A hidden message-only window, destroyed with this object: SetClipboardData needs an owner,
// since EmptyClipboard after OpenClipboard(nullptr) leaves the clipboard with none.
class MessageWindow {
 public:
  MessageWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"e2e_driver", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  ~MessageWindow() {
    if (window_ != nullptr) {
      DestroyWindow(window_);
    }
  }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Closes the clipboard this process opened, on every path.
class ClipboardOpen {
 public:
  ClipboardOpen() = default;
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;
  ~ClipboardOpen() { CloseClipboard(); }
};

// --- the save dialog ------------------------------------------------------------------------

constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1
constexpr int kFileTypeCombo = 0x470;  // cmb1

// Where a person types the name: the edit inside cmb13, or edt1, whichever is shown.
HWND FileNameField(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kFileNameCombo);
  if (combo != nullptr && IsWindowVisible(combo)) {
    HWND edit = FindDescendant(combo, L"Edit");  // Wine: ComboBoxEx32 > ComboBox > Edit
    return edit != nullptr ? edit : combo;
  }
  HWND edit = GetDlgItem(dialog, kFileNameEdit);
  return edit != nullptr && IsWindowVisible(edit) ? edit : nullptr;
}

struct FileDialogQuery {
  DWORD processId;
  HWND found = nullptr;
};

BOOL CALLBACK FindFileDialog(HWND window, LPARAM context) {
  auto* query = reinterpret_cast<FileDialogQuery*>(context);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == query->processId && ClassOf(window) == kDialogClass && IsWindowVisible(window) &&
      FileNameField(window) != nullptr) {
    query->found = window;
    return FALSE;
  }
  return TRUE;
}

// The file dialog shown by the process that owns `main`, waited for.
HWND SaveDialogOrFail(HWND main, DWORD timeoutMs) {
  FileDialogQuery query{0};
  GetWindowThreadProcessId(main, &query.processId);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    EnumWindows(FindFileDialog, reinterpret_cast<LPARAM>(&query));
    if (query.found != nullptr) {
      return query.found;
    }
    if (GetTickCount64() >= deadline) {
      Fail("no file dialog of process " + std::to_string(query.processId) + " in time");
      return nullptr;
    }
    Sleep(kPollMs);
  }
}

struct OwnedQuery {
  HWND owner;
  HWND found = nullptr;
};

BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM context) {
  auto* query = reinterpret_cast<OwnedQuery*>(context);
  if (GetWindow(window, GW_OWNER) == query->owner && ClassOf(window) == kDialogClass &&
      IsWindowVisible(window)) {
    query->found = window;
    return FALSE;
  }
  return TRUE;
}

// A message box the file dialog put up over itself, e.g. to refuse a name.
HWND OwnedDialog(HWND owner) {
  OwnedQuery query{owner};
  EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

// CB_GETLBTEXT is one of the messages Win32 marshals between processes: a local buffer will do.
std::wstring ComboItem(HWND combo, int index) {
  DWORD_PTR lengthChars = 0;
  if (SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG,
                          2000, &lengthChars) == 0 ||
      static_cast<LRESULT>(lengthChars) == CB_ERR) {
    return {};
  }
  std::wstring text(lengthChars + 1, L'\0');
  DWORD_PTR copiedChars = 0;
  if (SendMessageTimeoutW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                          &copiedChars) == 0 ||
      static_cast<LRESULT>(copiedChars) == CB_ERR) {
    return {};
  }
  text.resize(copiedChars);
  return text;
}

// Waits until the file dialog is gone; if it puts up a box instead, prints what that says.
int AwaitDialogClosed(HWND dialog, DWORD timeoutMs, const char* done) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (IsWindow(dialog)) {
    if (HWND box = OwnedDialog(dialog)) {
      Sleep(200);  // let it finish showing its text
      HWND text = GetDlgItem(box, 0xFFFF);
      Line("refused");
      Line("caption=" + Escaped(TitleOf(box)));
      Line("text=" + (text == nullptr ? std::string() : Escaped(TextOf(text))));
      return kNotFound;
    }
    if (GetTickCount64() >= deadline) {
      return Fail("the file dialog is still open");
    }
    Sleep(kPollMs);
  }
  Line(done);
  return kFound;
}

// --- subcommands: input, the save dialog, the clipboard --------------------------------------

int ComputerName(const Args&) {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD lengthChars = sizeof(name);
  if (GetComputerNameA(name, &lengthChars) == FALSE) {
    return Fail("GetComputerNameA failed");
  }
  Line(std::string(name, lengthChars));  // the ANSI bytes, as the program writes them
  return kFound;
}

int Click(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  POINT point{std::wcstol(args[1].c_str(), nullptr, 10), std::wcstol(args[2].c_str(), nullptr, 10)};
  ClientToScreen(window, &point);
  if (!ClickAt(window, point, 1)) {
    return kNotFound;
  }
  Line("clicked");
  return kFound;
}

int SelectedRow(HWND list) {
  return static_cast<int>(
      SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

std::string SelectedText(HWND list) {
  const int selected = SelectedRow(list);
  return selected < 0 ? "none" : std::to_string(selected);
}

int Selected(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  Line("selected=" + SelectedText(list));
  return kFound;
}

// A row's label rectangle in the list's client coordinates. LVM_GETITEMRECT writes through its
// pointer in the list's own process, like LVM_GETITEMTEXTW.
bool RowRect(HWND list, int row, RECT* rect) {
  RemoteBuffer remote(list, sizeof(RECT));
  RECT request{};
  request.left = LVIR_LABEL;
  DWORD_PTR ok = 0;
  return remote.Ok() && remote.Write(0, &request, sizeof(request)) &&
         SendMessageTimeoutW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(remote.At(0)), SMTO_ABORTIFHUNG, 5000,
                             &ok) != 0 &&
         ok != 0 && remote.Read(remote.At(0), rect, sizeof(*rect));
}

// Double-clicks a row's text, or with INDEX -1 the empty part of the list under the last row;
// the first click selects, as a person's does. Then waits up to a second for the clipboard to
// change and says whether it did, and when the double-click was done (GetTickCount64).
int DblClickRow(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  const int row = static_cast<int>(std::wcstol(args[1].c_str(), nullptr, 10));
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  RECT client{};
  GetClientRect(list, &client);
  POINT point{};
  if (row >= 0) {
    RECT rect{};
    if (row >= count || !RowRect(list, row, &rect)) {
      return Fail("the list has no row " + std::to_string(row));
    }
    point = {rect.left + 8, (rect.top + rect.bottom) / 2};
  } else {
    RECT last{};
    if (count > 0 && !RowRect(list, count - 1, &last)) {
      return Fail("cannot measure the last row");
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const LONG below = count > 0 ? last.bottom : RectIn(list, header).bottom;
    point = {client.right / 2, below + 12};
  }
  if (PtInRect(&client, point) == FALSE) {
    return Fail("the point is outside the list's client area");
  }
  ClientToScreen(list, &point);
  const DWORD sequence = GetClipboardSequenceNumber();
  if (!ClickAt(list, point, 2)) {
    return kNotFound;
  }
  const ULONGLONG clickedAt = GetTickCount64();
  const ULONGLONG deadline = GetTickCount64() + 1000;
  while (GetClipboardSequenceNumber() == sequence && GetTickCount64() < deadline) {
    Sleep(kPollMs);
  }
  Line("selected=" + SelectedText(list));
  Line("clipboard-changed=" + YesNo(GetClipboardSequenceNumber() != sequence));
  Line("clicked-at=" + std::to_string(clickedAt));
  return kFound;
}

int SaveDialog(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND dialog = window == nullptr ? nullptr : SaveDialogOrFail(window, TimeoutArg(args, 1));
  if (dialog == nullptr) {
    return kNotFound;
  }
  Sleep(200);  // the dialog fills its controls as it shows
  Line("caption=" + Escaped(TitleOf(dialog)));
  Line("owner=" + YesNo(GetWindow(dialog, GW_OWNER) == window));
  HWND types = GetDlgItem(dialog, kFileTypeCombo);
  if (types != nullptr) {
    const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      Line("filter=" + Escaped(ComboItem(types, i)));
    }
    const int selected = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
    Line("selected-filter=" + (selected < 0 ? std::string() : Escaped(ComboItem(types, selected))));
  }
  // Which control the name goes into: Wine's dialog and Windows' differ here.
  HWND field = FileNameField(dialog);
  HWND fieldControl = field;
  while (fieldControl != nullptr && GetParent(fieldControl) != dialog) {
    fieldControl = GetParent(fieldControl);
  }
  const int fieldId = GetDlgCtrlID(fieldControl);
  char fieldIdHex[16];
  std::snprintf(fieldIdHex, sizeof(fieldIdHex), "0x%X", static_cast<unsigned>(fieldId));
  Line("field=" + std::string(fieldIdHex) + " " + Utf8(ClassOf(fieldControl)) + " " +
       Utf8(ClassOf(field)));
  Line("filename=" + Escaped(TextOf(field)));
  for (const int id : {IDOK, IDCANCEL}) {
    HWND button = GetDlgItem(dialog, id);
    if (button != nullptr && IsWindowVisible(button)) {
      Line("button=" + std::to_string(id) + " " + Escaped(TextOf(button)));
    }
  }
  return kFound;
}

// Types a name into the file-name field as a person would (click into it, clear it, type),
// checks that it arrived, and clicks Save. Prints "saved" when the dialog has closed, or
// "refused" and the box it showed instead.
int SaveAs(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND dialog = window == nullptr ? nullptr : SaveDialogOrFail(window, kDefaultTimeoutMs);
  if (dialog == nullptr) {
    return kNotFound;
  }
  HWND field = FileNameField(dialog);
  HWND save = GetDlgItem(dialog, IDOK);
  if (save == nullptr) {
    return Fail("the file dialog has no Save button");
  }
  if (!BringToFront(dialog)) {
    return Fail("cannot bring the file dialog to the front");
  }
  if (!ClickAt(dialog, CentreOf(field), 1)) {
    return kNotFound;
  }
  TapKey(VK_END);
  Key(VK_SHIFT, false);
  TapKey(VK_HOME);
  Key(VK_SHIFT, true);
  TapKey(VK_DELETE);
  TypeText(args[1]);
  const ULONGLONG deadline = GetTickCount64() + 3000;
  std::wstring typed;
  while ((typed = TextOf(field)) != args[1]) {
    if (GetTickCount64() >= deadline) {
      return Fail("typed \"" + Escaped(args[1]) + "\" but the field says \"" + Escaped(typed) +
                  "\"");
    }
    Sleep(kPollMs);
  }
  if (!ClickAt(dialog, CentreOf(save), 1)) {
    return kNotFound;
  }
  return AwaitDialogClosed(dialog, TimeoutArg(args, 2), "saved");
}

// Closes a box the file dialog shows, if any, then clicks Cancel.
int SaveCancel(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND dialog = window == nullptr ? nullptr : SaveDialogOrFail(window, kDefaultTimeoutMs);
  if (dialog == nullptr) {
    return kNotFound;
  }
  if (HWND box = OwnedDialog(dialog)) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (!WaitGone(box, 5000)) {
      return Fail("the file dialog's box is still there");
    }
  }
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel == nullptr) {
    return Fail("the file dialog has no Cancel button");
  }
  if (!BringToFront(dialog)) {
    return Fail("cannot bring the file dialog to the front");
  }
  if (!ClickAt(dialog, CentreOf(cancel), 1)) {
    return kNotFound;
  }
  return AwaitDialogClosed(dialog, TimeoutArg(args, 1), "cancelled");
}

int Clipboard(const Args&) {
  if (!OpenClipboardWithin(nullptr, 2000)) {
    return Fail("cannot open the clipboard");
  }
  ClipboardOpen open;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) {
    return Fail("no text on the clipboard");
  }
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (text == nullptr) {
    return Fail("cannot read the clipboard's text");
  }
  // Up to the NUL, but never past the memory block: the NUL is the writer's to put there.
  const std::size_t capacityChars = GlobalSize(data) / sizeof(wchar_t);
  const std::wstring_view view(text, wcsnlen(text, capacityChars));
  Line(Escaped(view));
  GlobalUnlock(data);
  return kFound;
}

int ClipboardSet(const Args& args) {
  const std::wstring text = Unescaped(args[0]);
  MessageWindow owner;
  if (owner.get() == nullptr || !OpenClipboardWithin(owner.get(), 2000)) {
    return Fail("cannot open the clipboard");
  }
  ClipboardOpen open;
  if (EmptyClipboard() == FALSE) {
    return Fail("EmptyClipboard failed");
  }
  const std::size_t sizeBytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeBytes);
  if (memory == nullptr) {
    return Fail("GlobalAlloc failed");
  }
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return Fail("GlobalLock failed");
  }
  std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(target));
  GlobalUnlock(memory);
  // On success the clipboard owns the memory; on failure it is still ours to free.
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
    GlobalFree(memory);
    return Fail("SetClipboardData failed");
  }
  Line("set");
  return kFound;
}

// Plays another program that keeps the clipboard open. "holding" is printed once it is open;
// the times (GetTickCount64, the same clock as dblclick-row's clicked-at=) say when exactly.
int ClipboardHold(const Args& args) {
  if (!OpenClipboardWithin(nullptr, 2000)) {
    return Fail("cannot open the clipboard");
  }
  {
    ClipboardOpen open;
    Line("holding");
    Line("held-from=" + std::to_string(GetTickCount64()));
    Sleep(TimeoutArg(args, 0));
  }
  Line("released-at=" + std::to_string(GetTickCount64()));
  return kFound;
}

// --- the registry: hostile fixtures and what the program should make of them ---------------

// The setup key as the program opens it, with the trailing backslash it joins names to.
constexpr char kNdpPath[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";

// Owns one open key; closed on every path.
class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (key_ != nullptr) {
      RegCloseKey(key_);
    }
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool SetString(HKEY key, const char* name, const std::string& bytes, DWORD sizeBytes) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                        sizeBytes) == ERROR_SUCCESS;
}

// A REG_SZ written the usual way, with its terminating NUL counted.
bool SetText(HKEY key, const char* name, const std::string& text) {
  return SetString(key, name, text, static_cast<DWORD>(text.size() + 1));
}

bool SetDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value)) == ERROR_SUCCESS;
}

// One version key under NDP with an optional Version text and SP number.
bool AddVersionKey(HKEY ndp, const std::string& name, const std::string* version,
                   const DWORD* servicePack) {
  RegKey key;
  if (RegCreateKeyExA(ndp, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.out(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  return (version == nullptr || SetText(key.get(), "Version", *version)) &&
         (servicePack == nullptr || SetDword(key.get(), "SP", *servicePack));
}

bool FillBigValue(HKEY ndp) {
  // 1 MiB of text after "1.": digits, so that a cut anywhere shows.
  std::string version = "1.";
  while (version.size() < (1u << 20)) {
    version += static_cast<char>('0' + version.size() % 10);
  }
  const std::string small = "2.0.1";
  const DWORD three = 3;
  return AddVersionKey(ndp, "v1.big", &version, &three) &&
         AddVersionKey(ndp, "v2.small", &small, nullptr);
}

// 43 characters of path before the name: 217 is the longest name whose key opens by its full
// path; 255 is the registry's limit for one name.
bool FillLongNames(HKEY ndp) {
  const std::string version = "9.255";
  const DWORD one = 1;
  return AddVersionKey(ndp, "v" + std::string(216, 'a'), nullptr, &one) &&
         AddVersionKey(ndp, "v" + std::string(217, 'b'), &version, &one) &&
         AddVersionKey(ndp, "v" + std::string(254, 'c'), &version, nullptr) &&
         AddVersionKey(ndp, std::string(255, 'd'), &version, nullptr) &&
         AddVersionKey(ndp, "v1.short", &version, nullptr);
}

bool FillHighBytes(HKEY ndp) {
  // Every byte from 0x80 up in one name and one value, the code page's undefined ones included;
  // a valid UTF-8 name and value; and a key whose caption is its own high-byte name.
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    all += static_cast<char>(byte);
  }
  const std::string allVersion = "4." + all;
  const std::string utf8Version = "5.\xC3\xBC\xE6\xB5\x8B";  // "5.ü测"
  const DWORD two = 2;
  return AddVersionKey(ndp, "v" + all, &allVersion, &two) &&
         AddVersionKey(ndp, "v\xC3\xBC-utf8", &utf8Version, nullptr) &&
         AddVersionKey(ndp, "v\x80\x81\x8D\x8F\x90\x9D\xA0\xE9\xFF", nullptr, &two);
}

bool FillEmbeddedNul(HKEY ndp) {
  RegKey a;
  RegKey b;
  RegKey c;
  const std::string hidden("1.0\0hidden", 10);
  const std::string twoNuls("2.0\0\0", 5);
  const std::string deprecated("deprecated\0x", 12);
  const DWORD four = 4;
  return RegCreateKeyExA(ndp, "v1.nul", 0, nullptr, 0, KEY_WRITE, nullptr, a.out(), nullptr) ==
             ERROR_SUCCESS &&
         SetText(a.get(), "Version", hidden) && SetDword(a.get(), "SP", four) &&
         RegCreateKeyExA(ndp, "v2.nuls", 0, nullptr, 0, KEY_WRITE, nullptr, b.out(), nullptr) ==
             ERROR_SUCCESS &&
         SetString(b.get(), "Version", twoNuls, 5) &&
         RegCreateKeyExA(ndp, "v3.deprecated-nul", 0, nullptr, 0, KEY_WRITE, nullptr, c.out(),
                         nullptr) == ERROR_SUCCESS &&
         SetText(c.get(), "", deprecated);
}

bool FillMany(HKEY ndp) {
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "v%05d", i);
    const std::string version = "4." + std::to_string(i) + ".0";
    const DWORD servicePack = static_cast<DWORD>(i % 5);
    if (!AddVersionKey(ndp, name, &version, &servicePack)) {
      return false;
    }
  }
  return true;
}

// Replaces the NDP key by one of the fixtures .reg files cannot write.
int RegFill(const Args& args) {
  struct Kind {
    const wchar_t* name;
    bool (*fill)(HKEY);
  };
  const Kind kinds[] = {{L"big-value", FillBigValue},
                        {L"long-names", FillLongNames},
                        {L"high-bytes", FillHighBytes},
                        {L"embedded-nul", FillEmbeddedNul},
                        {L"many", FillMany}};
  const std::string path(kNdpPath, sizeof(kNdpPath) - 2);  // without the trailing backslash
  for (const Kind& kind : kinds) {
    if (args[0] != kind.name) {
      continue;
    }
    const LONG deleted = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
      return Fail("cannot delete the NDP key: " + std::to_string(deleted));
    }
    RegKey ndp;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        ndp.out(), nullptr) != ERROR_SUCCESS ||
        !kind.fill(ndp.get())) {
      return Fail("cannot write the fixture " + Utf8(kind.name));
    }
    Line("filled");
    return kFound;
  }
  return Fail("no fixture " + Utf8(args[0]));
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

struct ExpectedRow {
  std::string caption;
  std::string servicePack;
};

// The rows the scan gives, worked out again here from the registry's own ANSI answers.
std::vector<ExpectedRow> ExpectedRows() {
  std::vector<ExpectedRow> rows;
  RegKey ndp;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNdpPath, 0, KEY_READ, ndp.out()) != ERROR_SUCCESS) {
    return rows;
  }
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD lengthChars = sizeof(name);
    if (RegEnumKeyExA(ndp.get(), index, name, &lengthChars, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    const std::string keyName(name, lengthChars);
    RegKey key;
    if (keyName.empty() || keyName.front() != 'v' ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kNdpPath + keyName).c_str(), 0, KEY_READ, key.out()) !=
            ERROR_SUCCESS) {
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
    RegKey client;
    if (RegOpenKeyExA(key.get(), "Client", 0, KEY_READ, client.out()) == ERROR_SUCCESS &&
        ReadAnsi(client.get(), "Version", &text)) {
      row.caption = "v" + text;
    }
    rows.push_back(row);
  }
  return rows;
}

// What a window shows of bytes the program takes for UTF-8: converted as it converts them, up
// to the first NUL (where every window text ends).
std::wstring Shown(const std::string& bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int lengthChars =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(lengthChars, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                      lengthChars);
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

// Writes what the program should give for the registry as it is now: the export's bytes, the
// rows as `rows` prints them (each cell cut to the CHARS a list view hands out), and per row the
// text a double-click copies, as `clipboard` prints it.
int Expected(const Args& args) {
  const std::vector<ExpectedRow> rows = ExpectedRows();
  const std::size_t cellChars = std::wcstoul(args[3].c_str(), nullptr, 10);
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerChars = sizeof(computer);
  if (GetComputerNameA(computer, &computerChars) == FALSE) {
    return Fail("GetComputerNameA failed");
  }
  std::string report = "Installed .Net Frameworks on \"" + std::string(computer, computerChars) +
                       "\" computer:\r\n\r\n";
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

// --- responsiveness and resources -----------------------------------------------------------

ULONGLONG MicrosSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<ULONGLONG>((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
}

// WM_NULL with a one-second bound, then the list paged down as a click on the scroll bar's
// track does, shown at its last row and at its first again; prints how long each took and
// where the list's top row went.
int Responsive(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  LARGE_INTEGER start{};
  QueryPerformanceCounter(&start);
  DWORD_PTR ignored = 0;
  if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored) == 0) {
    return Fail("WM_NULL got no answer within 1 s");
  }
  Line("wm-null-us=" + std::to_string(MicrosSince(start)));
  const auto send = [&](UINT message, WPARAM wParam, DWORD_PTR* result) {
    DWORD_PTR unused = 0;
    return SendMessageTimeoutW(list, message, wParam, 0, SMTO_ABORTIFHUNG, 1000,
                               result != nullptr ? result : &unused) != 0;
  };
  DWORD_PTR count = 0;
  DWORD_PTR perPage = 0;
  DWORD_PTR tops[4] = {};
  QueryPerformanceCounter(&start);
  const bool answered =
      send(LVM_GETITEMCOUNT, 0, &count) && send(LVM_GETCOUNTPERPAGE, 0, &perPage) &&
      send(LVM_GETTOPINDEX, 0, &tops[0]) && send(WM_VSCROLL, SB_PAGEDOWN, nullptr) &&
      send(LVM_GETTOPINDEX, 0, &tops[1]) &&
      send(LVM_ENSUREVISIBLE, count > 0 ? count - 1 : 0, nullptr) &&
      send(LVM_GETTOPINDEX, 0, &tops[2]) && send(LVM_ENSUREVISIBLE, 0, nullptr) &&
      send(LVM_GETTOPINDEX, 0, &tops[3]);
  if (!answered) {
    return Fail("the list did not answer a scroll within 1 s");
  }
  Line("scroll-us=" + std::to_string(MicrosSince(start)));
  // A page down moves the top by a page as far as the end allows; at the end the last row is on
  // the page's last line.
  const DWORD_PTR endTop = count > perPage ? count - perPage : 0;
  Line("rows=" + std::to_string(count) + " per-page=" + std::to_string(perPage));
  Line("top=" + std::to_string(tops[0]) + "," + std::to_string(tops[1]) + "," +
       std::to_string(tops[2]) + "," + std::to_string(tops[3]));
  Line("scrolled=" + YesNo(tops[0] == 0 && tops[1] == std::min(perPage, endTop) &&
                           tops[2] == endTop && tops[3] == 0));
  return kFound;
}

// Scrolls the list until the row is in view, as a person would before double-clicking it.
int ShowRow(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  DWORD_PTR ok = 0;
  if (SendMessageTimeoutW(list, LVM_ENSUREVISIBLE, std::wcstoul(args[1].c_str(), nullptr, 10),
                          FALSE, SMTO_ABORTIFHUNG, 1000, &ok) == 0 ||
      ok == 0) {
    return Fail("the list cannot show row " + Utf8(args[1]));
  }
  Line("top=" + std::to_string(SendMessageW(list, LVM_GETTOPINDEX, 0, 0)));
  return kFound;
}

// Handles the process holds by the system's own list, for when GetProcessHandleCount has no
// answer; -1 when that list is not there either.
long long HandlesFromSystemList(DWORD processId) {
  using QueryFn = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto query = ntdll == nullptr ? nullptr
                                : reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
                                      GetProcAddress(ntdll, "NtQuerySystemInformation")));
  if (query == nullptr) {
    return -1;
  }
  // SYSTEM_HANDLE_INFORMATION (class 16): a count, then one 24-byte entry per handle (64-bit)
  // that starts with the owner's process id.
  struct Entry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    void* object;
    ULONG access;
  };
  std::vector<BYTE> buffer(1 << 20);
  for (int attempt = 0; attempt < 6; ++attempt) {
    ULONG needed = 0;
    const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == static_cast<LONG>(0xC0000004)) {  // STATUS_INFO_LENGTH_MISMATCH
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) {
      return -1;
    }
    ULONG total = 0;
    std::memcpy(&total, buffer.data(), sizeof(total));
    const std::size_t first = sizeof(void*);  // the count is padded to the entries' alignment
    long long mine = 0;
    for (ULONG i = 0; i < total && first + (i + 1) * sizeof(Entry) <= buffer.size(); ++i) {
      Entry entry{};
      std::memcpy(&entry, buffer.data() + first + i * sizeof(Entry), sizeof(entry));
      mine += entry.ownerPid == processId ? 1 : 0;
    }
    return mine;
  }
  return -1;
}

// What Wine's own save dialog keeps per completed run, measured in this process with the same
// flags as the program's and no other code around it: the long run allows exactly that much.
UINT_PTR CALLBACK ConfirmAtOnce(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<OFNOTIFYW*>(lParam)->hdr.code == CDN_INITDONE) {
    HWND parent = GetParent(dialog);
    const auto* path =
        reinterpret_cast<const wchar_t*>(reinterpret_cast<OFNOTIFYW*>(lParam)->lpOFN->lCustData);
    SendMessageW(parent, CDM_SETCONTROLTEXT, 0x47C, reinterpret_cast<LPARAM>(path));
    PostMessageW(parent, WM_COMMAND, IDOK, 0);
  }
  return 0;
}

int DialogHandles(const Args& args) {
  const long rounds = std::wcstol(args[0].c_str(), nullptr, 10);
  auto runOnce = [&] {
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    request.nFilterIndex = 1;
    request.lpstrDefExt = L"txt";
    request.Flags =
        OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
    request.lpfnHook = ConfirmAtOnce;
    request.lCustData = reinterpret_cast<LPARAM>(args[1].c_str());
    return GetSaveFileNameW(&request) != 0;
  };
  if (rounds <= 0 || !runOnce()) {  // the first run loads what stays loaded
    return Fail("the save dialog did not confirm");
  }
  const long long before = HandlesFromSystemList(GetCurrentProcessId());
  for (long i = 0; i < rounds; ++i) {
    if (!runOnce()) {
      return Fail("the save dialog did not confirm");
    }
  }
  const long long after = HandlesFromSystemList(GetCurrentProcessId());
  if (before < 0 || after < 0) {
    return Fail("handles cannot be counted here");
  }
  Line("per-dialog=" + std::to_string((after - before + rounds / 2) / rounds));
  return kFound;
}

struct WindowCount {
  DWORD processId;
  int windows = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM context) {
  ++reinterpret_cast<WindowCount*>(context)->windows;
  return TRUE;
}

BOOL CALLBACK CountWindowsOf(HWND window, LPARAM context) {
  auto* count = reinterpret_cast<WindowCount*>(context);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == count->processId) {
    ++count->windows;
    EnumChildWindows(window, CountChild, context);
  }
  return TRUE;
}

// The program's GDI and USER object counts, its handles and its memory, as the system reports
// them; and the windows it owns, counted here, since Wine may report no USER objects at all.
int Resources(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (process == nullptr) {
    return Fail("cannot open process " + std::to_string(processId));
  }
  DWORD handles = 0;
  const BOOL handlesOk = GetProcessHandleCount(process, &handles);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  const BOOL memoryOk = GetProcessMemoryInfo(process, &memory, sizeof(memory));
  Line("pid=" + std::to_string(processId));
  Line("gdi=" + std::to_string(GetGuiResources(process, GR_GDIOBJECTS)));
  Line("user=" + std::to_string(GetGuiResources(process, GR_USEROBJECTS)));
  Line("handles=" + (handlesOk ? std::to_string(handles) : std::string("unknown")));
  Line("handles-listed=" + std::to_string(HandlesFromSystemList(processId)));
  WindowCount windows{processId};
  EnumWindows(CountWindowsOf, reinterpret_cast<LPARAM>(&windows));
  Line("windows=" + std::to_string(windows.windows));
  Line("working-set=" + (memoryOk ? std::to_string(memory.WorkingSetSize) : "unknown"));
  Line("pagefile=" + (memoryOk ? std::to_string(memory.PagefileUsage) : "unknown"));
  CloseHandle(process);
  return kFound;
}

// --- many exports and copies in one run -------------------------------------------------------

// The Export label, in client pixels of the main window.
constexpr POINT kExportLabel{287, 8};

// Waits until the program has handled everything sent to it so far: a sent message is answered
// only once the handler that was running (an export writing its file) has returned.
bool Settled(HWND window) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored) != 0;
}

struct Timings {
  ULONGLONG totalMs = 0;
  ULONGLONG minMs = ~0ULL;
  ULONGLONG maxMs = 0;
  int runs = 0;

  void Add(ULONGLONG ms) {
    totalMs += ms;
    minMs = std::min(minMs, ms);
    maxMs = std::max(maxMs, ms);
    ++runs;
  }
  std::string Text() const {
    return "ms total=" + std::to_string(totalMs) + " min=" + std::to_string(runs ? minMs : 0) +
           " max=" + std::to_string(maxMs) + " mean=" + std::to_string(runs ? totalMs / runs : 0);
  }
};

// One export as a person does it: a click on Export, the name typed into the real save dialog,
// Enter. Returns an empty text when done, else what went wrong.
std::string ExportOnce(HWND window, const std::wstring& path) {
  POINT label = kExportLabel;
  ClientToScreen(window, &label);
  if (!BringToFront(window)) {
    return "cannot bring the window to the front";
  }
  if (!ClickAt(window, label, 1)) {
    return "cannot click Export";
  }
  HWND dialog = SaveDialogOrFail(window, 5000);
  if (dialog == nullptr) {
    return "no save dialog";
  }
  // The dialog fills its controls as it shows, and may clear what was typed meanwhile: type
  // again, a few times, until the field holds the name.
  Sleep(100);
  HWND field = FileNameField(dialog);
  bool arrived = false;
  for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
    if (!BringToFront(dialog) || !ClickAt(dialog, CentreOf(field), 1)) {
      continue;  // a pointer move that went astray under load: try again
    }
    TapKey(VK_END);
    Key(VK_SHIFT, false);
    TapKey(VK_HOME);
    Key(VK_SHIFT, true);
    TapKey(VK_DELETE);
    TypeText(path);
    const ULONGLONG deadline = GetTickCount64() + 1500;
    while (!(arrived = TextOf(field) == path) && GetTickCount64() < deadline) {
      Sleep(kPollMs);
    }
  }
  if (!arrived) {
    return "the name did not arrive in the field: \"" + Escaped(TextOf(field)) + "\"";
  }
  TapKey(VK_RETURN);
  if (!WaitGone(dialog, 10000)) {
    HWND box = OwnedDialog(dialog);
    return box == nullptr ? "the save dialog is still open"
                          : "the save dialog refused the name: " + Escaped(TitleOf(box));
  }
  if (!Settled(window)) {
    return "the program did not answer after the export";
  }
  if (HWND box = FindTopLevel(L"Verdalyn", true); box != nullptr && IsWindowVisible(box)) {
    return "the program showed a box: " + Escaped(TextOf(GetDlgItem(box, 0xFFFF)));
  }
  return {};
}

// COUNT exports, to PATH and ALTERNATE by turns.
int Exports(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  if (window == nullptr) {
    return kNotFound;
  }
  const int count = static_cast<int>(std::wcstol(args[1].c_str(), nullptr, 10));
  Timings timings;
  for (int i = 0; i < count; ++i) {
    const ULONGLONG start = GetTickCount64();
    const std::string problem = ExportOnce(window, args[2 + i % 2]);
    if (!problem.empty()) {
      Line("exported=" + std::to_string(i));
      return Fail("export " + std::to_string(i + 1) + ": " + problem);
    }
    timings.Add(GetTickCount64() - start);
  }
  Line("exported=" + std::to_string(count));
  Line("export " + timings.Text());
  return kFound;
}

// COUNT double-clicks on the rows in turn, each of which must change the clipboard.
int Copies(const Args& args) {
  HWND window = MainWindowOrFail(args[0]);
  HWND list = window == nullptr ? nullptr : ListOrFail(window);
  if (list == nullptr) {
    return kNotFound;
  }
  const int count = static_cast<int>(std::wcstol(args[1].c_str(), nullptr, 10));
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  if (rows < 2) {
    return Fail("the list needs two rows for copies in turn");
  }
  if (!BringToFront(window)) {
    return Fail("cannot bring the window to the front");
  }
  Timings timings;
  for (int i = 0; i < count; ++i) {
    const ULONGLONG start = GetTickCount64();
    RECT rect{};
    if (!RowRect(list, i % rows, &rect)) {
      return Fail("cannot measure row " + std::to_string(i % rows));
    }
    POINT point{rect.left + 8, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    const DWORD sequence = GetClipboardSequenceNumber();
    if (!ClickAt(list, point, 2)) {
      return kNotFound;
    }
    const ULONGLONG deadline = GetTickCount64() + 1000;
    while (GetClipboardSequenceNumber() == sequence) {
      if (GetTickCount64() >= deadline) {
        Line("copied=" + std::to_string(i));
        return Fail("copy " + std::to_string(i + 1) + ": the clipboard did not change");
      }
      Sleep(kPollMs);
    }
    timings.Add(GetTickCount64() - start);
  }
  Line("copied=" + std::to_string(count));
  Line("copy " + timings.Text());
  return kFound;
}

struct Command {
  const wchar_t* name;
  std::size_t minArgs;
  const char* args;
  const char* what;
  int (*run)(const Args&);
};

const Command kCommands[] = {
    {L"wait-window", 1, "TITLE [MS]", "wait until it is visible; prints pid=", WaitWindow},
    {L"wait-gone", 1, "TITLE [MS]", "wait until no such window exists", WaitGoneCommand},
    {L"visible", 1, "TITLE", "prints absent, hidden or visible", Visible},
    {L"watch", 1, "TITLE [MS]", "prints when it first becomes visible", Watch},
    {L"top-levels", 0, "", "every visible top-level window: pid, class, title", TopLevelsCommand},
    {L"window-info", 1, "TITLE", "sizes, placement, style bits", WindowInfo},
    {L"list-info", 1, "TITLE", "the list view's place, style and counts", ListInfo},
    {L"rows", 1, "TITLE", "the list view's rows: column 0 TAB column 1", Rows},
    {L"columns", 1, "TITLE", "the list view's column titles", Columns},
    {L"enabled", 1, "TITLE", "prints enabled or disabled (the list view)", Enabled},
    {L"children", 1, "TITLE", "every child window, indented by depth", Children},
    {L"child-visible", 3, "TITLE X Y", "the innermost visible child at a client point",
     ChildVisible},
    {L"min-size", 1, "TITLE", "asks for 100 x 100 three ways, prints what it got", MinSize},
    {L"dialog", 1, "CAPTION [MS]", "wait for a #32770; its text, icon, buttons", Dialog},
    {L"press", 2, "CAPTION ID [MS]", "press a dialog button by its id", Press},
    {L"close", 1, "TITLE [MS]", "WM_CLOSE, then wait until it is gone", Close},
    {L"alt-f4", 1, "TITLE [MS]", "Alt+F4 through the input queue, then wait", AltF4},
    {L"kill", 1, "TITLE", "terminate the process owning the window or dialog", Kill},
    {L"show-box", 3, "CAPTION TEXT TYPE", "MessageBoxW; the exit code is its answer", ShowBox},
    {L"idle", 0, "[MS]", "do nothing for a while", Idle},
    {L"computer-name", 0, "", "GetComputerNameA's answer, as its ANSI bytes", ComputerName},
    {L"click", 3, "TITLE X Y", "a real left click at a client point of the window", Click},
    {L"selected", 1, "TITLE", "the list view's selected row: selected=N or none", Selected},
    {L"dblclick-row", 2, "TITLE INDEX", "a real double-click on a row (-1: under the rows)",
     DblClickRow},
    {L"save-dialog", 1, "TITLE [MS]", "wait for its file dialog; caption, filters, buttons",
     SaveDialog},
    {L"save-as", 2, "TITLE PATH [MS]", "type PATH into the file dialog, click Save", SaveAs},
    {L"save-cancel", 1, "TITLE [MS]", "close the file dialog's box if any, click Cancel",
     SaveCancel},
    {L"clipboard", 0, "", "the clipboard's CF_UNICODETEXT, escaped", Clipboard},
    {L"clipboard-set", 1, "TEXT", "put TEXT (escaped) on the clipboard", ClipboardSet},
    {L"clipboard-hold", 1, "MS", "keep the clipboard open for a while", ClipboardHold},
    {L"reg-fill", 1, "KIND", "replace NDP: big-value long-names high-bytes embedded-nul many",
     RegFill},
    {L"expected", 4, "REPORT ROWS COPIES CHARS", "what the program should give for NDP now",
     Expected},
    {L"responsive", 1, "TITLE", "WM_NULL within 1 s, the list scrolled to its end and back",
     Responsive},
    {L"show-row", 2, "TITLE INDEX", "scroll the list until the row is in view", ShowRow},
    {L"resources", 1, "TITLE", "GDI/USER objects, handles, working set of its process", Resources},
    {L"exports", 4, "TITLE N PATH ALTERNATE", "N exports through the real save dialog", Exports},
    {L"copies", 2, "TITLE N", "N double-clicks on the rows in turn, each copying", Copies},
    {L"dialog-handles", 2, "N PATH", "handles Wine's save dialog keeps per confirmed run",
     DialogHandles},
};

int Usage() {
  std::fputs("usage: e2e_driver COMMAND ARGS...\n", stderr);
  for (const Command& command : kCommands) {
    std::fprintf(stderr, "  %-14s %-18s %s\n", Utf8(command.name).c_str(), command.args,
                 command.what);
  }
  return kUsage;
}

}  // namespace

int main() {
  // Plain LF on stdout: the shell compares lines.
  _setmode(_fileno(stdout), _O_BINARY);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) {
    return Usage();
  }
  const std::wstring name = argc > 1 ? argv[1] : L"";
  const Args args(argv + std::min(argc, 2), argv + argc);
  LocalFree(argv);
  for (const Command& command : kCommands) {
    if (name == command.name) {
      return args.size() < command.minArgs ? Usage() : command.run(args);
    }
  }
  return Usage();
}

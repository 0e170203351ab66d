// e2e_driver: looks at and pokes another program's windows from outside, for the end-to-end tests
// that run the real verdalyn.exe under Wine. One subcommand per run (see Usage below).
// Conventions: output is plain UTF-8 text on stdout, one `key=value` or one row per line, with
// CR, LF, TAB and backslash in window texts written as \r, \n, \t and \\ so that a shell script
// compares them on one line. Exit code 0 means done or found, 1 means the thing waited for or
// asked about is not there (or a Win32 call failed; the reason goes to stderr), 2 is bad usage.
// Coordinates are client pixels of the top-level window, times are milliseconds, and every wait
// is bounded. A main window is any top-level window with that exact title that is not a dialog;
// a dialog is a top-level window of class #32770 with that exact caption.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

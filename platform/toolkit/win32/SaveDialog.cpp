// The save dialog of the Win32 backend: the system's GetSaveFileNameW, loaded on first use,
// opened with the dialog component's settings. On confirm only FileName goes back to the
// component; the name comes back without loss even where it is no UTF-8 (see PathFromDialog).
#include "platform/toolkit/win32/Win32WindowSystem.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/runtime/Text.h"
#include "platform/winapi/DelayLoad.h"
#include "platform/winapi/Utf16.h"

namespace {

// "Label|pattern|Label|pattern" as GetSaveFileNameW wants it: NUL-separated, double-NUL ended.
std::wstring FilterList(const std::string& filter) {
  if (filter.empty())
    return std::wstring();
  std::wstring list = winapi::Widen(filter);
  std::replace(list.begin(), list.end(), L'|', L'\0');
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

// The chosen path as our UTF-8 text. Windows lets a name hold an unpaired surrogate, which
// UTF-8 cannot: such a path comes through without loss all the same, the surrogate in the
// three bytes of its own code (generalised UTF-8), which are no UTF-8. The file routines
// refuse that as an invalid name instead of writing a file of another name.
std::string PathFromDialog(std::wstring_view wide) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  const std::u16string_view units(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
  return *text::Utf16ToUtf8(units, text::LoneSurrogate::Keep);
}

// The inverse, for the name the dialog opens with: a name the dialog gave back, a surrogate
// and all, is shown again exactly as it was chosen. Any other text widens as texts do.
std::wstring PathForDialog(const std::string& path) {
  const std::optional<std::u16string> units = text::GeneralizedUtf8ToUtf16(path);
  if (!units)
    return winapi::Widen(path);
  return std::wstring(reinterpret_cast<const wchar_t*>(units->data()), units->size());
}

// The shell view's commands for its details view: Wine's (and Windows XP's) and that of the
// Explorer-style dialog of later Windows. Neither is a published constant of the SDK; a view
// that does not know one ignores it, so both are sent, the later one last.
constexpr WPARAM kDetailsViewCommands[] = {0x702C, 0x704B};

// Opens the dialog in the details view. The folder view is the dialog's SHELLDLL_DefView
// child, made anew for each folder shown; it takes the view as a command, as its own menu
// gives it. A dialog without a hook has no moment to send it in.
UINT_PTR CALLBACK DetailsViewHook(HWND hook, UINT message, WPARAM /*wParam*/,
                                  LPARAM lParam) noexcept {
  if (message != WM_NOTIFY)
    return 0;
  const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
  if (code != CDN_INITDONE && code != CDN_FOLDERCHANGE)
    return 0;
  Guarded([&] {
    // The hook's window is a child of the dialog proper, which holds the folder view.
    const HWND view = FindWindowExW(GetParent(hook), nullptr, L"SHELLDLL_DefView", nullptr);
    if (view == nullptr)
      return;
    for (const WPARAM command : kDetailsViewCommands)
      SendMessageW(view, WM_COMMAND, command, 0);
  });
  return 0;
}

}  // namespace

bool Win32WindowSystem::RunSaveDialog(TSaveDialog& dialog) {
  EnsureCom();  // the dialog's folder view is made of shell objects
  // Long paths need far more than MAX_PATH; 32767 characters is the longest Windows has.
  constexpr std::size_t kFileBufferChars = 32768;
  std::vector<wchar_t> file(kFileBufferChars, L'\0');
  const std::wstring initialName = PathForDialog(dialog.FileName());
  std::copy_n(initialName.begin(), std::min(initialName.size(), kFileBufferChars - 1),
              file.begin());
  const std::wstring filter = FilterList(dialog.Filter());
  std::string defaultExt = dialog.DefaultExt();
  defaultExt.erase(0, defaultExt.find_first_not_of('.'));  // the dialog wants it without a dot
  const std::wstring defaultExtWide = winapi::Widen(defaultExt);
  const std::wstring title = winapi::Widen(dialog.Title());
  const std::wstring initialDir = winapi::Widen(dialog.InitialDir());

  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = WindowOf(Application->MainForm());
  request.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  request.nFilterIndex = static_cast<DWORD>(std::max(dialog.FilterIndex(), 0));
  request.lpstrFile = file.data();
  request.nMaxFile = static_cast<DWORD>(file.size());
  request.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  request.lpstrTitle = title.empty() ? nullptr : title.c_str();
  request.lpstrDefExt = defaultExtWide.empty() ? nullptr : defaultExtWide.c_str();
  // No overwrite prompt: choosing an existing file is accepted as it is. Nor does the dialog
  // check the folder: a path into a missing one comes back, and the export reports it. The
  // "Open as read-only" box shows as Windows shows it by default.
  request.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
  request.lpfnHook = &DetailsViewHook;
  static const auto getSaveFileNameW =
      winapi::LoadOnFirstUse<decltype(&::GetSaveFileNameW)>(L"comdlg32.dll", "GetSaveFileNameW");
  static const auto commDlgExtendedError =
      winapi::LoadOnFirstUse<decltype(&::CommDlgExtendedError)>(L"comdlg32.dll",
                                                                "CommDlgExtendedError");
  if (getSaveFileNameW == nullptr || commDlgExtendedError == nullptr) {
    dialog.SetFileName(std::string());
    return false;
  }
  BOOL confirmed = getSaveFileNameW(&request);
  if (!confirmed && commDlgExtendedError() == FNERR_INVALIDFILENAME && file[0] != L'\0') {
    // A preset name Windows will not take keeps the dialog from opening at all; open it empty.
    std::fill(file.begin(), file.end(), L'\0');
    confirmed = getSaveFileNameW(&request);
  }
  if (!confirmed) {
    dialog.SetFileName(std::string());
    return false;
  }
  // Only the name is kept: the next run opens with FilterIndex's filter again, whichever
  // one the person picked this time.
  dialog.SetFileName(PathFromDialog(file.data()));
  return true;
}

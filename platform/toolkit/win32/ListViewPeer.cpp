// The list view's peer: the system's list view in report style and owner-data mode, so the
// rows live once, in the model, and the list asks for each text it paints. The list is
// read-only here: the program has no use for editing a row in place. The selection goes both
// ways; a click and a double-click come as notifications to the parent and go to the model.
#include "platform/toolkit/win32/Peers.h"

#include <commctrl.h>

#include <string_view>

#include "platform/toolkit/win32/Drawing.h"
#include "platform/toolkit/win32/Win32WindowSystem.h"
#include "platform/winapi/Utf16.h"

namespace peers {

namespace {

int ColumnFormat(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taLeftJustify:
      return LVCFMT_LEFT;
    case TAlignment::taCenter:
      return LVCFMT_CENTER;
    case TAlignment::taRightJustify:
      return LVCFMT_RIGHT;
  }
  return LVCFMT_LEFT;
}

DWORD ViewStyle(TViewStyle view) {
  switch (view) {
    case TViewStyle::vsIcon:
      return LVS_ICON;
    case TViewStyle::vsSmallIcon:
      return LVS_SMALLICON;
    case TViewStyle::vsList:
      return LVS_LIST;
    case TViewStyle::vsReport:
      return LVS_REPORT;
  }
  return LVS_ICON;
}

// Whether ScrollBars leaves the list a horizontal bar.
bool HorizontalBarAllowed(TScrollStyle scrollBars) {
  switch (scrollBars) {
    case TScrollStyle::ssNone:
    case TScrollStyle::ssVertical:
    case TScrollStyle::ssAutoVertical:
      return false;
    default:
      return true;
  }
}

// A row that cannot be read shows empty. The list asks for texts from inside its own painting
// and type-ahead, where a failure could only end in an exception box per paint: the row stays
// blank instead (and matches no typed text), and the rest of the list goes on.
template <typename Read>
std::wstring RowTextOrEmpty(Read read) noexcept {
  try {
    return read();
  } catch (...) {
    return std::wstring();
  }
}

}  // namespace

void ListViewPeer::Create(HWND parent) {
  const TListView& listView = ListView();
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | LVS_OWNERDATA | LVS_SHOWSELALWAYS |
                ViewStyle(listView.ViewStyle());
  if (!listView.MultiSelect())
    style |= LVS_SINGLESEL;
  if (!listView.ShowColumnHeaders())
    style |= LVS_NOCOLUMNHEADER;
  if (listView.ScrollBars() == TScrollStyle::ssNone)
    style |= LVS_NOSCROLL;
  CreateSystemWindow(WC_LISTVIEWW, WS_EX_CLIENTEDGE, style, parent);
  const HWND window = Window();

  const DWORD tipStyles = LVS_EX_INFOTIP | LVS_EX_LABELTIP;
  DWORD extended = LVS_EX_DOUBLEBUFFER;
  if (listView.RowSelect())
    extended |= LVS_EX_FULLROWSELECT;
  if (listView.ToolTips())
    extended |= tipStyles;
  SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE,
               LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | tipStyles, extended);
  SendMessageW(window, WM_SETFONT,
               reinterpret_cast<WPARAM>(system_.Fonts().For(listView.EffectiveFont())), FALSE);
  Recolor();

  const std::vector<TListColumn>& columns = listView.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring caption = winapi::Widen(columns[i].caption);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = ColumnFormat(columns[i].alignment);
    column.cx = columns[i].width;
    column.pszText = caption.data();
    column.iSubItem = static_cast<int>(i);
    SendMessageW(window, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  SyncItemCount();
  SyncSelection();
  // Subclassed once set up: comctl32 looks its chain up in a window property at every message,
  // which costs Wine a round trip to its server, and none of the set-up's messages is ours to
  // answer but the frame's measure. So a horizontal bar that the set-up gave the list, where
  // ScrollBars allows none, is taken off now, as Handle does at every later measure.
  SubclassSystemWindow();
  if (!HorizontalBarAllowed(listView.ScrollBars()) &&
      (GetWindowLongPtrW(window, GWL_STYLE) & WS_HSCROLL) != 0) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void ListViewPeer::Changed(ControlChange change) {
  switch (change) {
    case ControlChange::Items:
      SyncItemCount();
      break;
    case ControlChange::Selection:
      SyncSelection();
      break;
    case ControlChange::Font:
      SendMessageW(Window(), WM_SETFONT,
                   reinterpret_cast<WPARAM>(system_.Fonts().For(Control().EffectiveFont())), TRUE);
      break;
    default:
      Peer::Changed(change);
      break;
  }
}

void ListViewPeer::Recolor() {
  // A disabled list turns grey. Not every comctl32 does that by itself (Wine's does not), and
  // none does once a colour has been set, so the colours are always set here.
  const TControl& control = Control();
  const bool enabled = EnabledWithParents(control);
  const COLORREF background =
      ColorRefOf(control.EffectiveColor(), enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  const COLORREF text = enabled ? ColorRefOf(control.EffectiveFont().Color(), COLOR_WINDOWTEXT)
                                : GetSysColor(COLOR_GRAYTEXT);
  const HWND window = Window();
  SendMessageW(window, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(background));
  SendMessageW(window, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(background));
  SendMessageW(window, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(text));
  Peer::Recolor();
}

void ListViewPeer::SyncItemCount() {
  const HWND window = Window();
  SendMessageW(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(ListView().Items().Count()),
               LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  // A row's text may have changed as well as the count.
  InvalidateRect(window, nullptr, FALSE);
}

void ListViewPeer::SyncSelection() {
  const HWND window = Window();
  const int shown = static_cast<int>(
      SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
  const int wanted = ListView().SelectedIndex();
  if (shown == wanted)
    return;  // also what ends the echo of our own LVN_ITEMCHANGED
  LVITEMW state{};
  if (wanted < 0) {
    state.stateMask = LVIS_SELECTED;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&state));
    return;
  }
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(wanted),
               reinterpret_cast<LPARAM>(&state));
  SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(wanted), FALSE);
}

bool ListViewPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const HWND window = Window();
  if (message == WM_NCCALCSIZE && !HorizontalBarAllowed(ListView().ScrollBars())) {
    // The list view shows a horizontal bar whenever its columns are wider than its client
    // area, e.g. once the vertical bar takes its place; ScrollBars says there is none. Taking
    // the style off before the frame is measured keeps the bar from being shown or drawn.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if ((style & WS_HSCROLL) != 0)
      SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_HSCROLL);
    return false;
  }
  if (message == WM_MOUSEMOVE && !tipsSilenced_) {
    // The list view keeps (and later destroys) a tooltip control of its own; without ToolTips
    // it is silenced before the pointer can first rest on an item. Only in large icon view
    // does the list show a tip unasked: without LVS_EX_LABELTIP that is the one view that
    // unfolds a label cut short, and without LVS_EX_INFOTIP there are no info tips. In any
    // other view the tooltip is left alone, and not even asked for: Wine's list makes it only
    // when it is first asked for (a top-level window, some 11 ms, and under a pointer resting
    // on the new window before its first idle moment).
    tipsSilenced_ = true;
    if (!ListView().ToolTips() && ListView().ViewStyle() == TViewStyle::vsIcon) {
      if (const auto tips = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETTOOLTIPS, 0, 0)))
        SendMessageW(tips, TTM_ACTIVATE, FALSE, 0);
    }
  }
  if (message == WM_SIZE) {
    // The header only repaints what a resize uncovers, leaving the old end of its last
    // column drawn in the middle of a grown list (seen under Wine); repaint it whole.
    result = Default(message, wParam, lParam);
    if (const auto header = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0)))
      InvalidateRect(header, nullptr, TRUE);
    return true;
  }
  return Peer::Handle(message, wParam, lParam, result);
}

bool ListViewPeer::Notified(NMHDR& header, LRESULT& result) {
  TListView& listView = ListView();
  result = 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      // Painting asks for this.
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(header).item;
      if ((item.mask & LVIF_TEXT) == 0)
        return true;
      std::wstring& text = displayText_[nextDisplayText_];
      nextDisplayText_ = (nextDisplayText_ + 1) % 3;
      text = RowTextOrEmpty([&] {
        std::wstring shown;
        if (item.iItem >= 0 && item.iItem < listView.Items().Count()) {
          const TListItem& row = *listView.Items().Item(item.iItem);
          if (item.iSubItem == 0) {
            shown = winapi::Widen(row.Caption());
          } else if (item.iSubItem > 0 && item.iSubItem <= row.SubItems().Count()) {
            shown = winapi::Widen(row.SubItems()[item.iSubItem - 1]);
          }
        }
        return shown;
      });
      item.pszText = text.data();
      return true;
    }
    case LVN_ODFINDITEMW:
      result = FindItem(reinterpret_cast<const NMLVFINDITEMW&>(header));
      return true;
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // An owner-data list reports a change of all rows with iItem -1: ask it what is selected.
      if ((change.uChanged & LVIF_STATE) != 0 &&
          ((change.uNewState ^ change.uOldState) & LVIS_SELECTED) != 0) {
        const int selected =
            static_cast<int>(SendMessageW(header.hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                          MAKELPARAM(LVNI_SELECTED, 0)));
        listView.SetSelectedIndex(selected);
      }
      return true;
    }
    case NM_CLICK:
      listView.Click();
      return true;
    case NM_DBLCLK:
      listView.DblClick();
      return true;
    default:
      return false;
  }
}

LRESULT ListViewPeer::FindItem(const NMLVFINDITEMW& find) const {
  // Type-ahead: the first row from iStart on whose caption begins with the typed text.
  if ((find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || find.lvfi.psz == nullptr)
    return -1;
  const TListView& listView = ListView();
  const std::wstring_view wanted(find.lvfi.psz);
  const bool partial = (find.lvfi.flags & LVFI_PARTIAL) != 0;
  const bool wrap = (find.lvfi.flags & LVFI_WRAP) != 0;
  const int count = listView.Items().Count();
  const int start = find.iStart >= 0 && find.iStart < count ? find.iStart : 0;
  for (int step = 0; step < count; ++step) {
    const int index = (start + step) % count;
    if (!wrap && index < start)
      break;
    const std::wstring caption =
        RowTextOrEmpty([&] { return winapi::Widen(listView.Items().Item(index)->Caption()); });
    if (caption.size() < wanted.size() || (!partial && caption.size() != wanted.size()))
      continue;
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, caption.data(),
                       static_cast<int>(wanted.size()), wanted.data(),
                       static_cast<int>(wanted.size())) == CSTR_EQUAL) {
      return index;
    }
  }
  return -1;
}

}  // namespace peers

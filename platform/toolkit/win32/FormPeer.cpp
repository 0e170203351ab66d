// The form's peer, the program's one main window: its frame from BorderIcons, its client area
// the form's size, its place at the first show from Position, its minimum and maximum from
// Constraints; closing it ends the program. It keeps the focus where the person left it, and
// owns the one tooltip that shows its controls' hints.
#include "platform/toolkit/win32/Peers.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/runtime/Exception.h"
#include "platform/toolkit/win32/Drawing.h"
#include "platform/toolkit/win32/Win32WindowSystem.h"
#include "platform/winapi/Utf16.h"

namespace peers {

namespace {

constexpr DWORD kFormExStyle = WS_EX_APPWINDOW;

DWORD FormStyle(const TForm& form) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
  const TBorderIcons icons = form.BorderIcons();
  // Without the system menu the title bar has no buttons at all.
  if (icons.Contains(TBorderIcon::biSystemMenu)) {
    style |= WS_SYSMENU;
    if (icons.Contains(TBorderIcon::biMinimize))
      style |= WS_MINIMIZEBOX;
    if (icons.Contains(TBorderIcon::biMaximize))
      style |= WS_MAXIMIZEBOX;
  }
  return style;
}

// The window size whose client area is clientWidth x clientHeight, for the window's style.
SIZE WindowSizeFor(int clientWidth, int clientHeight, HWND window) {
  RECT rect{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

TDisplayAreas Display() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return TDisplayAreas{{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                       {work.left, work.top, work.right, work.bottom}};
}

}  // namespace

void FormPeer::Create(HWND /*parent*/) {
  const TForm& form = Form();
  const DWORD style = FormStyle(form);
  RECT frame{0, 0, form.Width(), form.Height()};
  AdjustWindowRectEx(&frame, style, FALSE, kFormExStyle);
  const std::wstring caption = winapi::Widen(form.Caption());
  // Created hidden where its first show puts it (which comes right after), or at the designed
  // place: moving the window there at the show would cost Wine a trip to the X server.
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const std::optional<TScreenPoint> origin =
      FirstShowOrigin(form.Position(), width, height, Display());
  if (origin)
    placedSize_ = SIZE{width, height};
  system_.ReserveWindowBinding();
  CreateWindowExW(kFormExStyle, Win32WindowSystem::kFormClass, caption.c_str(), style,
                  origin ? origin->x : form.Left(), origin ? origin->y : form.Top(), width, height,
                  nullptr, nullptr, system_.Module(), this);
  if (Window() == nullptr)
    throw Exception("Error creating window");
  CreateChildren(form);
}

void FormPeer::Show() {
  const HWND window = Window();
  if (!Form().Visible())
    return;
  if (shownBefore_) {
    ShowWindow(window, SW_SHOW);
    return;
  }
  shownBefore_ = true;
  // Placed at its creation for the size it was given; a size Windows changed since (a minimum
  // track size, say) is placed again.
  RECT frame{};
  GetWindowRect(window, &frame);
  const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
  if (size.cx != placedSize_.cx || size.cy != placedSize_.cy) {
    if (const std::optional<TScreenPoint> origin =
            FirstShowOrigin(Form().Position(), size.cx, size.cy, Display())) {
      SetWindowPos(window, nullptr, origin->x, origin->y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // No UpdateWindow: the first paint comes from the message loop like any other, so the
  // window answers (its list its rows) from the moment it is shown, not once all is drawn.
  ShowWindow(window, SW_SHOWDEFAULT);
  if (!FocusFirstControlIn(Form()))
    SetFocus(window);
}

void FormPeer::Changed(ControlChange change) {
  const HWND window = Window();
  switch (change) {
    case ControlChange::Visible:
      // The first show, with placement and focus, is Show's; this is hide and show again.
      if (!Form().Visible()) {
        ShowWindow(window, SW_HIDE);
      } else if (shownBefore_) {
        ShowWindow(window, SW_SHOW);
      }
      break;
    case ControlChange::Caption:
      SetWindowTextW(window, winapi::Widen(Form().Caption()).c_str());
      break;
    case ControlChange::Bounds:
      Resize();
      break;
    case ControlChange::Font:
      Peer::Changed(change);
      RefreshChildFonts(Form());
      break;
    default:
      Peer::Changed(change);
      break;
  }
}

void FormPeer::Resize() {
  const HWND window = Window();
  const TForm& form = Form();
  RECT client{};
  GetClientRect(window, &client);
  if (client.right == form.Width() && client.bottom == form.Height())
    return;  // our WM_SIZE
  if (IsIconic(window) || IsZoomed(window))
    return;
  const SIZE size = WindowSizeFor(form.Width(), form.Height(), window);
  SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormPeer::AddHints(const TWinControl& container) {
  for (TControl* child : container.Controls()) {
    const HWND window = system_.WindowOf(child);
    if (window != nullptr && child->EffectiveShowHint() && !child->Hint().empty()) {
      if (!toolTip_) {
        toolTip_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Window(),
                                       nullptr, system_.Module(), nullptr));
      }
      if (toolTip_) {
        // The tooltip copies the text. The V2 size is understood by every comctl32 version.
        std::wstring text = winapi::Widen(child->Hint());
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = Window();
        tool.uId = reinterpret_cast<UINT_PTR>(window);
        tool.lpszText = text.data();
        SendMessageW(toolTip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      }
    }
    if (const TWinControl* inner = child->AsContainer())
      AddHints(*inner);
  }
}

void FormPeer::PointerOverHint(HWND child, WPARAM wParam, LPARAM lParam) {
  // The tooltip is made when a hint is first wanted, not with the window: one window fewer to
  // make and show at start-up.
  if (hintsAdded_)
    return;
  hintsAdded_ = true;
  AddHints(Form());
  if (!toolTip_)
    return;
  // From now on the tooltip watches its tools' windows itself (TTF_SUBCLASS); this move came
  // before that, so it is passed on, and the hint shows as if the tooltip had been there.
  MSG move{};
  move.hwnd = child;
  move.message = WM_MOUSEMOVE;
  move.wParam = wParam;
  move.lParam = lParam;
  move.time = static_cast<DWORD>(GetMessageTime());
  SendMessageW(toolTip_.get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
}

void FormPeer::ForgetChildWindow(HWND child) noexcept {
  if (!toolTip_)
    return;
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = Window();
  tool.uId = reinterpret_cast<UINT_PTR>(child);
  SendMessageW(toolTip_.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool FormPeer::FocusFirstControlIn(const TWinControl& container) {
  std::vector<TControl*> children = container.Controls();
  std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  for (TControl* child : children) {
    const HWND window = system_.WindowOf(child);
    if (window == nullptr || !IsWindowVisible(window) || !IsWindowEnabled(window))
      continue;
    if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0) {
      SetFocus(window);
      return true;
    }
    if (const TWinControl* inner = child->AsContainer()) {
      if (FocusFirstControlIn(*inner))
        return true;
    }
  }
  return false;
}

bool FormPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const HWND window = Window();
  TForm& form = Form();
  switch (message) {
    case WM_CLOSE:
      // The application destroys its forms at program end; the window stays until then.
      Application->Terminate();
      result = 0;
      return true;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        // The model lays the children out and reports each move; they are made together.
        // The batch ends however the layout does; a failure goes on to the window procedure's
        // guard, which shows it once the moves are made.
        system_.Moves().Begin();
        struct EndMoves {
          WindowMoves& moves;
          ~EndMoves() { moves.End(); }
        } endMoves{system_.Moves()};
        form.PlatformResized(LOWORD(lParam), HIWORD(lParam));
      }
      result = 0;
      return true;
    case WM_GETMINMAXINFO: {
      // The constraints are client sizes; Windows wants window sizes.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const TSizeConstraints& constraints = form.Constraints();
      const SIZE minimum = WindowSizeFor(constraints.MinWidth, constraints.MinHeight, window);
      if (constraints.MinWidth > 0)
        limits->ptMinTrackSize.x = minimum.cx;
      if (constraints.MinHeight > 0)
        limits->ptMinTrackSize.y = minimum.cy;
      const SIZE maximum = WindowSizeFor(constraints.MaxWidth, constraints.MaxHeight, window);
      if (constraints.MaxWidth > 0)
        limits->ptMaxTrackSize.x = maximum.cx;
      if (constraints.MaxHeight > 0)
        limits->ptMaxTrackSize.y = maximum.cy;
      result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      PaintSurface(reinterpret_cast<HDC>(wParam), client);
      result = 1;
      return true;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus))
          lastFocus_ = focus;
      }
      return false;  // DefWindowProc gives the form the focus; WM_SETFOCUS passes it on
    case WM_SETFOCUS: {
      const HWND last = lastFocus_;
      if (last != nullptr && IsWindow(last) && IsChild(window, last) && IsWindowVisible(last) &&
          IsWindowEnabled(last)) {
        SetFocus(last);
      } else {
        FocusFirstControlIn(form);
      }
      result = 0;
      return true;
    }
    default:
      return Peer::Handle(message, wParam, lParam, result);
  }
}

}  // namespace peers

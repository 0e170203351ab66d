// What every peer does alike: the one window procedure, binding and unbinding, the mirroring
// of the common properties, the pointer (cursor, hover, clicks), the children; and the
// factory that picks a peer by the control's row in VERDALYN_COMPONENT_CLASSES.
#include "platform/toolkit/win32/Peers.h"

#include <windowsx.h>

#include <type_traits>

#include "platform/runtime/Exception.h"
#include "platform/toolkit/ControlClasses.h"
#include "platform/toolkit/win32/Drawing.h"
#include "platform/toolkit/win32/Win32WindowSystem.h"
#include "platform/winapi/Utf16.h"

namespace peers {

namespace {

// Our subclass of a system window, among whatever others the window may have.
constexpr UINT_PTR kSubclassId = 1;

TShiftState ShiftStateOf(WPARAM keys) {
  TShiftState shift = 0;
  if ((keys & MK_SHIFT) != 0)
    shift |= ssShift;
  if ((keys & MK_CONTROL) != 0)
    shift |= ssCtrl;
  if ((keys & MK_LBUTTON) != 0)
    shift |= ssLeft;
  if (GetKeyState(VK_MENU) < 0)
    shift |= ssAlt;
  return shift;
}

}  // namespace

namespace {

template <typename PeerClass, typename Class>
std::unique_ptr<Peer> MakePeerOf(Win32WindowSystem& system, TControl& control) {
  if constexpr (std::is_same_v<PeerClass, NoPeer>) {
    return nullptr;
  } else {
    return std::make_unique<PeerClass>(system, static_cast<Class&>(control));
  }
}

}  // namespace

std::unique_ptr<Peer> MakePeer(Win32WindowSystem& system, TControl& control) {
  switch (control.Kind()) {
#define VERDALYN_MAKE_PEER(kind, Class, PeerClass) \
  case ControlKind::kind:                          \
    return MakePeerOf<PeerClass, Class>(system, control);
    VERDALYN_COMPONENT_CLASSES(VERDALYN_MAKE_PEER)
#undef VERDALYN_MAKE_PEER
    case ControlKind::Other:
      break;
  }
  return nullptr;
}

Peer::~Peer() {
  // Its WM_NCDESTROY unbinds the window; should it never come, the binding goes all the same.
  const HWND window = window_.get();
  system_.EnterDestroying();
  window_.reset();
  system_.LeaveDestroying();
  system_.UnbindWindow(window);
}

LRESULT CALLBACK Peer::WindowProc(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) noexcept {
  if (message == WM_NCCREATE) {
    if (auto* peer = static_cast<Peer*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams)) {
      if (!peer->Bind(window))
        return FALSE;  // the window is not made
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return Dispatch(Of(window), window, message, wParam, lParam);
}

LRESULT CALLBACK Peer::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR /*id*/, DWORD_PTR peer) noexcept {
  return Dispatch(reinterpret_cast<Peer*>(peer), window, message, wParam, lParam);
}

LRESULT Peer::Dispatch(Peer* peer, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) noexcept {
  if (peer == nullptr)
    return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY)
    return peer->Unbind(window, message, wParam, lParam);
  if (peer->control_ == nullptr || peer->system_.Destroying())
    return peer->Default(message, wParam, lParam);
  LRESULT result = 0;
  bool handled = true;  // a message whose handling failed is answered 0
  Guarded([&] { handled = peer->Handle(message, wParam, lParam, result); });
  return handled ? result : peer->Default(message, wParam, lParam);
}

Peer* Peer::Of(HWND window) noexcept {
  return window != nullptr ? Win32WindowSystem::Instance().PeerOfWindow(window) : nullptr;
}

bool Peer::Bind(HWND window) noexcept {
  if (!system_.BindWindow(window, this))
    return false;
  window_.reset(window);
  return true;
}

LRESULT Peer::Unbind(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  system_.UnbindWindow(window);
  if (window_.get() == window)
    window_.release();  // Windows destroyed it
  if (!subclassed_)
    return DefWindowProcW(window, message, wParam, lParam);
  // Only our own link leaves the chain; subclasses made after ours stay in it.
  subclassed_ = false;
  RemoveWindowSubclass(window, &SubclassProc, kSubclassId);
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT Peer::Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // Only ever called while Windows is in our procedure for this window, which is what
  // DefSubclassProc needs to find the next link of the chain.
  return subclassed_ ? DefSubclassProc(window_.get(), message, wParam, lParam)
                     : DefWindowProcW(window_.get(), message, wParam, lParam);
}

void Peer::CreateOwnWindow(const wchar_t* className, DWORD style, HWND parent) {
  const TControl& control = Control();
  if (control.Visible())
    style |= WS_VISIBLE;
  if (!control.Enabled())
    style |= WS_DISABLED;
  // The caption as window text too: what accessibility tools and window searches read.
  const std::wstring text = winapi::Widen(control.Caption());
  const RECT bounds = Bounds();
  system_.ReserveWindowBinding();
  CreateWindowExW(0, className, text.c_str(), style, bounds.left, bounds.top,
                  bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr,
                  system_.Module(), this);
  if (!window_)
    throw Exception("Error creating window");
}

void Peer::CreateSystemWindow(const wchar_t* className, DWORD exStyle, DWORD style, HWND parent) {
  const TControl& control = Control();
  if (control.Visible())
    style |= WS_VISIBLE;
  if (!control.Enabled())
    style |= WS_DISABLED;
  const RECT bounds = Bounds();
  system_.ReserveWindowBinding();
  window_.reset(CreateWindowExW(exStyle, className, L"", style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                nullptr, system_.Module(), nullptr));
  if (!window_)
    throw Exception("Error creating window");
  if (!system_.BindWindow(window_.get(), this)) {
    window_.reset();
    throw Exception("Error creating window");
  }
}

void Peer::SubclassSystemWindow() {
  subclassed_ = SetWindowSubclass(window_.get(), &SubclassProc, kSubclassId,
                                  reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  if (!subclassed_) {
    system_.UnbindWindow(window_.get());
    window_.reset();
    throw Exception("Error creating window");
  }
}

RECT Peer::Bounds() const {
  const TControl& control = Control();
  return RECT{control.Left(), control.Top(), control.Left() + control.Width(),
              control.Top() + control.Height()};
}

void Peer::CreateChildren(const TWinControl& container) {
  for (TControl* child : container.Controls())
    system_.CreatePeer(*child, Window());
}

void Peer::RefreshChildFonts(const TWinControl& container) {
  for (TControl* child : container.Controls()) {
    if (Peer* peer = system_.PeerOf(child); peer != nullptr && child->ParentFont())
      peer->Changed(ControlChange::Font);
  }
}

void Peer::Changed(ControlChange change) {
  const HWND window = Window();
  const TControl& control = Control();
  switch (change) {
    case ControlChange::Visible:
      ShowWindow(window, control.Visible() ? SW_SHOWNA : SW_HIDE);
      break;
    case ControlChange::Enabled: {
      const HWND focus = GetFocus();
      const bool hadFocus = focus != nullptr && (focus == window || IsChild(window, focus));
      EnableWindow(window, control.Enabled() ? TRUE : FALSE);
      // A disabled window keeps a focus it cannot use; the form passes it on, if it can.
      if (!control.Enabled() && hadFocus) {
        if (const HWND top = GetAncestor(window, GA_ROOT); top != window)
          SetFocus(top);
      }
      Recolor();  // disabled looks grey
      break;
    }
    case ControlChange::Caption:
      SetWindowTextW(window, winapi::Widen(control.Caption()).c_str());
      InvalidateRect(window, nullptr, FALSE);
      break;
    case ControlChange::Bounds:
      system_.Moves().Move(window, Bounds());
      break;
    case ControlChange::Font:
      InvalidateRect(window, nullptr, FALSE);
      break;
    case ControlChange::Color:
      Recolor();
      break;
    case ControlChange::Other:
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      break;
    case ControlChange::Items:
    case ControlChange::Selection:
      break;  // only a list has rows
  }
}

void Peer::Recolor() {
  // Labels and pictures show their parent's surface, so children repaint too.
  RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Peer::PaintSurface(HDC dc, RECT area) const {
  FillSolid(dc, area, ColorRefOf(Control().EffectiveColor(), COLOR_BTNFACE));
}

bool Peer::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_NOTIFY) {
    // Only our own children's notifications are ours to answer; tooltips and the like are
    // left alone.
    auto& header = *reinterpret_cast<NMHDR*>(lParam);
    Peer* from = Of(header.hwndFrom);
    return from != nullptr && from->control_ != nullptr && from->Notified(header, result);
  }
  if (HandlePointer(message, wParam, lParam, result))
    return true;
  return !subclassed_ && HandleClicks(message, lParam, result);
}

bool Peer::HandlePointer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TControl& control = Control();
  switch (message) {
    case WM_SETCURSOR:
      // Only for the pointer over this very window; over a child, the child decides.
      if (reinterpret_cast<HWND>(wParam) == Window() && LOWORD(lParam) == HTCLIENT &&
          control.Cursor() == crHandPoint) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        result = TRUE;
        return true;
      }
      return false;
    case WM_MOUSEMOVE:
      // The leave is watched for only where it is answered: arming TrackMouseEvent costs Wine
      // a timer and a few round trips to its server, at the first move over each window.
      if (!trackingLeave_ && control.OnMouseLeave) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Window(), 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      if (control.EffectiveShowHint() && !control.Hint().empty()) {
        const HWND top = GetAncestor(Window(), GA_ROOT);
        if (Peer* form = top != Window() ? Of(top) : nullptr)
          form->PointerOverHint(Window(), wParam, lParam);
      }
      control.MouseMove(ShiftStateOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return false;  // the window's own handling sees it too: a list view tracks the pointer
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      control.MouseLeave();
      return false;
    default:
      return false;
  }
}

bool Peer::HandleClicks(UINT message, LPARAM lParam, LRESULT& result) {
  const HWND window = Window();
  result = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetCapture(window);  // so a release outside is seen, and is no click
      return true;
    case WM_LBUTTONUP: {
      const bool wasPressed = pressed_;
      pressed_ = false;
      if (GetCapture() == window)
        ReleaseCapture();
      RECT client{};
      GetClientRect(window, &client);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (wasPressed && PtInRect(&client, at))
        Control().Click();
      return true;
    }
    case WM_LBUTTONDBLCLK:
      // The second press of a double-click; its release makes no second click.
      pressed_ = false;
      Control().DblClick();
      return true;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window)
        pressed_ = false;
      return true;
    default:
      return false;
  }
}

}  // namespace peers

// The native peers of the controls, one class per control kind (form, panel, image, label,
// list view), made by MakePeer from the control's row in VERDALYN_COMPONENT_CLASSES. Each owns its
// window and only its own state, and mirrors its control into that window. Conventions:
// - Every message of a window of ours goes through Peer::Dispatch, which is noexcept: windows
//   of our own classes come there from their class's WindowProc and bind their peer at
//   WM_NCCREATE (the lpCreateParams of CreateWindowExW); the system's list view is subclassed
//   with SetWindowSubclass once it is set up, so a later subclass (a tooltip's TTF_SUBCLASS)
//   stays in the chain. A peer is found from its window's handle alone, bound to it in the
//   backend (not in the window, where a subclass could hide it) until WM_NCDESTROY or the
//   peer's end.
// - A message reaches the model only inside Guarded, so no exception crosses a Win32 frame.
// - A peer whose control is going away (Detach), or any peer while the backend destroys
//   windows, gives its window the default handling only.
// - Texts are UTF-8 in the model and UTF-16 here, converted at the call with winapi::Widen.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/win32/Win32Png.h"
#include "platform/winapi/Handles.h"

class Win32WindowSystem;

namespace peers {

class Peer {
 public:
  Peer(Win32WindowSystem& system, TControl& control) noexcept
      : system_(system), control_(&control) {}
  // Destroys the window, and with it the windows of the children.
  virtual ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Makes the native window, and those of the children, in parent (null: a top-level window).
  virtual void Create(HWND parent) = 0;
  // Mirrors a change of the control into the window.
  virtual void Changed(ControlChange change);
  // What a child that lets its parent show through (a label, a picture) has behind it.
  virtual void PaintSurface(HDC dc, RECT area) const;
  // A child window is about to go: let go of whatever refers to it.
  virtual void ForgetChildWindow(HWND /*child*/) noexcept {}
  // The pointer moved over a child whose control has a hint to show (wParam and lParam as the
  // child's WM_MOUSEMOVE had them).
  virtual void PointerOverHint(HWND /*child*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

  HWND Window() const noexcept { return window_.get(); }
  // The control is going away: nothing its window still receives reaches it.
  void Detach() noexcept { control_ = nullptr; }

  // The window procedure of our own classes.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  // The peer of a window of ours, or null for any other window.
  static Peer* Of(HWND window) noexcept;

 protected:
  // Only while attached, which is whenever the backend calls a peer.
  TControl& Control() const noexcept { return *control_; }
  // A window of one of our own classes, bound at WM_NCCREATE.
  void CreateOwnWindow(const wchar_t* className, DWORD style, HWND parent);
  // A window of a system class, bound to this peer; its messages come here once
  // SubclassSystemWindow has subclassed it (SetWindowSubclass).
  void CreateSystemWindow(const wchar_t* className, DWORD exStyle, DWORD style, HWND parent);
  void SubclassSystemWindow();
  // Where the window goes in its parent: the control's bounds, unless the peer knows better.
  virtual RECT Bounds() const;
  // Answers a message: true, with result set, when handled; false leaves it to the window's
  // default handling.
  virtual bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // A WM_NOTIFY that this peer's window sent to its parent.
  virtual bool Notified(NMHDR& /*header*/, LRESULT& /*result*/) { return false; }
  // Shows the control's colours again; children that show this one through repaint too.
  virtual void Recolor();
  // The window's own handling: DefWindowProcW, or the next link of a subclassed window.
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  // Makes the peers of the container's children in this peer's window.
  void CreateChildren(const TWinControl& container);
  // Children that take their font from the container follow its change.
  void RefreshChildFonts(const TWinControl& container);

  Win32WindowSystem& system_;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR peer) noexcept;
  static LRESULT Dispatch(Peer* peer, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam) noexcept;
  // False when the window cannot be bound, which fails its creation.
  bool Bind(HWND window) noexcept;
  LRESULT Unbind(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  // Cursor and hover, for every window; clicks, for windows of our own classes (the list view
  // reports its clicks as notifications).
  bool HandlePointer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool HandleClicks(UINT message, LPARAM lParam, LRESULT& result);

  TControl* control_;
  winapi::UniqueHwnd window_;
  bool subclassed_ = false;     // a system window, subclassed through SetWindowSubclass
  bool trackingLeave_ = false;  // TrackMouseEvent(TME_LEAVE) is armed
  bool pressed_ = false;        // the left button went down here and has not come up yet
};

// The main window: frame, first placement, minimum size, close, focus, the hints' tooltip.
class FormPeer final : public Peer {
 public:
  FormPeer(Win32WindowSystem& system, TForm& form) noexcept : Peer(system, form) {}
  void Create(HWND parent) override;
  void Changed(ControlChange change) override;
  void ForgetChildWindow(HWND child) noexcept override;
  void PointerOverHint(HWND child, WPARAM wParam, LPARAM lParam) override;
  // Shows the window: the first time placed as Position asks, started as the program was
  // (STARTUPINFO), with the focus on the first control that takes it.
  void Show();

 private:
  TForm& Form() const noexcept { return static_cast<TForm&>(Control()); }
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Resize();
  void AddHints(const TWinControl& container);
  bool FocusFirstControlIn(const TWinControl& container);

  winapi::UniqueHwnd toolTip_;  // one tooltip control for the hints of all controls
  bool hintsAdded_ = false;     // the tooltip is made when the pointer first rests on a hint
  HWND lastFocus_ = nullptr;    // the control that had the focus when the form was deactivated
  bool shownBefore_ = false;
  SIZE placedSize_{};  // the window size its place was worked out for at its creation
};

// Windows of our own class that paint themselves from the model, double-buffered.
class PaintedPeer : public Peer {
 public:
  using Peer::Peer;

 protected:
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  virtual void Paint(HDC dc, RECT area) const = 0;
  // The parent's surface, drawn as if this window were not there.
  void PaintParentSurface(HDC dc) const;

 private:
  bool paintedBefore_ = false;  // later paints are double-buffered
};

class PanelPeer final : public PaintedPeer {
 public:
  PanelPeer(Win32WindowSystem& system, TPanel& panel) noexcept : PaintedPeer(system, panel) {}
  void Create(HWND parent) override;
  void Changed(ControlChange change) override;
  void PaintSurface(HDC dc, RECT area) const override;

 private:
  const TPanel& Panel() const noexcept { return static_cast<const TPanel&>(Control()); }
  void Paint(HDC dc, RECT area) const override { PaintSurface(dc, area); }
};

// A label: its text over its parent's surface, so it looks transparent.
class LabelPeer final : public PaintedPeer {
 public:
  LabelPeer(Win32WindowSystem& system, TLabel& label) noexcept : PaintedPeer(system, label) {}
  void Create(HWND parent) override;
  void Changed(ControlChange change) override;

 private:
  const TLabel& Label() const noexcept { return static_cast<const TLabel&>(Control()); }
  RECT Bounds() const override;
  void Paint(HDC dc, RECT area) const override;
};

// A picture, decoded once per change, at its natural size from the top-left corner.
class ImagePeer final : public PaintedPeer {
 public:
  ImagePeer(Win32WindowSystem& system, TImage& image) noexcept : PaintedPeer(system, image) {}
  void Create(HWND parent) override;
  void Changed(ControlChange change) override;

 private:
  const TImage& Image() const noexcept { return static_cast<const TImage&>(Control()); }
  void Paint(HDC dc, RECT area) const override;

  DecodedPicture picture_;
};

// The system's list view in owner-data mode: the rows stay in the model, which it asks for
// the texts it shows.
class ListViewPeer final : public Peer {
 public:
  ListViewPeer(Win32WindowSystem& system, TListView& listView) noexcept : Peer(system, listView) {}
  void Create(HWND parent) override;
  void Changed(ControlChange change) override;

 private:
  TListView& ListView() const noexcept { return static_cast<TListView&>(Control()); }
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool Notified(NMHDR& header, LRESULT& result) override;
  void Recolor() override;
  void SyncItemCount();
  void SyncSelection();
  LRESULT FindItem(const NMLVFINDITEMW& find) const;

  // The texts handed out by LVN_GETDISPINFOW. The list view may keep a pointer for two more
  // notifications, so three buffers take turns.
  std::wstring displayText_[3];
  int nextDisplayText_ = 0;
  bool tipsSilenced_ = false;  // the list's own tooltip, once the pointer first came by
};

// What a row of VERDALYN_COMPONENT_CLASSES names for a component without a window.
struct NoPeer;

// The peer for the control's kind; null for a kind that has no native window.
std::unique_ptr<Peer> MakePeer(Win32WindowSystem& system, TControl& control);

}  // namespace peers

// The peers that paint themselves: panels, labels and pictures, windows of our own class drawn
// off screen and copied at once. A label or a picture first draws its parent's surface, so it
// looks transparent; a self-sizing label is measured here, in its font on this system.
#include "platform/toolkit/win32/Peers.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/toolkit/win32/Drawing.h"
#include "platform/toolkit/win32/Win32WindowSystem.h"
#include "platform/winapi/DelayLoad.h"
#include "platform/winapi/DeviceContexts.h"
#include "platform/winapi/Utf16.h"

namespace peers {

namespace {

UINT VerticalFormat(TTextLayout layout) {
  switch (layout) {
    case TTextLayout::tlTop:
      return DT_TOP;
    case TTextLayout::tlCenter:
      return DT_VCENTER;
    case TTextLayout::tlBottom:
      return DT_BOTTOM;
  }
  return DT_TOP;
}

// One bevel ring of the panel, BevelWidth lines thick; area shrinks by what it took.
void DrawBevel(HDC dc, RECT& area, TPanelBevel bevel, int width, bool outer) {
  if (bevel == TPanelBevel::bvNone || width <= 0)
    return;
  if (bevel == TPanelBevel::bvSpace) {
    InflateRect(&area, -width, -width);
    return;
  }
  const UINT edge = bevel == TPanelBevel::bvRaised ? (outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER)
                                                   : (outer ? BDR_SUNKENOUTER : BDR_SUNKENINNER);
  for (int line = 0; line < width && area.right > area.left && area.bottom > area.top; ++line)
    DrawEdge(dc, &area, edge, BF_RECT | BF_ADJUST);
}

// The control's caption on one line in its font and colour, grey while it or a parent is
// disabled; textColor is the system colour that clDefault stands for.
void DrawCaption(HDC dc, FontCache& fonts, const TControl& control, int textColor, RECT area,
                 UINT format) {
  if (control.Caption().empty())
    return;
  const std::wstring text = winapi::Widen(control.Caption());
  winapi::SelectedObject font(dc, fonts.For(control.EffectiveFont()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, EnabledWithParents(control)
                       ? ColorRefOf(control.EffectiveFont().Color(), textColor)
                       : GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
            format | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

bool PaintedPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const HWND window = Window();
  switch (message) {
    case WM_ERASEBKGND:
      result = 1;  // WM_PAINT covers every pixel
      return true;
    case WM_PAINT: {
      winapi::PaintDc paint(window);
      RECT client{};
      GetClientRect(window, &client);
      result = 0;
      if (client.right <= 0 || client.bottom <= 0)
        return true;
      // The first paint has nothing on the screen to flicker over: drawn straight on.
      if (!paintedBefore_) {
        paintedBefore_ = true;
        Paint(paint.get(), client);
        return true;
      }
      // Drawn off screen and copied at once: no flicker when a hover look changes.
      winapi::UniqueHdc memory(CreateCompatibleDC(paint.get()));
      winapi::UniqueHbitmap buffer(
          CreateCompatibleBitmap(paint.get(), client.right, client.bottom));
      if (!memory || !buffer) {
        Paint(paint.get(), client);
      } else {
        winapi::SelectedObject selected(memory.get(), buffer.get());
        Paint(memory.get(), client);
        BitBlt(paint.get(), 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
      }
      return true;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(window, &client);
      Paint(reinterpret_cast<HDC>(wParam), client);
      result = 0;
      return true;
    }
    default:
      return Peer::Handle(message, wParam, lParam, result);
  }
}

void PaintedPeer::PaintParentSurface(HDC dc) const {
  const HWND window = Window();
  const HWND parentWindow = GetParent(window);
  const Peer* parent = system_.PeerOf(Control().Parent());
  if (parent == nullptr || parentWindow == nullptr) {
    RECT client{};
    GetClientRect(window, &client);
    FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));
    return;
  }
  // The parent's surface drawn with its origin shifted to where this window sits on it.
  RECT parentClient{};
  GetClientRect(parentWindow, &parentClient);
  POINT origin{0, 0};
  MapWindowPoints(window, parentWindow, &origin, 1);
  POINT previous{};
  OffsetViewportOrgEx(dc, -origin.x, -origin.y, &previous);
  parent->PaintSurface(dc, parentClient);
  SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

// --- the panel ---------------------------------------------------------------------------------

void PanelPeer::Create(HWND parent) {
  CreateOwnWindow(Win32WindowSystem::kControlClass, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                  parent);
  CreateChildren(Panel());
}

void PanelPeer::Changed(ControlChange change) {
  Peer::Changed(change);
  if (change == ControlChange::Font)
    RefreshChildFonts(Panel());
}

void PanelPeer::PaintSurface(HDC dc, RECT area) const {
  const TPanel& panel = Panel();
  Peer::PaintSurface(dc, area);
  DrawBevel(dc, area, panel.BevelOuter(), panel.BevelWidth(), true);
  DrawBevel(dc, area, panel.BevelInner(), panel.BevelWidth(), false);
  DrawCaption(dc, system_.Fonts(), panel, COLOR_BTNTEXT, area,
              HorizontalFormat(panel.Alignment()) | DT_VCENTER);
}

// --- the label ---------------------------------------------------------------------------------

void LabelPeer::Create(HWND parent) {
  CreateOwnWindow(Win32WindowSystem::kControlClass, WS_CHILD | WS_CLIPSIBLINGS, parent);
}

void LabelPeer::Changed(ControlChange change) {
  Peer::Changed(change);
  // A self-sizing label grows and shrinks with its text and its font.
  if (change == ControlChange::Caption || change == ControlChange::Font)
    system_.Moves().Move(Window(), Bounds());
}

RECT LabelPeer::Bounds() const {
  RECT bounds = Peer::Bounds();
  const TLabel& label = Label();
  if (!label.AutoSize())
    return bounds;
  // A label that sizes itself is as big as its text in its font, measured here: the stored
  // size was measured on another system, here in a memory DC like the screen (the screen's
  // measure, without the round trips to Wine's server that a screen DC costs at its first
  // use). A right-justified one keeps its right edge.
  const std::wstring text = winapi::Widen(label.Caption());
  const winapi::UniqueHdc measuring(CreateCompatibleDC(nullptr));
  winapi::SelectedObject font(measuring.get(), system_.Fonts().For(label.EffectiveFont()));
  RECT extent{0, 0, 0, 0};
  DrawTextW(measuring.get(), text.c_str(), static_cast<int>(text.size()), &extent,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  if (label.Alignment() == TAlignment::taRightJustify) {
    bounds.left = bounds.right - extent.right;
  } else {
    bounds.right = bounds.left + extent.right;
  }
  bounds.bottom = bounds.top + extent.bottom;
  return bounds;
}

void LabelPeer::Paint(HDC dc, RECT area) const {
  PaintParentSurface(dc);
  const TLabel& label = Label();
  DrawCaption(dc, system_.Fonts(), label, COLOR_WINDOWTEXT, area,
              HorizontalFormat(label.Alignment()) | VerticalFormat(label.Layout()));
}

// --- the picture -------------------------------------------------------------------------------

void ImagePeer::Create(HWND parent) {
  picture_ = BitmapOf(Image().Picture());
  CreateOwnWindow(Win32WindowSystem::kControlClass, WS_CHILD | WS_CLIPSIBLINGS, parent);
}

void ImagePeer::Changed(ControlChange change) {
  if (change == ControlChange::Other)
    picture_ = BitmapOf(Image().Picture());
  Peer::Changed(change);
}

void ImagePeer::Paint(HDC dc, RECT area) const {
  PaintParentSurface(dc);
  if (!picture_.bitmap)
    return;
  // At its natural size from the top-left corner; what does not fit is cut off.
  winapi::UniqueHdc source(CreateCompatibleDC(dc));
  if (!source)
    return;
  winapi::SelectedObject selected(source.get(), picture_.bitmap.get());
  const int shownWidth = std::min<int>(picture_.width, area.right);
  const int shownHeight = std::min<int>(picture_.height, area.bottom);
  if (picture_.opaque) {
    // With every alpha 255 a blend is a copy. msimg32 is then never loaded: one DLL fewer at
    // start-up for the banner, which is opaque.
    BitBlt(dc, 0, 0, shownWidth, shownHeight, source.get(), 0, 0, SRCCOPY);
    return;
  }
  static const auto alphaBlend =
      winapi::LoadOnFirstUse<decltype(&::AlphaBlend)>(L"msimg32.dll", "AlphaBlend");
  if (alphaBlend == nullptr)
    return;
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  alphaBlend(dc, 0, 0, shownWidth, shownHeight, source.get(), 0, 0, shownWidth, shownHeight, blend);
}

}  // namespace peers

// The Win32 backend of the window-system seam, the product's. It keeps one peer per control
// that has a native window (Peers.h), made when the control's form is first shown and kept in
// step with the model through ControlChanged. The model stays the single source of truth:
// windows are drawn from it, and a person's input goes back to it. Everything runs on the one
// GUI thread. The seam's services live in files named for them: MessageDialog.cpp,
// SaveDialog.cpp, Clipboard.cpp, SystemServices.cpp (the shell, the beep, the computer name).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/WindowSystem.h"
#include "platform/toolkit/win32/Fonts.h"
#include "platform/toolkit/win32/Peers.h"
#include "platform/toolkit/win32/WindowMoves.h"

class Win32WindowSystem final : public WindowSystem {
 public:
  static Win32WindowSystem& Instance();
  ~Win32WindowSystem() override;

  void InitializeApplication(TApplication& application) override;
  void ShowForm(TForm& form) override;
  void RunMessageLoop(TApplication& application) override;
  void Terminate() override;
  [[noreturn]] void Halt(int exitCode) override;
  void ControlChanged(TControl& control, ControlChange change) override;
  void ControlDestroyed(TControl& control) override;
  TModalResult ShowMessageDialog(const MessageDialogRequest& request) override;
  void OpenWithShell(const ShellRequest& request) override;
  bool RunSaveDialog(TSaveDialog& dialog) override;
  bool SetClipboardText(const std::string& text) override;
  void MessageBeep(unsigned type) override;
  bool GetComputerNameAnsi(char* buffer, std::uint32_t* lengthChars) override;

  // For the peers.
  static constexpr wchar_t kFormClass[] = L"VerdalynForm";
  static constexpr wchar_t kControlClass[] = L"VerdalynControl";
  HINSTANCE Module() const noexcept { return module_; }
  peers::FontCache& Fonts() noexcept { return fonts_; }
  peers::WindowMoves& Moves() noexcept { return moves_; }
  peers::Peer* PeerOf(const TControl* control) const noexcept;
  // The peer a window of ours is bound to (Peer::Of), or null. Kept here in the process and
  // not as a window property, which costs Wine a round trip to its server at every lookup, and
  // every message of our windows needs one.
  peers::Peer* PeerOfWindow(HWND window) const noexcept;
  // Room for one more binding, made before the window is, so that binding it cannot fail.
  void ReserveWindowBinding();
  // False when no room was reserved.
  bool BindWindow(HWND window, peers::Peer* peer) noexcept;
  void UnbindWindow(HWND window) noexcept;
  // The native window of a control, or null while it has none.
  HWND WindowOf(const TControl* control) const noexcept;
  // Makes the control's peer and its window in parent; null for a control of a kind that has
  // no native window.
  peers::Peer* CreatePeer(TControl& control, HWND parent);
  // While windows of ours are destroyed, none of their messages reaches the model.
  bool Destroying() const noexcept { return destroying_ > 0; }
  void EnterDestroying() noexcept { ++destroying_; }
  void LeaveDestroying() noexcept { --destroying_; }

 private:
  Win32WindowSystem() = default;

  void EnsureCom();
  void RegisterWindowClasses();
  // The window a modal box belongs to: the main window while it is shown.
  HWND OwnerWindow() const;

  HINSTANCE module_ = nullptr;
  bool classesRegistered_ = false;
  bool comTried_ = false;
  bool comInitialized_ = false;  // ours to balance with CoUninitialize
  bool loopRunning_ = false;
  int destroying_ = 0;
  peers::WindowMoves moves_;
  // A handful of windows: a list searched in turn is the quickest map.
  struct WindowBinding {
    HWND window;
    peers::Peer* peer;
  };
  std::vector<WindowBinding> windowBindings_;
  // Fonts before the peers: members go in reverse order, and windows must die before the
  // fonts they were given.
  peers::FontCache fonts_;
  std::unordered_map<const TControl*, std::unique_ptr<peers::Peer>> peers_;
};

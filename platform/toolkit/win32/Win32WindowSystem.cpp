// The application side of the Win32 backend: COM on first use, the window classes, the message
// loop, and the routing of model changes to the peers. The peers themselves live in the *Peer*.cpp
// files; the dialogs and services in the files that Win32WindowSystem.h names.
#include "platform/toolkit/win32/Win32WindowSystem.h"

#include <commctrl.h>
#include <objbase.h>

#include "platform/runtime/Exception.h"
#include "platform/winapi/DelayLoad.h"

namespace {

// Posted to the thread to wake GetMessageW after Terminate; it carries nothing.
constexpr UINT kWakeMessage = WM_APP + 1;

}  // namespace

Win32WindowSystem& Win32WindowSystem::Instance() {
  static Win32WindowSystem instance;
  return instance;
}

WindowSystem& TheWindowSystem() {
  return Win32WindowSystem::Instance();
}

Win32WindowSystem::~Win32WindowSystem() {
  // The forms are normally gone by now; whatever is left dies here, windows before the fonts
  // they use and the picture factory before COM goes.
  EnterDestroying();
  for (auto& entry : peers_)
    entry.second->Detach();
  peers_.clear();
  fonts_.Clear();
  if (comInitialized_) {
    if (const auto coUninitialize =
            winapi::LoadOnFirstUse<decltype(&::CoUninitialize)>(L"ole32.dll", "CoUninitialize"))
      coUninitialize();
  }
}

void Win32WindowSystem::InitializeApplication(TApplication& /*application*/) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClasses();
}

void Win32WindowSystem::EnsureCom() {
  // One apartment for the thread, made when the shell or the save dialog is first used: they may
  // use COM inside, the window does not, so ole32 is not even loaded before then.
  // RPC_E_CHANGED_MODE (someone chose otherwise first) still leaves COM usable, and not ours.
  if (comTried_)
    return;
  comTried_ = true;
  const auto coInitializeEx =
      winapi::LoadOnFirstUse<decltype(&::CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
  if (coInitializeEx == nullptr)
    return;
  const HRESULT result = coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  comInitialized_ = SUCCEEDED(result);  // S_FALSE too, which is balanced all the same
}

void Win32WindowSystem::RegisterWindowClasses() {
  if (classesRegistered_)
    return;
  if (module_ == nullptr)
    module_ = GetModuleHandleW(nullptr);
  // Icons and cursors loaded this way belong to the system; nobody destroys them.
  const HICON bigIcon = LoadIconW(module_, L"MAINICON");
  const HICON smallIcon =
      static_cast<HICON>(LoadImageW(module_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof(formClass);
  formClass.style = CS_DBLCLKS;
  formClass.lpfnWndProc = &peers::Peer::WindowProc;
  formClass.hInstance = module_;
  formClass.hIcon = bigIcon;
  formClass.hIconSm = smallIcon != nullptr ? smallIcon : bigIcon;
  formClass.hCursor = arrow;
  formClass.lpszClassName = kFormClass;
  // Panels redraw whole on a size change: their bevel sits at the edge.
  WNDCLASSEXW controlClass{};
  controlClass.cbSize = sizeof(controlClass);
  controlClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  controlClass.lpfnWndProc = &peers::Peer::WindowProc;
  controlClass.hInstance = module_;
  controlClass.hCursor = arrow;
  controlClass.lpszClassName = kControlClass;
  if (RegisterClassExW(&formClass) == 0 || RegisterClassExW(&controlClass) == 0)
    throw Exception("Error creating window class");
  classesRegistered_ = true;
}

peers::Peer* Win32WindowSystem::PeerOf(const TControl* control) const noexcept {
  const auto it = peers_.find(control);
  return it == peers_.end() ? nullptr : it->second.get();
}

peers::Peer* Win32WindowSystem::PeerOfWindow(HWND window) const noexcept {
  for (const WindowBinding& binding : windowBindings_) {
    if (binding.window == window)
      return binding.peer;
  }
  return nullptr;
}

void Win32WindowSystem::ReserveWindowBinding() {
  windowBindings_.reserve(windowBindings_.size() + 1);
}

bool Win32WindowSystem::BindWindow(HWND window, peers::Peer* peer) noexcept {
  if (windowBindings_.size() == windowBindings_.capacity())
    return false;
  windowBindings_.push_back(WindowBinding{window, peer});
  return true;
}

void Win32WindowSystem::UnbindWindow(HWND window) noexcept {
  for (WindowBinding& binding : windowBindings_) {
    if (binding.window == window) {
      binding = windowBindings_.back();
      windowBindings_.pop_back();
      return;
    }
  }
}

HWND Win32WindowSystem::WindowOf(const TControl* control) const noexcept {
  const peers::Peer* peer = PeerOf(control);
  return peer != nullptr ? peer->Window() : nullptr;
}

peers::Peer* Win32WindowSystem::CreatePeer(TControl& control, HWND parent) {
  std::unique_ptr<peers::Peer> made = peers::MakePeer(*this, control);
  if (made == nullptr)
    return nullptr;
  peers::Peer* peer = made.get();
  peers_[&control] = std::move(made);
  try {
    peer->Create(parent);
  } catch (...) {
    peers_.erase(&control);
    throw;
  }
  return peer;
}

void Win32WindowSystem::ShowForm(TForm& form) {
  RegisterWindowClasses();
  auto* peer = static_cast<peers::FormPeer*>(PeerOf(&form));
  if (peer == nullptr || peer->Window() == nullptr)
    peer = static_cast<peers::FormPeer*>(CreatePeer(form, nullptr));
  peer->Show();
}

HWND Win32WindowSystem::OwnerWindow() const {
  const HWND mainWindow = WindowOf(Application->MainForm());
  return mainWindow != nullptr && IsWindowVisible(mainWindow) ? mainWindow : nullptr;
}

void Win32WindowSystem::RunMessageLoop(TApplication& application) {
  loopRunning_ = true;
  MSG message{};
  while (!application.Terminated()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // WM_QUIT from somewhere else, or a broken queue: the program ends all the same.
      loopRunning_ = false;
      if (!application.Terminated())
        application.Terminate();
      return;
    }
    if (message.hwnd == nullptr && message.message == kWakeMessage)
      continue;
    Guarded([&message] {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    });
  }
  loopRunning_ = false;
}

void Win32WindowSystem::Terminate() {
  // The loop looks at Terminated() after every message; this only makes sure one comes.
  // A thread message lost to a modal loop is harmless: the loop wakes when that one returns.
  if (loopRunning_)
    PostThreadMessageW(GetCurrentThreadId(), kWakeMessage, 0, 0);
}

void Win32WindowSystem::Halt(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

void Win32WindowSystem::ControlChanged(TControl& control, ControlChange change) {
  peers::Peer* peer = PeerOf(&control);
  if (peer == nullptr || peer->Window() == nullptr || Destroying())
    return;  // creation reads the model
  peer->Changed(change);
}

void Win32WindowSystem::ControlDestroyed(TControl& control) {
  const auto it = peers_.find(&control);
  if (it == peers_.end())
    return;
  // The control is half destroyed already (a form's destructor reports before it destroys its
  // children): detach first, so nothing its window still receives reaches the model.
  std::unique_ptr<peers::Peer> peer = std::move(it->second);
  peers_.erase(it);
  peer->Detach();
  if (const HWND window = peer->Window()) {
    const HWND top = GetAncestor(window, GA_ROOT);
    if (peers::Peer* form = top != window ? peers::Peer::Of(top) : nullptr)
      form->ForgetChildWindow(window);
  }
  // Child windows of this one are destroyed with it; their peers stay (they let go of the
  // handle at WM_NCDESTROY) until their own controls report.
  peer.reset();
  if (peers_.empty())
    fonts_.Clear();  // the last window is gone; nothing uses them now
}

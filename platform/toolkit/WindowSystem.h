// The window-system seam: everything the components need from the platform. The program links
// exactly one backend, which defines TheWindowSystem(): win32/ (native windows, the product) or
// headless/ (draws nothing, records what a person would have seen, lets a test answer).
#pragma once

#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Dialogs.h"

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // A control's property changed; the backend mirrors it into its native peer, if any.
  virtual void ControlChanged(TControl& control, ControlChange change) = 0;
  // The control is going away; the backend drops whatever it keeps for it.
  virtual void ControlDestroyed(TControl& control) = 0;
  // Runs a modal message dialog and returns the result of the button that closed it.
  virtual TModalResult ShowMessageDialog(const MessageDialogRequest& request) = 0;
};

WindowSystem& TheWindowSystem();

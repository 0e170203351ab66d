#include "platform/toolkit/headless/HeadlessWindowSystem.h"

HeadlessWindowSystem& HeadlessWindowSystem::Instance() {
  static HeadlessWindowSystem instance;
  return instance;
}

WindowSystem& TheWindowSystem() {
  return HeadlessWindowSystem::Instance();
}

void HeadlessWindowSystem::Reset() {
  journal_.clear();
  dialogs_.clear();
  answers_.clear();
  responder_ = nullptr;
}

void HeadlessWindowSystem::ControlChanged(TControl& control, ControlChange change) {
  switch (change) {
    case ControlChange::Visible:
      journal_.push_back(control.Name() + ".Visible=" + (control.Visible() ? "true" : "false"));
      break;
    case ControlChange::Enabled:
      journal_.push_back(control.Name() + ".Enabled=" + (control.Enabled() ? "true" : "false"));
      break;
    default:
      break;  // drawing changes are not something a test reads from the journal
  }
}

void HeadlessWindowSystem::ControlDestroyed(TControl& /*control*/) {}

TModalResult HeadlessWindowSystem::ShowMessageDialog(const MessageDialogRequest& request) {
  dialogs_.push_back(request);
  journal_.push_back("dialog " + request.caption + ": " + request.text);
  if (responder_)
    return responder_(request);
  if (!answers_.empty()) {
    const TModalResult answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return ModalResultOf(request.defaultButton);
}

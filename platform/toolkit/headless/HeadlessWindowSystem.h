// The headless window system: no windows, only a record of what a person would have seen, in
// the order they would have seen it, and a way for a test to answer modal dialogs.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/WindowSystem.h"

class HeadlessWindowSystem : public WindowSystem {
 public:
  static HeadlessWindowSystem& Instance();

  // Forgets everything recorded and every scripted answer.
  void Reset();

  // One line per event: "LabelExport.Visible=false", "ListView1.Enabled=false",
  // "dialog Error: No .NET Frameworks Found!" and the like.
  const std::vector<std::string>& Journal() const { return journal_; }
  const std::vector<MessageDialogRequest>& Dialogs() const { return dialogs_; }

  // Answers for the next modal dialogs, in order; without one a dialog is closed by its default
  // button. A responder, when set, runs while the dialog is open and returns the answer.
  void QueueAnswer(TModalResult answer) { answers_.push_back(answer); }
  void SetResponder(std::function<TModalResult(const MessageDialogRequest&)> responder) {
    responder_ = std::move(responder);
  }

  void ControlChanged(TControl& control, ControlChange change) override;
  void ControlDestroyed(TControl& control) override;
  TModalResult ShowMessageDialog(const MessageDialogRequest& request) override;

 private:
  std::vector<std::string> journal_;
  std::vector<MessageDialogRequest> dialogs_;
  std::deque<TModalResult> answers_;
  std::function<TModalResult(const MessageDialogRequest&)> responder_;
};

#include "platform/toolkit/Dialogs.h"

#include <algorithm>

#include "platform/toolkit/Forms.h"
#include "platform/toolkit/WindowSystem.h"

TModalResult ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes:
      return mrYes;
    case TMsgDlgBtn::mbNo:
      return mrNo;
    case TMsgDlgBtn::mbOK:
      return mrOk;
    case TMsgDlgBtn::mbCancel:
      return mrCancel;
    case TMsgDlgBtn::mbAbort:
      return mrAbort;
    case TMsgDlgBtn::mbRetry:
      return mrRetry;
    case TMsgDlgBtn::mbIgnore:
      return mrIgnore;
  }
  return mrNone;
}

std::string CaptionOf(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtInformation:
      return "Information";
    case TMsgDlgType::mtConfirmation:
      return "Confirmation";
    case TMsgDlgType::mtCustom:
      break;
  }
  return std::string();
}

namespace {

// The first of OK, Yes, ... that the dialog has is the one Enter presses.
TMsgDlgBtn DefaultButtonOf(const TMsgDlgButtons& buttons) {
  for (TMsgDlgBtn preferred :
       {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore,
        TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbAbort}) {
    if (std::find(buttons.begin(), buttons.end(), preferred) != buttons.end())
      return preferred;
  }
  return TMsgDlgBtn::mbOK;
}

}  // namespace

TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                        const TMsgDlgButtons& buttons, long /*helpContext*/) {
  MessageDialogRequest request;
  request.kind = kind;
  request.caption = caption;
  request.text = text;
  request.buttons = buttons.empty() ? TMsgDlgButtons{TMsgDlgBtn::mbOK} : buttons;
  request.defaultButton = DefaultButtonOf(request.buttons);
  return TheWindowSystem().ShowMessageDialog(request);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, const TMsgDlgButtons& buttons,
                        long helpContext) {
  return MessageDlg(CaptionOf(kind), text, kind, buttons, helpContext);
}

void ShowMessage(const std::string& text) {
  MessageDlg(Application->Title(), text, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, 0);
}

bool TSaveDialog::Execute() {
  return TheWindowSystem().RunSaveDialog(*this);
}

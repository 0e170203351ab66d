// Modal message dialogs. A dialog of a kind carries that kind's caption and icon; the plain
// message box carries the application's title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

TModalResult ModalResultOf(TMsgDlgBtn button);

// Everything a person sees of a message dialog, as handed to the window system.
struct MessageDialogRequest {
  TMsgDlgType kind = TMsgDlgType::mtInformation;
  std::string caption;
  std::string text;
  TMsgDlgButtons buttons;
  TMsgDlgBtn defaultButton = TMsgDlgBtn::mbOK;
};

// The caption a dialog of this kind carries ("Error", "Information", ...).
std::string CaptionOf(TMsgDlgType kind);

// Shows a modal dialog of the given kind and returns the result of the button that closed it.
TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, const TMsgDlgButtons& buttons,
                        long helpContext);
// The same with a caption of the caller's choosing.
TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                        const TMsgDlgButtons& buttons, long helpContext);

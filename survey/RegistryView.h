// Inside the survey: the registry views it reads and where the setup keys are. A view is chosen
// when a key is opened from the root with KEY_WOW64_64KEY or KEY_WOW64_32KEY; keys opened below
// such a key stay in its view.
#pragma once

#include <cstdint>
#include <span>

#include "survey/Survey.h"

namespace survey::detail {

// A view as the survey opens and names it: the flag an open from the root takes, and the label
// notes and entries carry.
struct View {
  std::uint32_t samView;
  const char* label;
};
inline constexpr View k64BitView{regapi::kKeyWow64_64Key, kView64};
inline constexpr View k32BitView{regapi::kKeyWow64_32Key, kView32};
// The caller's own, on 32-bit Windows its only one.
inline constexpr View kOwnView{0, kViewNative};

// 64-bit Windows' views, 64-bit first.
inline constexpr View kBothViews[] = {k64BitView, k32BitView};

// The views a survey reads: both on 64-bit Windows; else the caller's own.
inline std::span<const View> ViewsOf(const SurveyOptions& options) {
  return options.bothViews ? std::span<const View>(kBothViews)
                           : std::span<const View>(&kOwnView, 1);
}
// Where Windows keeps what it says of itself: the 64-bit view, which a 32-bit reader on 64-bit
// Windows would otherwise miss for Wow6432Node's copy; else the caller's own.
inline View NativeViewOf(const SurveyOptions& options) {
  return options.bothViews ? k64BitView : kOwnView;
}

// SOFTWARE\Microsoft: the parent of the setup keys. Opened itself in the view, since an open of
// a key below SOFTWARE is what the system redirects to the 32-bit view's Wow6432Node.
inline constexpr char kMicrosoftKeyPath[] = "SOFTWARE\\Microsoft";
// The setup key's path below SOFTWARE\Microsoft, with its trailing backslash, for reading from a
// view's key there.
inline constexpr const char* kNdpBelowMicrosoft = kNdpKeyPath + sizeof kMicrosoftKeyPath;

}  // namespace survey::detail

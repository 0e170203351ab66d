// Inside the survey: the parts of SurveyMachine, each adding to the MachineSurvey.
#pragma once

#include "survey/Survey.h"

namespace survey::detail {

// The names the survey lists runtimes and SDKs by (RuntimeEntry::name).
inline constexpr char kNetCoreAppName[] = "Microsoft.NETCore.App";
inline constexpr char kAspNetCoreName[] = "Microsoft.AspNetCore.App";
inline constexpr char kWindowsDesktopName[] = "Microsoft.WindowsDesktop.App";
inline constexpr char kSdkName[] = "sdk";

void SurveyWindows(const SurveyOptions& options, MachineSurvey& machine);  // survey/Windows.cpp
void SurveyFrameworks(const SurveyOptions& options, MachineSurvey& machine);
void SurveyRuntimes(const SurveyOptions& options, MachineSurvey& machine);

}  // namespace survey::detail

// Inside the survey: the two halves of SurveyMachine, each adding to the inventory.
#pragma once

#include "survey/Survey.h"

namespace survey::detail {

void SurveyFrameworks(const SurveyOptions& options, MachineSurvey& inventory);
void SurveyRuntimes(const SurveyOptions& options, MachineSurvey& inventory);

}  // namespace survey::detail

#include "survey/Survey.h"

#include "survey/SurveyParts.h"

namespace survey {

MachineSurvey SurveyMachine(const SurveyOptions& options) {
  MachineSurvey machine;
  detail::SurveyWindows(options, machine);
  detail::SurveyFrameworks(options, machine);
  detail::SurveyRuntimes(options, machine);
  return machine;
}

}  // namespace survey

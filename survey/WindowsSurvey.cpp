// The computer's Windows, as its registry says: HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion.
#include <optional>
#include <string>

#include "platform/runtime/Text.h"
#include "survey/Reading.h"
#include "survey/RegistryView.h"
#include "survey/SurveyParts.h"

namespace survey {

namespace {

// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, where Windows says what it is.
constexpr char kCurrentVersionPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

namespace detail {

void SurveyWindows(const SurveyOptions& options, MachineSurvey& machine) {
  // No entry's answer rests on these values: what cannot be read is a note, against no scope.
  Log log = Log::NotesOnly(machine);
  const View view = NativeViewOf(options);
  const Place place = PlaceOf(view.label, kCurrentVersionPath, "");
  const regapi::UniqueKey key =
      OpenForReading(options.root, Wide(kCurrentVersionPath), view.samView, place, log);
  if (!key)
    return;
  KeyReader reader(key.get(), place, log);
  WindowsInfo& windows = machine.windows;
  windows.product = reader.String("ProductName").value_or("");
  windows.installationType = reader.String("InstallationType").value_or("");
  // CurrentBuild stands in where CurrentBuildNumber gives no build.
  for (const char* name : {"CurrentBuildNumber", "CurrentBuild"}) {
    const std::optional<std::string> text = reader.String(name);
    if (!text)
      continue;
    // REG_SZ digits, as Windows writes its build: a sign, a space, a revision after a dot or
    // more than 32 bits is no build.
    windows.build = text::ParseDigits(*text);
    if (windows.build)
      break;
    log.Note(text::Concat({place.where, ": ", name, " \"", *text, "\" is not a build number"}));
  }
}

}  // namespace detail

}  // namespace survey

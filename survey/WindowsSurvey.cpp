// The computer's Windows, as its registry says: HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/runtime/Text.h"
#include "survey/Reading.h"
#include "survey/SurveyParts.h"

namespace survey {

namespace {

// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, where Windows says what it is.
constexpr char kCurrentVersionPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// REG_SZ digits, as Windows writes its build; nullopt for anything else (a sign, a space, a
// revision after a dot, more than 32 bits).
std::optional<std::uint32_t> BuildNumber(std::string_view text) {
  std::uint32_t build = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, build);
  if (text.empty() || error != std::errc() || stop != end)
    return std::nullopt;
  return build;
}

}  // namespace

namespace detail {

void SurveyWindows(const SurveyOptions& options, MachineSurvey& machine) {
  // No entry's answer rests on these values: what cannot be read is a note, against no scope.
  Log log = Log::NotesOnly(machine);
  // The native view: a 32-bit reader on 64-bit Windows would otherwise read Wow6432Node's copy.
  const Place place = PlaceOf(options.bothViews ? kView64 : kViewNative, kCurrentVersionPath, "");
  const regapi::UniqueKey key =
      OpenForReading(options.root, Wide(kCurrentVersionPath),
                     options.bothViews ? regapi::kKeyWow64_64Key : 0, place, log);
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
    windows.build = BuildNumber(*text);
    if (windows.build)
      break;
    log.Note(text::Concat({place.where, ": ", name, " \"", *text, "\" is not a build number"}));
  }
}

}  // namespace detail

}  // namespace survey

// The survey's tables of facts, each once: Release values, the generations, the names of
// architectures and of runtime states. The companion asks these; it keeps no copy.
#include <algorithm>
#include <array>
#include <iterator>

#include "platform/runtime/Text.h"
#include "survey/Survey.h"
#include "survey/SurveyParts.h"

namespace survey {

namespace {

// The lowest v4\Full Release value of each product, oldest first, and the highest value
// documented for the newest, as Microsoft lists them in "Determine which .NET Framework
// versions are installed" (learn.microsoft.com/dotnet/framework/install/how-to-determine-which-
// versions-are-installed): 4.8.1 writes 533320 on Windows 11 2022 and 2023 Update, 533509 on
// Windows 11 2025 Update and 533325 on every other system.
struct ReleaseMinimum {
  std::uint32_t release;
  const char* product;
};
constexpr ReleaseMinimum kReleaseMinimums[] = {
    {378389, "4.5"},   {378675, "4.5.1"}, {379893, "4.5.2"}, {393295, "4.6"},
    {394254, "4.6.1"}, {394802, "4.6.2"}, {460798, "4.7"},   {461308, "4.7.1"},
    {461808, "4.7.2"}, {528040, "4.8"},   {533320, "4.8.1"},
};
// Only a value above this one may be a product the table does not know yet.
constexpr std::uint32_t kNewestDocumentedRelease = 533509;

// The same products' names alone, for a usage text.
constexpr auto kReleaseProducts = [] {
  std::array<const char*, std::size(kReleaseMinimums)> names{};
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = kReleaseMinimums[i].product;
  return names;
}();

// Newest first. Paths of keys not under NDP are below SOFTWARE\Microsoft.
constexpr FrameworkGeneration kGenerations[] = {
    {"4.0 Full", "v4\\Full", true, false, nullptr, InstallRule::InstallValue},
    {"4.0 Client", "v4\\Client", false, false, nullptr, InstallRule::InstallValue},
    {"4.0", "v4.0", false, false, nullptr, InstallRule::DeprecatedOnly},
    {"3.5", "v3.5", false, true, nullptr, InstallRule::InstallValue},
    {"3.0", "v3.0", false, true, nullptr, InstallRule::InstallSuccess},
    {"2.0", "v2.0.50727", false, true, nullptr, InstallRule::InstallValue},
    {"1.1", "v1.1.4322", false, true, nullptr, InstallRule::InstallValue},
    {"1.0", "Policy\\v1.0", false, true, ".NETFramework\\Policy\\v1.0", InstallRule::PolicyValue},
};

}  // namespace

std::string FrameworkProductForRelease(std::uint32_t release) {
  const auto after = std::upper_bound(
      std::begin(kReleaseMinimums), std::end(kReleaseMinimums), release,
      [](std::uint32_t value, const ReleaseMinimum& minimum) { return value < minimum.release; });
  if (after == std::begin(kReleaseMinimums))
    return std::string();
  std::string product = std::prev(after)->product;
  if (after == std::end(kReleaseMinimums) && release > kNewestDocumentedRelease)
    product += " or later";
  return product;
}

std::optional<std::uint32_t> MinimumReleaseOf(std::string_view product) {
  for (const ReleaseMinimum& minimum : kReleaseMinimums) {
    if (product == minimum.product)
      return minimum.release;
  }
  return std::nullopt;
}

std::span<const char* const> ReleaseProducts() {
  return kReleaseProducts;
}

std::span<const FrameworkGeneration> FrameworkGenerations() {
  return kGenerations;
}

const char* ArchitectureOfMachine(std::uint16_t imageFileMachine) {
  switch (imageFileMachine) {
    case 0x014c:  // IMAGE_FILE_MACHINE_I386
      return "x86";
    case 0x8664:  // IMAGE_FILE_MACHINE_AMD64
      return "x64";
    case 0xAA64:  // IMAGE_FILE_MACHINE_ARM64
      return "arm64";
    case 0x01c4:  // IMAGE_FILE_MACHINE_ARMNT
      return "arm";
    default:
      return "";
  }
}

const char* RuntimeKindToken(RuntimeKind kind) {
  return kind == RuntimeKind::Sdk ? "sdk" : "runtime";
}

std::string_view RuntimeShownName(RuntimeKind kind, std::string_view name) {
  return kind == RuntimeKind::Sdk ? "SDK" : name;
}

std::span<const RuntimeNaming> SurveyedRuntimes() {
  static constexpr RuntimeNaming kRuntimes[] = {
      {detail::kNetCoreAppName, "netcore"},
      {detail::kAspNetCoreName, "aspnetcore"},
      {detail::kWindowsDesktopName, "windowsdesktop"},
      {detail::kSdkName, "sdk"},
  };
  return kRuntimes;
}

const char* SurveyedRuntimeName(std::string_view name) {
  for (const RuntimeNaming& runtime : SurveyedRuntimes()) {
    if (text::EqualsIgnoringAsciiCase(name, runtime.name) ||
        text::EqualsIgnoringAsciiCase(name, runtime.word))
      return runtime.name;
  }
  return nullptr;
}

const char* RuntimeStateToken(RuntimeState state) {
  switch (state) {
    case RuntimeState::Installed:
      return "installed";
    case RuntimeState::Incomplete:
      return "incomplete";
    case RuntimeState::RegisteredOnly:
      return "registered_only";
    case RuntimeState::Unverified:
      return "unverified";
  }
  return "";
}

}  // namespace survey

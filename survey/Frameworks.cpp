// The .NET Framework generations of one machine, from each registry view. Which keys and values
// mean what is listed in Survey.h, beside FrameworkEntry; the generations are Facts.cpp's.
#include <algorithm>
#include <iterator>
#include <span>

#include "platform/runtime/Text.h"
#include "survey/Reading.h"
#include "survey/RegistryView.h"
#include "survey/Survey.h"
#include "survey/SurveyParts.h"

namespace survey::detail {

namespace {

std::string PathOf(const FrameworkGeneration& generation) {
  return generation.path != nullptr ? generation.path
                                    : kNdpBelowMicrosoft + std::string(generation.key);
}

// The NDP sub-key whose default value "deprecated" marks the entry, as the window's scan reads
// it (v4 for v4\Full); empty for a key not under NDP.
std::string DeprecationPathOf(const FrameworkGeneration& generation) {
  if (generation.path != nullptr)
    return std::string();
  const std::string key = generation.key;
  return kNdpBelowMicrosoft + key.substr(0, key.find('\\'));
}

// Where 1.0's version and service pack are: the standard component first, then the one of the
// Media Center and Tablet PC editions.
constexpr const char* kFramework10Components[] = {
    "Active Setup\\Installed Components\\{78705f0d-e8db-4b2d-8193-982bdda15ecd}",
    "Active Setup\\Installed Components\\{FDC11A6F-17D1-48f9-9EA3-9051954BAA24}",
};
// 1.0's build: a value or a sub-key of this name under its policy key.
constexpr char kFramework10Build[] = "3705";

// One view's SOFTWARE\Microsoft, and how keys below it are opened and named.
class ViewReader {
 public:
  ViewReader(regapi::Key microsoft, const char* label, Log& log)
      : microsoft_(microsoft), label_(label), log_(log) {}

  // The key at path below SOFTWARE\Microsoft; failures count against scope.
  regapi::UniqueKey Open(const std::string& path, const char* scope, Place* place) const {
    *place = PlaceOf(label_, path, scope);
    return OpenForReading(microsoft_, Wide(path), 0, *place, log_);
  }
  // One value of the key at path, in one step; failures count against scope.
  std::optional<std::string> String(const std::string& path, const char* scope,
                                    const char* name) const {
    return ReadStringAt(microsoft_, Wide(path), 0, PlaceOf(label_, path, scope), name, log_);
  }
  std::optional<std::int32_t> Integer(const std::string& path, const char* scope,
                                      const char* name) const {
    return ReadIntegerAt(microsoft_, Wide(path), 0, PlaceOf(label_, path, scope), name, log_);
  }
  const char* Label() const { return label_; }
  Log& GetLog() const { return log_; }

 private:
  regapi::Key microsoft_;
  const char* label_;
  Log& log_;
};

bool IsOne(const std::optional<std::int32_t>& value) {
  return value.has_value() && *value == 1;
}

bool IsDeprecated(const ViewReader& view, const FrameworkGeneration& generation) {
  const std::string path = DeprecationPathOf(generation);
  if (path.empty())
    return false;
  return view.String(path, generation.key, "") == "deprecated";
}

// "1,0,3705,3": the version "1.0.3705.3" and the service pack 3.
void ReadFramework10Component(const ViewReader& view, const FrameworkGeneration& generation,
                              FrameworkEntry& entry) {
  for (const char* path : kFramework10Components) {
    const std::optional<std::string> version = view.String(path, generation.key, "Version");
    if (!version)
      continue;
    entry.version = *version;
    std::replace(entry.version.begin(), entry.version.end(), ',', '.');
    // The service pack: the last field, when it is a number of at most nine digits (which fits
    // the signed 32 bits that SP is everywhere else).
    const std::size_t last = version->rfind(',');
    const std::string_view servicePack = last == std::string::npos
                                             ? std::string_view()
                                             : std::string_view(*version).substr(last + 1);
    if (servicePack.size() <= 9) {
      if (const std::optional<std::uint32_t> number = text::ParseDigits(servicePack))
        entry.servicePack = static_cast<std::int32_t>(*number);
    }
    return;
  }
}

// Microsoft documented 1.0's build both as a value and as a sub-key of the policy key.
bool HasFramework10Build(KeyReader& reader) {
  if (reader.Has(kFramework10Build))
    return true;
  const std::vector<KeyName> names = reader.SubKeyNames();
  return std::any_of(names.begin(), names.end(),
                     [](const KeyName& name) { return name.shown == kFramework10Build; });
}

std::optional<FrameworkEntry> ReadGeneration(const ViewReader& view,
                                             const FrameworkGeneration& generation) {
  const std::string path = PathOf(generation);
  Place place;
  const regapi::UniqueKey key = view.Open(path, generation.key, &place);
  if (!key)
    return std::nullopt;
  const bool deprecated = IsDeprecated(view, generation);
  if (generation.rule == InstallRule::DeprecatedOnly && !deprecated)
    return std::nullopt;

  FrameworkEntry entry;
  entry.product = generation.product;
  entry.key = generation.key;
  KeyReader reader(key.get(), place, view.GetLog());
  bool installed = false;
  if (generation.rule == InstallRule::PolicyValue) {
    installed = HasFramework10Build(reader);
    ReadFramework10Component(view, generation, entry);
  } else {
    entry.version = reader.String("Version").value_or("");
    entry.servicePack = reader.Integer("SP");
  }
  if (generation.rule == InstallRule::InstallValue) {
    installed = IsOne(reader.Integer("Install"));
  } else if (generation.rule == InstallRule::InstallSuccess) {
    installed = IsOne(view.Integer(path + "\\Setup", generation.key, "InstallSuccess"));
  }
  if (generation.byRelease) {
    if (const std::optional<std::int32_t> release = reader.Integer("Release")) {
      entry.release = static_cast<std::uint32_t>(*release);
      const std::string product = FrameworkProductForRelease(*entry.release);
      if (!product.empty())
        entry.product = product;
    }
  }
  entry.state = deprecated  ? EntryState::Deprecated
                : installed ? EntryState::Installed
                            : EntryState::NotInstalled;
  entry.views.push_back(view.Label());
  return entry;
}

bool SameButViews(const FrameworkEntry& a, const FrameworkEntry& b) {
  return a.product == b.product && a.key == b.key && a.version == b.version &&
         a.servicePack == b.servicePack && a.release == b.release && a.state == b.state;
}

}  // namespace

void SurveyFrameworks(const SurveyOptions& options, MachineSurvey& machine) {
  Log log(machine);
  const std::span<const View> views = ViewsOf(options);
  // Each view's SOFTWARE\Microsoft, opened once in the view: an open of a key below SOFTWARE is
  // what the system redirects to the 32-bit view's Wow6432Node, and what lies below it stays in
  // its view.
  regapi::UniqueKey roots[std::size(kBothViews)];
  for (std::size_t v = 0; v < views.size(); ++v) {
    roots[v] = OpenForReading(options.root, Wide(kMicrosoftKeyPath), views[v].samView,
                              PlaceOf(views[v].label, kMicrosoftKeyPath, kAllFrameworksScope), log);
    // NDP itself is opened only to say when it is there but closed to us: Windows checks the
    // access of the key an open ends at, so its version keys may still open by their paths.
    if (roots[v]) {
      const std::string ndp(kNdpBelowMicrosoft, std::string_view(kNdpBelowMicrosoft).size() - 1);
      OpenForReading(roots[v].get(), Wide(ndp), 0,
                     PlaceOf(views[v].label, ndp, kAllFrameworksScope), log);
    }
  }
  for (const FrameworkGeneration& generation : FrameworkGenerations()) {
    const std::size_t first = machine.frameworks.size();
    for (std::size_t v = 0; v < views.size(); ++v) {
      if (!roots[v])
        continue;
      std::optional<FrameworkEntry> entry =
          ReadGeneration(ViewReader(roots[v].get(), views[v].label, log), generation);
      if (!entry)
        continue;
      const auto same = std::find_if(
          machine.frameworks.begin() + static_cast<std::ptrdiff_t>(first), machine.frameworks.end(),
          [&](const FrameworkEntry& listed) { return SameButViews(listed, *entry); });
      if (same != machine.frameworks.end()) {
        same->views.push_back(views[v].label);
      } else {
        machine.frameworks.push_back(std::move(*entry));
      }
    }
  }
}

}  // namespace survey::detail

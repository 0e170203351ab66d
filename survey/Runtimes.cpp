// .NET (Core) and .NET 5+ runtimes and SDKs: what setup wrote in the registry, and what the
// install folders hold. The registry is the installer's record, the folders are the truth on
// this machine: a version counts as installed when its folder holds what the .NET host loads.
// The registry alone misses some (the ASP.NET Core runtime wrote no central record before 2024,
// only its own older key), the folders alone miss a location that is not a default one.
#include <algorithm>
#include <span>

#include "platform/runtime/FolderApi.h"
#include "platform/runtime/Text.h"
#include "survey/Reading.h"
#include "survey/RegistryView.h"
#include "survey/Survey.h"
#include "survey/SurveyParts.h"

namespace survey::detail {

namespace {

constexpr char kInstalledVersionsPath[] = "SOFTWARE\\dotnet\\Setup\\InstalledVersions";
// The ASP.NET Core shared framework's own record, older than the central one: a key
// v<major.minor> holding a key per version.
constexpr char kAspNetCorePath[] = "SOFTWARE\\Microsoft\\ASP.NET Core\\Shared Framework";

// What the survey lists: where setup records each one's versions (below
// InstalledVersions\<arch>), where they are installed (below a dotnet folder), and the file in
// a version's folder that the .NET host needs.
struct Product {
  RuntimeKind kind;
  const char* name;
  const char* keyPath;
  const char* folderPath;
  const char* hostFile;
};
constexpr Product kProducts[] = {
    {RuntimeKind::Runtime, kNetCoreAppName, "sharedfx\\Microsoft.NETCore.App",
     "shared\\Microsoft.NETCore.App", "Microsoft.NETCore.App.deps.json"},
    {RuntimeKind::Runtime, kAspNetCoreName, "sharedfx\\Microsoft.AspNetCore.App",
     "shared\\Microsoft.AspNetCore.App", "Microsoft.AspNetCore.App.deps.json"},
    {RuntimeKind::Runtime, kWindowsDesktopName, "sharedfx\\Microsoft.WindowsDesktop.App",
     "shared\\Microsoft.WindowsDesktop.App", "Microsoft.WindowsDesktop.App.deps.json"},
    {RuntimeKind::Sdk, kSdkName, "sdk", "sdk", "dotnet.dll"},
};
// Where a remote computer says what it is.
constexpr char kEnvironmentPath[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Where to look for installed versions on disk, and the architecture installed there.
struct Location {
  std::string path;
  std::string architecture;
};

// Paths name the same folder when they differ only in ASCII case, the separators, or a trailing
// separator (as the file system sees them).
std::string FolderKey(std::string_view path) {
  std::string key = text::AsciiLower(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  while (key.size() > 1 && key.back() == '\\')
    key.pop_back();
  return key;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    return folder + std::string(name);
  return folder + "\\" + std::string(name);
}

// "X:\..." or "\\server\...": a path that means the same whoever reads it. Anything else (".",
// "dotnet", "\dotnet", "X:dotnet") depends on a current folder, and no folder of ours is one.
bool IsAbsolutePath(std::string_view path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && separator(path[2]);
  const bool share =
      path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
  return drive || share;
}

class Merger {
 public:
  void FromRegistry(RuntimeKind kind, const std::string& name, const std::string& version,
                    const std::string& architecture, const std::string& location) {
    RuntimeEntry& entry = At(kind, name, version, architecture);
    entry.fromRegistry = true;
    if (entry.location.empty())
      entry.location = location;
  }
  void FromFolder(RuntimeKind kind, const std::string& name, const std::string& version,
                  const Location& location, bool complete) {
    RuntimeEntry& entry = At(kind, name, version, location.architecture);
    // The folder it was found in says more than where setup said it would be; of two folders,
    // the one the host can load from.
    const bool better = !entry.fromFolder || (complete && entry.state != RuntimeState::Installed);
    if (better) {
      entry.location = location.path;
      entry.state = complete ? RuntimeState::Installed : RuntimeState::Incomplete;
    }
    entry.fromFolder = true;
  }

  // By name, then version newest first (two texts of one precedence bytewise, the greater
  // first), then architecture. A record without a folder is RegisteredOnly where the folders
  // were read, else Unverified.
  std::vector<RuntimeEntry> Sorted(bool foldersRead) && {
    std::vector<RuntimeEntry> entries = std::move(entries_);
    for (RuntimeEntry& entry : entries) {
      if (!entry.fromFolder)
        entry.state = foldersRead ? RuntimeState::RegisteredOnly : RuntimeState::Unverified;
    }
    std::sort(entries.begin(), entries.end(), [](const RuntimeEntry& a, const RuntimeEntry& b) {
      if (a.name != b.name)
        return a.name < b.name;
      // Every version here passed IsVersionText, so it parses.
      if (const int order = Compare(*Version::Parse(a.version), *Version::Parse(b.version));
          order != 0) {
        return order > 0;
      }
      if (a.version != b.version)
        return a.version > b.version;
      if (a.architecture != b.architecture)
        return a.architecture < b.architecture;
      return a.kind < b.kind;
    });
    return entries;
  }

 private:
  RuntimeEntry& At(RuntimeKind kind, const std::string& name, const std::string& version,
                   const std::string& architecture) {
    // A handful of entries on any real machine: a search costs less code than a tree.
    for (RuntimeEntry& entry : entries_) {
      if (entry.kind == kind && entry.name == name && entry.version == version &&
          entry.architecture == architecture) {
        return entry;
      }
    }
    RuntimeEntry& entry = entries_.emplace_back();
    entry.kind = kind;
    entry.name = name;
    entry.version = version;
    entry.architecture = architecture;
    return entry;
  }

  std::vector<RuntimeEntry> entries_;
};

// What the registry says, gathered before the folders are read.
struct Records {
  std::vector<Location> locations;    // absolute InstallLocations, to scan
  std::vector<Location> hostFolders;  // sharedhost's Path of each architecture
};

// The value names of the key at path below base that are versions.
std::vector<std::string> VersionValues(regapi::Key base, const char* path, const Place& place,
                                       Log& log) {
  const Place here = place.Below(path);
  const regapi::UniqueKey key = OpenForReading(base, Wide(path), 0, here, log);
  if (!key)
    return {};
  std::vector<std::string> versions = KeyReader(key.get(), here, log).ValueNames();
  std::erase_if(versions, [](const std::string& name) { return !IsVersionText(name); });
  return versions;
}

// SOFTWARE\dotnet\Setup\InstalledVersions\<arch>: one key per architecture.
void ReadInstalledVersions(const SurveyOptions& options, Merger& merger, Records& records,
                           Log& log) {
  // Setup writes these keys in the 32-bit view whatever the architecture it installs.
  const View view = options.bothViews ? k32BitView : kOwnView;
  const Place place = PlaceOf(view.label, kInstalledVersionsPath, kRuntimesScope);
  const regapi::UniqueKey versions =
      OpenForReading(options.root, Wide(kInstalledVersionsPath), view.samView, place, log);
  if (!versions)
    return;
  for (const KeyName& architecture : KeyReader(versions.get(), place, log).SubKeyNames()) {
    const Place archPlace = place.Below(architecture.shown);
    const regapi::UniqueKey archKey =
        OpenForReading(versions.get(), architecture.exact, 0, archPlace, log);
    if (!archKey)
      continue;
    const std::string location =
        KeyReader(archKey.get(), archPlace, log).String("InstallLocation").value_or("");
    if (IsAbsolutePath(location)) {
      records.locations.push_back({location, architecture.shown});
    } else if (!location.empty()) {
      log.Note(archPlace.where + ": InstallLocation \"" + location +
               "\" is not an absolute path; not scanned");
    }
    const std::string host =
        ReadStringAt(archKey.get(), u"sharedhost", 0, archPlace.Below("sharedhost"), "Path", log)
            .value_or("");
    if (!host.empty())
      records.hostFolders.push_back({host, architecture.shown});
    for (const Product& product : kProducts) {
      for (const std::string& version :
           VersionValues(archKey.get(), product.keyPath, archPlace, log)) {
        merger.FromRegistry(product.kind, product.name, version, architecture.shown, location);
      }
    }
  }
}

// SOFTWARE\Microsoft\ASP.NET Core\Shared Framework\v<major.minor>\<version>, in each view: the
// 64-bit view's records are the native architecture's, the 32-bit view's x86's. A version key
// without InstallLocation is where its architecture's shared host is.
void ReadAspNetCoreRecords(const SurveyOptions& options, const std::string& nativeArchitecture,
                           Merger& merger, const Records& records, Log& log) {
  for (const View& view : ViewsOf(options)) {
    const std::string architecture =
        view.samView == regapi::kKeyWow64_32Key ? "x86" : nativeArchitecture;
    const Place place = PlaceOf(view.label, kAspNetCorePath, kRuntimesScope);
    const regapi::UniqueKey shared =
        OpenForReading(options.root, Wide(kAspNetCorePath), view.samView, place, log);
    if (!shared)
      continue;
    const auto host =
        std::find_if(records.hostFolders.begin(), records.hostFolders.end(),
                     [&](const Location& folder) { return folder.architecture == architecture; });
    const std::string hostFolder = host != records.hostFolders.end() ? host->path : "";
    for (const KeyName& line : KeyReader(shared.get(), place, log).SubKeyNames()) {
      const Place linePlace = place.Below(line.shown);
      const regapi::UniqueKey lineKey = OpenForReading(shared.get(), line.exact, 0, linePlace, log);
      if (!lineKey)
        continue;
      for (const KeyName& version : KeyReader(lineKey.get(), linePlace, log).SubKeyNames()) {
        if (!IsVersionText(version.shown))
          continue;
        std::string location = ReadStringAt(lineKey.get(), version.exact, 0,
                                            linePlace.Below(version.shown), "InstallLocation", log)
                                   .value_or("");
        if (location.empty())
          location = hostFolder;
        merger.FromRegistry(RuntimeKind::Runtime, kAspNetCoreName, version.shown, architecture,
                            location);
      }
    }
  }
}

// A remote computer's architecture, from its PROCESSOR_ARCHITECTURE; "" when it cannot be read.
std::string RemoteArchitecture(const SurveyOptions& options, Log& log) {
  const View view = NativeViewOf(options);
  const Place place = PlaceOf(view.label, kEnvironmentPath, kRuntimesScope);
  const std::string value = ReadStringAt(options.root, Wide(kEnvironmentPath), view.samView, place,
                                         "PROCESSOR_ARCHITECTURE", log)
                                .value_or("");
  const std::pair<const char*, const char*> known[] = {
      {"AMD64", "x64"}, {"x86", "x86"}, {"ARM64", "arm64"}};
  for (const auto& [word, architecture] : known) {
    if (text::EqualsIgnoringAsciiCase(value, word))
      return architecture;
  }
  return "";
}

std::vector<std::string> VersionFolders(const std::string& path) {
  std::vector<std::string> names;
  if (folderapi::ListSubFolders(path, &names) != folderapi::kSuccess)
    return {};
  std::erase_if(names, [](const std::string& name) { return !IsVersionText(name); });
  return names;
}

// The default places: <programFiles>\dotnet is the native architecture's (on arm64 with the
// emulated x64 installs in its x64\), <programFilesX86>\dotnet x86's.
void AddDefaultLocations(const SurveyOptions& options, const std::string& nativeArchitecture,
                         std::vector<Location>& locations) {
  if (!options.programFiles.empty()) {
    const std::string dotnet = JoinPath(options.programFiles, "dotnet");
    locations.push_back({dotnet, nativeArchitecture});
    if (nativeArchitecture == "arm64")
      locations.push_back({JoinPath(dotnet, "x64"), "x64"});
  }
  if (!options.programFilesX86.empty())
    locations.push_back({JoinPath(options.programFilesX86, "dotnet"), "x86"});
}

// Setup's locations first, then the default places: a folder named twice (two architectures'
// InstallLocation, or setup's and a default one) is read once, with the first one's
// architecture, so a default folder that setup named is read with the architecture setup gave.
void ReadFolders(const std::vector<Location>& locations, Merger& merger) {
  std::vector<std::string> seen;
  for (const Location& location : locations) {
    const std::string key = FolderKey(location.path);
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      continue;
    seen.push_back(key);
    for (const Product& product : kProducts) {
      const std::string folder = JoinPath(location.path, product.folderPath);
      for (const std::string& version : VersionFolders(folder)) {
        const bool complete =
            folderapi::FileExists(JoinPath(JoinPath(folder, version), product.hostFile));
        merger.FromFolder(product.kind, product.name, version, location, complete);
      }
    }
  }
}

}  // namespace

void SurveyRuntimes(const SurveyOptions& options, MachineSurvey& machine) {
  Log log(machine);
  machine.nativeArchitecture =
      options.scanFolders ? options.nativeArchitecture : RemoteArchitecture(options, log);
  Merger merger;
  Records records;
  ReadInstalledVersions(options, merger, records, log);
  ReadAspNetCoreRecords(options, machine.nativeArchitecture, merger, records, log);
  if (options.scanFolders) {
    std::vector<Location> locations = std::move(records.locations);
    AddDefaultLocations(options, machine.nativeArchitecture, locations);
    ReadFolders(locations, merger);
  } else {
    log.Note(kFoldersNotScannedNote);
  }
  machine.runtimes = std::move(merger).Sorted(options.scanFolders);
}

}  // namespace survey::detail

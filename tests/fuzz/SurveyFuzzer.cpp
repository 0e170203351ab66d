// The survey against random registry trees and folders. Each input is decoded into a plan: the
// keys of every .NET Framework generation in the 64-bit and the 32-bit tree (SOFTWARE and
// SOFTWARE\Wow6432Node), setup's InstalledVersions keys for .NET 5+, the install folders, and
// the survey's options. The plan is built in the in-memory registry and folders, surveyed, and
// what the machine must hold is worked out a second time from the plan alone, without the
// survey's code: the entries, their states and views, the runtimes with where each was seen, and
// how many notes the hostile parts of the plan call for, and which entry and value each read
// failure names. The survey reads with the wide calls, so every text the plan built in ANSI
// bytes comes back as those bytes taken as Latin-1 (the stand-in's code page), in UTF-8. A
// runtime's state follows from the folders: installed where the file the host loads is there,
// incomplete where it is not, registered-only or unverified where only the registry names it.
// Nothing may be raised, no key may stay open, and any disagreement aborts with the plan's
// details, so libFuzzer keeps the input.
//
// What is taken from the stand-ins rather than the plan: the order in which the registry lists
// InstalledVersions' sub-keys (the conformance cases prove it), and the rules of reading a value
// that the scan fuzzer's model states as well (which types read as text).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry/memory/MemoryRegistry.h"
#include "platform/runtime/memory/MemoryFolders.h"
#include "survey/Survey.h"
#include "tests/fuzz/Printable.h"
#include "tests/fuzz/ScanInput.h"

namespace {

using scanfuzz::ByteReader;
using scanfuzz::Folded;
using scanfuzz::ValuePlan;

// ---- the plan ----------------------------------------------------------------------------

// Every key the survey reads for the .NET Framework, below one tree's SOFTWARE\Microsoft.
enum KeySlot {
  kV4,
  kV4Full,
  kV4Client,
  kV40,
  kV35,
  kV30,
  kV30Setup,
  kV20,
  kV11,
  kPolicy10,
  kPolicy10Build,
  kComponent10,
  kComponent10Tablet,
  kSlotCount
};
const char* const kSlotPaths[kSlotCount] = {
    "NET Framework Setup\\NDP\\v4",
    "NET Framework Setup\\NDP\\v4\\Full",
    "NET Framework Setup\\NDP\\v4\\Client",
    "NET Framework Setup\\NDP\\v4.0",
    "NET Framework Setup\\NDP\\v3.5",
    "NET Framework Setup\\NDP\\v3.0",
    "NET Framework Setup\\NDP\\v3.0\\Setup",
    "NET Framework Setup\\NDP\\v2.0.50727",
    "NET Framework Setup\\NDP\\v1.1.4322",
    ".NETFramework\\Policy\\v1.0",
    ".NETFramework\\Policy\\v1.0\\3705",
    "Active Setup\\Installed Components\\{78705f0d-e8db-4b2d-8193-982bdda15ecd}",
    "Active Setup\\Installed Components\\{FDC11A6F-17D1-48f9-9EA3-9051954BAA24}",
};

struct KeyPlan {
  bool present = false;
  bool denyOpen = false;
  std::vector<ValuePlan> values;
};

struct TreePlan {
  bool denyMicrosoft = false;
  KeyPlan keys[kSlotCount];
};

// The runtime names the survey knows, and one it must pass over.
const char* const kFrameworkNames[] = {"Microsoft.NETCore.App", "Microsoft.AspNetCore.App",
                                       "Microsoft.WindowsDesktop.App", "Microsoft.Unknown.App"};
constexpr std::size_t kKnownNames = 3;
constexpr std::size_t kNameSlots = 5;  // the four above, then sdk

struct VersionKeyPlan {
  bool present = false;
  bool denyOpen = false;
  std::vector<std::string> valueNames;
};

struct ArchPlan {
  std::string name;
  bool denyOpen = false;
  std::optional<ValuePlan> installLocation;
  VersionKeyPlan versions[kNameSlots];
};

// A version folder, and what stands where the host looks for its file.
enum class Marker { None, File, Folder };
struct VersionFolder {
  std::string name;
  Marker marker = Marker::None;
};

struct FolderPlan {
  bool present = false;
  bool denyList = false;
  bool isFile = false;
  std::vector<VersionFolder> versions;
};

struct RootPlan {
  FolderPlan folders[kNameSlots];
};

struct Plan {
  bool bothViews = false;
  bool scanFolders = false;
  bool dotnetIn32 = false;  // setup's keys under Wow6432Node, else under SOFTWARE
  TreePlan trees[2];        // [0] SOFTWARE, [1] SOFTWARE\Wow6432Node
  bool installedVersions = false;
  bool installedVersionsDenied = false;
  std::vector<ArchPlan> archs;
  RootPlan roots[4];
  std::string programFiles;
  std::string programFilesX86;
  std::string nativeArchitecture;
};

const char* const kRootPaths[] = {"C:\\Program Files\\dotnet", "C:\\Program Files (x86)\\dotnet",
                                  "D:\\dn", "C:\\Program Files\\dotnet\\x64"};
const char* const kLocations[] = {"C:\\Program Files\\dotnet",
                                  "C:\\Program Files\\dotnet\\",
                                  "c:\\program files\\DOTNET",
                                  "C:\\Program Files (x86)\\dotnet\\",
                                  "D:\\dn",
                                  "E:\\missing",
                                  "",
                                  "\xe9\\x",
                                  ".",
                                  "\\\\server\\dn",
                                  "D:dn"};
const char* const kProgramFiles[] = {"C:\\Program Files", "C:\\Program Files (x86)\\",
                                     "c:\\PROGRAM FILES", "D:\\", ""};
const char* const kArchNames[] = {"x64", "x86", "arm64", "X64", "\xff\x01", "x64 "};
const char* const kNativeArchitectures[] = {"x64", "x86", "arm64", ""};
const char* const kVersionNames[] = {
    "8.0.5",           "8.0.10",      "6.0.30", "8.0",          "9.0.0-preview.1",
    "9.0.0-PREVIEW.1", "8.0.5+build", "latest", "1.2.3.4.5",    "\xff\x80",
    "8.0.5-",          "10.0.100",    "8.0.05", "1234567890.1", "8.0.5 ",
    "9.0.0-rc.2",      "9.0.0-rc.10", "8.0.0",  "9.0.0-rc.2+b", "8.0.5+a+b",
    "9.0.0-rc.02"};
const char* const kValueNames[] = {"",       "Version", "SP",      "Install",        "Release",
                                   "3705",   "VERSION", "install", "InstallSuccess", "sp",
                                   "RELEASE"};
const char* const kTexts[] = {"deprecated", "Deprecated", "4.8.09037", "1,0,3705,3",
                              "1,0,3705",   "1,0,3705,",  "3321-3705", "1,0,3705,1234567890",
                              "",           "\xe9t\xe9",  "1,0,3705,x"};
constexpr std::uint32_t kReleases[] = {378389, 378675, 379893, 393295, 394254, 394802,
                                       460798, 461308, 461808, 528040, 533320};
// 4.8.1's value on Windows 11 2025 Update, the highest documented; only above it is a product
// unknown to the table.
constexpr std::uint32_t kNewest481Release = 533509;
// The values whose neighbours the generator tries: every minimum and the last edges.
constexpr std::uint32_t kReleaseEdges[] = {378389, 378675, 379893, 393295, 394254, 394802, 460798,
                                           461308, 461808, 528040, 533320, 533325, 533509};

template <typename T, std::size_t N>
const T& Pick(ByteReader& in, const T (&table)[N]) {
  return table[in.Byte() % N];
}

std::string Le32(std::uint32_t number) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(number >> (8 * i));
  return bytes;
}

std::string ValueBytes(ByteReader& in) {
  switch (in.Byte() % 8) {
    case 0:
      return std::string(Pick(in, kTexts)) + std::string(1, '\0');
    case 1:
      return Pick(in, kTexts);  // stored without its NUL
    case 2:
      return Le32(in.Byte() % 3);
    case 3:
      return Le32(Pick(in, kReleaseEdges) + static_cast<std::uint32_t>(in.Byte() % 3) - 1);
    case 4:
      return in.Bytes(4);
    case 5:
      return in.Bytes(in.Byte() % 9);
    case 6:
      return "";
    default:
      return in.Bytes(in.Byte());
  }
}

// Values with distinct names, as the registry holds them (names fold to one key).
std::vector<ValuePlan> Values(ByteReader& in, std::size_t count) {
  std::vector<ValuePlan> values;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < count; ++i) {
    ValuePlan value;
    value.name = Pick(in, kValueNames);
    // Numbers half the time, so that Install and Release read: the type table's own mix is
    // mostly something else.
    if ((in.Byte() & 1) != 0)
      value.type = scanfuzz::kRegDword;
    else
      value.type = scanfuzz::detail::ValueTypeOf(in);
    value.bytes = ValueBytes(in);
    if (seen.insert(Folded(value.name)).second)
      values.push_back(std::move(value));
  }
  return values;
}

std::vector<std::string> Names(ByteReader& in, std::size_t count) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = Pick(in, kVersionNames);
    if (seen.insert(Folded(name)).second)
      names.push_back(std::move(name));
  }
  return names;
}

// One input in eight, by a hash no mutation aims at (as the scan fuzzer's long runs).
constexpr std::size_t kMaxRun = 2000;

Plan Decode(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  Plan plan;
  const std::uint8_t header = in.Byte();
  plan.bothViews = (header & 1) != 0;
  plan.scanFolders = (header & 2) != 0;
  plan.dotnetIn32 = (header & 4) != 0;
  plan.trees[0].denyMicrosoft = (header & 0x18) == 0x18;
  plan.trees[1].denyMicrosoft = (header & 0x60) == 0x60;
  for (TreePlan& tree : plan.trees) {
    for (KeyPlan& key : tree.keys) {
      const std::uint8_t flags = in.Byte();
      key.present = (flags & 1) != 0;
      key.denyOpen = (flags & 6) == 6;
      if (key.present)
        key.values = Values(in, (flags >> 3) % 5);
    }
  }
  const std::uint8_t dotnet = in.Byte();
  plan.installedVersions = (dotnet & 1) != 0;
  plan.installedVersionsDenied = (dotnet & 6) == 6;
  std::set<std::string> archNames;
  for (std::size_t a = 0; a < static_cast<std::size_t>((dotnet >> 3) % 4); ++a) {
    ArchPlan arch;
    arch.name = Pick(in, kArchNames);
    const std::uint8_t flags = in.Byte();
    arch.denyOpen = (flags & 3) == 3;
    if ((flags & 4) != 0) {
      ValuePlan location{"InstallLocation", scanfuzz::kRegSz,
                         std::string(Pick(in, kLocations)) + std::string(1, '\0')};
      if ((flags & 8) != 0)
        location.type = scanfuzz::detail::ValueTypeOf(in);
      arch.installLocation = location;
    }
    for (VersionKeyPlan& versions : arch.versions) {
      const std::uint8_t keyFlags = in.Byte();
      versions.present = (keyFlags & 1) != 0;
      versions.denyOpen = (keyFlags & 6) == 6;
      versions.valueNames = Names(in, (keyFlags >> 3) % 5);
    }
    // Now and then a value name longer than any buffer the registry's limits suggest, before
    // the versions (it sorts first).
    if ((flags & 0xC0) == 0xC0)
      arch.versions[kNameSlots - 1].valueNames.push_back("0" + std::string(20004, 'a'));
    // Now and then a key of very many values, most of them no versions.
    if ((flags & 0x30) == 0x30 && (dotnet & 0x80) != 0) {
      std::uint32_t hash = 2166136261u;
      for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
      const std::size_t run = hash >> 29 == 0 ? in.U16() % kMaxRun : in.U16() % 8;
      VersionKeyPlan& sdk = arch.versions[kNameSlots - 1];
      sdk.present = true;
      std::set<std::string> seen;
      for (const std::string& name : sdk.valueNames)
        seen.insert(Folded(name));
      for (std::size_t i = 0; i < run; ++i) {
        std::string name = (i % 3 == 0 ? "8.0." : "\x80x") + std::to_string(i);
        if (seen.insert(Folded(name)).second)
          sdk.valueNames.push_back(std::move(name));
      }
    }
    if (archNames.insert(Folded(arch.name)).second)
      plan.archs.push_back(std::move(arch));
  }
  for (RootPlan& root : plan.roots) {
    const std::uint8_t rootFlags = in.Byte();
    for (std::size_t slot = 0; slot < kNameSlots; ++slot) {
      if ((rootFlags >> slot & 1) == 0)
        continue;
      FolderPlan& folder = root.folders[slot];
      const std::uint8_t flags = in.Byte();
      folder.present = true;
      folder.denyList = (flags & 3) == 3;
      folder.isFile = (flags & 0xC) == 0xC;
      if (!folder.isFile) {
        for (std::string& name : Names(in, (flags >> 4) % 5)) {
          const std::uint8_t marker = in.Byte() % 4;
          if (!name.empty()) {
            folder.versions.push_back({std::move(name), marker == 3   ? Marker::Folder
                                                        : marker != 0 ? Marker::File
                                                                      : Marker::None});
          }
        }
      }
    }
  }
  plan.programFiles = Pick(in, kProgramFiles);
  plan.programFilesX86 = Pick(in, kProgramFiles);
  plan.nativeArchitecture = Pick(in, kNativeArchitectures);
  return plan;
}

// ---- building it -------------------------------------------------------------------------

const char* const kTreePrefixes[] = {"SOFTWARE\\", "SOFTWARE\\Wow6432Node\\"};
const char kInstalledVersions[] = "dotnet\\Setup\\InstalledVersions";

std::string VersionKeyPath(std::size_t slot) {
  return slot < kNameSlots - 1 ? std::string("sharedfx\\") + kFrameworkNames[slot] : "sdk";
}

// The file the .NET host loads from a version folder.
std::string MarkerName(std::size_t slot) {
  return slot < kNameSlots - 1 ? std::string(kFrameworkNames[slot]) + ".deps.json" : "dotnet.dll";
}

std::string FolderPath(std::size_t root, std::size_t slot) {
  return std::string(kRootPaths[root]) +
         (slot < kNameSlots - 1 ? std::string("\\shared\\") + kFrameworkNames[slot] : "\\sdk");
}

void Build(const Plan& plan) {
  memreg::Registry& registry = memreg::Registry::Instance();
  for (std::size_t t = 0; t < 2; ++t) {
    const TreePlan& tree = plan.trees[t];
    const std::string microsoft = std::string(kTreePrefixes[t]) + "Microsoft";
    bool any = tree.denyMicrosoft;
    for (const KeyPlan& key : tree.keys)
      any = any || key.present;
    if (!any)
      continue;
    const memreg::KeyBuilder root = registry.Key(microsoft);
    if (tree.denyMicrosoft)
      root.DenyOpen();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
      const KeyPlan& key = tree.keys[slot];
      if (!key.present)
        continue;
      const memreg::KeyBuilder built = root.Key(kSlotPaths[slot]);
      for (const ValuePlan& value : key.values)
        built.Value(value.name, value.type, value.bytes);
      if (key.denyOpen)
        built.DenyOpen();
    }
  }
  if (plan.installedVersions) {
    const memreg::KeyBuilder versions =
        registry.Key(std::string(kTreePrefixes[plan.dotnetIn32 ? 1 : 0]) + kInstalledVersions);
    if (plan.installedVersionsDenied)
      versions.DenyOpen();
    for (const ArchPlan& arch : plan.archs) {
      const memreg::KeyBuilder archKey = versions.Key(arch.name);
      if (arch.installLocation)
        archKey.Value(arch.installLocation->name, arch.installLocation->type,
                      arch.installLocation->bytes);
      for (std::size_t slot = 0; slot < kNameSlots; ++slot) {
        const VersionKeyPlan& plan = arch.versions[slot];
        if (!plan.present)
          continue;
        const memreg::KeyBuilder key = archKey.Key(VersionKeyPath(slot));
        for (const std::string& name : plan.valueNames)
          key.Dword(name, 1);
        if (plan.denyOpen)
          key.DenyOpen();
      }
      if (arch.denyOpen)
        archKey.DenyOpen();
    }
  }
  memfolders::Folders& folders = memfolders::Folders::Instance();
  for (std::size_t r = 0; r < std::size(plan.roots); ++r) {
    for (std::size_t slot = 0; slot < kNameSlots; ++slot) {
      const FolderPlan& folder = plan.roots[r].folders[slot];
      if (!folder.present)
        continue;
      const std::string path = FolderPath(r, slot);
      if (folder.isFile) {
        folders.AddFile(path);
        continue;
      }
      folders.Add(path);
      for (const VersionFolder& version : folder.versions) {
        const std::string marker = path + "\\" + version.name + "\\" + MarkerName(slot);
        if (version.marker == Marker::File)
          folders.AddFile(marker);
        else if (version.marker == Marker::Folder)
          folders.Add(marker);
        else
          folders.Add(path + "\\" + version.name);
      }
      if (folder.denyList)
        folders.DenyList(path);
    }
  }
}

// ---- the model ---------------------------------------------------------------------------

// A read failure as the model expects it: the entry's scope and the value's name.
using FailureKey = std::pair<std::string, std::string>;

struct Model {
  std::vector<survey::FrameworkEntry> frameworks;
  std::vector<survey::RuntimeEntry> runtimes;
  std::size_t notes = 0;
  std::vector<FailureKey> failures;
  std::string nativeArchitecture;

  // A note that is a read failure.
  void Failure(const std::string& scope, const std::string& value) {
    ++notes;
    failures.push_back({scope, value});
  }
};

// What the wide calls make of bytes the plan built with the ANSI calls: each byte a Latin-1
// character, written here as UTF-8.
std::string Latin1(const std::string& bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

const ValuePlan* FindValue(const KeyPlan& key, const std::string& name) {
  for (const ValuePlan& value : key.values) {
    if (Folded(value.name) == Folded(name))
      return &value;
  }
  return nullptr;
}

// A value read as text, as number: absent, unreadable (a failure), or its content.
struct Read {
  bool present = false;
  bool readable = false;
  std::string text;
  std::int32_t number = 0;
};

// Where a read's failure is counted: the entry's scope and the model.
struct Reading {
  Model& model;
  std::string scope;
};

Read AsText(const std::optional<ValuePlan>& value, const std::string& name, Reading at) {
  Read read;
  if (!value)
    return read;
  read.present = true;
  // A value without data has no type to be wrong: it reads as empty text.
  read.readable = value->bytes.empty() || value->type == scanfuzz::kRegSz ||
                  value->type == scanfuzz::kRegExpandSz;
  if (!read.readable) {
    at.model.Failure(at.scope, name);
    return read;
  }
  std::string bytes = value->bytes;
  if (!bytes.empty() && bytes.back() == '\0')
    bytes.pop_back();
  read.text = Latin1(bytes);
  return read;
}

Read AsNumber(const std::optional<ValuePlan>& value, const std::string& name, Reading at) {
  Read read;
  if (!value)
    return read;
  read.present = true;
  // The wide calls hand a number's bytes out as stored: only four of them, typed a DWORD, read.
  read.readable = value->type == scanfuzz::kRegDword && value->bytes.size() == 4;
  if (!read.readable) {
    at.model.Failure(at.scope, name);
    return read;
  }
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = bits << 8 | static_cast<unsigned char>(value->bytes[static_cast<std::size_t>(i)]);
  read.number = static_cast<std::int32_t>(bits);
  return read;
}

std::optional<ValuePlan> ValueOf(const KeyPlan& key, const std::string& name) {
  const ValuePlan* value = FindValue(key, name);
  return value ? std::optional<ValuePlan>(*value) : std::nullopt;
}

// Whether the survey's open of slot in tree succeeds; a key that is there but refuses is a
// failure. A key exists when planned, or when a key planned below it made it.
bool Exists(const TreePlan& tree, KeySlot slot) {
  if (tree.keys[slot].present)
    return true;
  const std::string prefix = std::string(kSlotPaths[slot]) + "\\";
  for (std::size_t other = 0; other < kSlotCount; ++other) {
    if (tree.keys[other].present &&
        std::string(kSlotPaths[other]).compare(0, prefix.size(), prefix) == 0) {
      return true;
    }
  }
  return false;
}

bool Opens(const TreePlan& tree, KeySlot slot, Reading at) {
  if (!Exists(tree, slot))
    return false;
  if (tree.keys[slot].present && tree.keys[slot].denyOpen) {
    at.model.Failure(at.scope, "");
    return false;
  }
  return true;
}

std::string ProductFor(std::uint32_t release) {
  const char* const products[] = {"4.5", "4.5.1", "4.5.2", "4.6", "4.6.1", "4.6.2",
                                  "4.7", "4.7.1", "4.7.2", "4.8", "4.8.1"};
  for (int i = 10; i >= 0; --i) {
    if (release > kNewest481Release && i == 10)
      return "4.8.1 or later";
    if (release >= kReleases[i])
      return products[i];
  }
  return "";
}

struct GenerationModel {
  const char* product;
  const char* key;
  KeySlot slot;
  KeySlot deprecation;  // kSlotCount: none
  enum { kInstall, kSuccess, kPolicy, kDeprecatedOnly } rule;
};

const GenerationModel kModelGenerations[] = {
    {"4.0 Full", "v4\\Full", kV4Full, kV4, GenerationModel::kInstall},
    {"4.0 Client", "v4\\Client", kV4Client, kV4, GenerationModel::kInstall},
    {"4.0", "v4.0", kV40, kV40, GenerationModel::kDeprecatedOnly},
    {"3.5", "v3.5", kV35, kV35, GenerationModel::kInstall},
    {"3.0", "v3.0", kV30, kV30, GenerationModel::kSuccess},
    {"2.0", "v2.0.50727", kV20, kV20, GenerationModel::kInstall},
    {"1.1", "v1.1.4322", kV11, kV11, GenerationModel::kInstall},
    {"1.0", "Policy\\v1.0", kPolicy10, kSlotCount, GenerationModel::kPolicy},
};

std::optional<survey::FrameworkEntry> ExpectedEntry(const TreePlan& tree,
                                                    const GenerationModel& generation,
                                                    const char* view, Model& model) {
  const Reading at{model, generation.key};
  if (!Opens(tree, generation.slot, at))
    return std::nullopt;
  bool deprecated = false;
  if (generation.deprecation != kSlotCount && Opens(tree, generation.deprecation, at)) {
    const Read mark = AsText(ValueOf(tree.keys[generation.deprecation], ""), "", at);
    deprecated = mark.readable && mark.text == "deprecated";
  }
  if (generation.rule == GenerationModel::kDeprecatedOnly && !deprecated)
    return std::nullopt;
  const KeyPlan& key = tree.keys[generation.slot];
  survey::FrameworkEntry entry;
  entry.product = generation.product;
  entry.key = generation.key;
  bool installed = false;
  if (generation.rule == GenerationModel::kPolicy) {
    // A value or a sub-key named 3705: the two forms Microsoft documented.
    installed = FindValue(key, "3705") != nullptr || Exists(tree, kPolicy10Build);
    for (KeySlot component : {kComponent10, kComponent10Tablet}) {
      if (!Opens(tree, component, at))
        continue;
      const Read version = AsText(ValueOf(tree.keys[component], "Version"), "Version", at);
      if (!version.readable)
        continue;
      entry.version = version.text;
      std::replace(entry.version.begin(), entry.version.end(), ',', '.');
      const std::string last = version.text.substr(version.text.rfind(',') + 1);
      if (version.text.find(',') != std::string::npos && !last.empty() && last.size() < 10 &&
          last.find_first_not_of("0123456789") == std::string::npos) {
        entry.servicePack = std::atoi(last.c_str());
      }
      break;
    }
  } else {
    entry.version = AsText(ValueOf(key, "Version"), "Version", at).text;
    const Read servicePack = AsNumber(ValueOf(key, "SP"), "SP", at);
    if (servicePack.readable)
      entry.servicePack = servicePack.number;
  }
  if (generation.rule == GenerationModel::kInstall) {
    const Read install = AsNumber(ValueOf(key, "Install"), "Install", at);
    installed = install.readable && install.number == 1;
  } else if (generation.rule == GenerationModel::kSuccess && Opens(tree, kV30Setup, at)) {
    const Read success =
        AsNumber(ValueOf(tree.keys[kV30Setup], "InstallSuccess"), "InstallSuccess", at);
    installed = success.readable && success.number == 1;
  }
  if (generation.slot == kV4Full) {
    const Read release = AsNumber(ValueOf(key, "Release"), "Release", at);
    if (release.readable) {
      entry.release = static_cast<std::uint32_t>(release.number);
      if (!ProductFor(*entry.release).empty())
        entry.product = ProductFor(*entry.release);
    }
  }
  entry.state = deprecated  ? survey::EntryState::Deprecated
                : installed ? survey::EntryState::Installed
                            : survey::EntryState::NotInstalled;
  entry.views = {view};
  return entry;
}

// A version's parts as the model reads them: numbers, pre-release identifiers, whether valid.
struct ModelParsed {
  bool valid = false;
  std::vector<unsigned long> numbers;
  std::vector<std::string> prerelease;
};

bool OnlyIdentifierChars(const std::string& part) {
  return !part.empty() && part.find_first_not_of(
                              "0123456789abcdefghijklmnopqrstuvwxyz"
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-") == std::string::npos;
}

// "N[.N[.N[.N]]]" of at most nine digits each, then maybe "-pre" and maybe "+build", each of
// [0-9A-Za-z.-], at most 64 characters in all.
ModelParsed ModelParse(const std::string& text) {
  ModelParsed parsed;
  if (text.empty() || text.size() > 64)
    return parsed;
  const std::size_t plus = text.find('+');
  const std::size_t minus = text.find('-');
  const std::size_t head = std::min(plus, minus);
  if (plus != std::string::npos && !OnlyIdentifierChars(text.substr(plus + 1)))
    return parsed;
  if (minus < plus) {
    const std::string pre =
        text.substr(minus + 1, plus == std::string::npos ? plus : plus - minus - 1);
    if (!OnlyIdentifierChars(pre))
      return parsed;
    std::size_t start = 0;
    for (;;) {
      const std::size_t dot = pre.find('.', start);
      parsed.prerelease.push_back(pre.substr(start, dot == std::string::npos ? dot : dot - start));
      if (dot == std::string::npos)
        break;
      start = dot + 1;
    }
  }
  const std::string numbers = text.substr(0, head);
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = numbers.find('.', start);
    const std::string part = numbers.substr(start, dot == std::string::npos ? dot : dot - start);
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return parsed;
    parsed.numbers.push_back(std::stoul(part));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  parsed.valid = parsed.numbers.size() <= 4;
  return parsed;
}

// Whether a folder or value name is a version the survey lists: 2 to 4 numbers.
bool ModelVersion(const std::string& text) {
  const ModelParsed parsed = ModelParse(text);
  return parsed.valid && parsed.numbers.size() >= 2;
}

// Semantic Versioning precedence, then the text bytewise: a before b.
bool ModelVersionLess(const std::string& a, const std::string& b) {
  ModelParsed left = ModelParse(a);
  ModelParsed right = ModelParse(b);
  left.numbers.resize(4, 0);
  right.numbers.resize(4, 0);
  if (left.numbers != right.numbers)
    return left.numbers < right.numbers;
  if (left.prerelease.empty() != right.prerelease.empty())
    return !left.prerelease.empty();
  const auto numeric = [](const std::string& id) {
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
  };
  for (std::size_t i = 0; i < left.prerelease.size() && i < right.prerelease.size(); ++i) {
    const std::string& x = left.prerelease[i];
    const std::string& y = right.prerelease[i];
    if (numeric(x) && numeric(y)) {
      // The model's identifiers are short: as numbers they fit.
      if (std::stoull(x) != std::stoull(y))
        return std::stoull(x) < std::stoull(y);
    } else if (numeric(x) != numeric(y)) {
      return numeric(x);
    } else if (x != y) {
      return x < y;
    }
  }
  if (left.prerelease.size() != right.prerelease.size())
    return left.prerelease.size() < right.prerelease.size();
  return a < b;
}

// Folder paths as the in-memory folders take them: parts between separators, any case.
std::string Normal(const std::string& path) {
  std::string normal;
  std::string part;
  for (const char c : path + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty())
        normal += Folded(part) + "\\";
      part.clear();
    } else {
      part += c;
    }
  }
  return normal;
}

// What a listing of path gives: the version folders planned there, or none.
std::vector<VersionFolder> ModelListing(const Plan& plan, const std::string& path) {
  for (std::size_t r = 0; r < std::size(plan.roots); ++r) {
    for (std::size_t slot = 0; slot < kNameSlots; ++slot) {
      const FolderPlan& folder = plan.roots[r].folders[slot];
      if (!folder.present || Normal(FolderPath(r, slot)) != Normal(path))
        continue;
      if (folder.denyList || folder.isFile)
        return {};
      return folder.versions;
    }
  }
  return {};
}

std::string JoinModel(const std::string& folder, const std::string& name) {
  return folder.empty() || (folder.back() != '\\' && folder.back() != '/') ? folder + "\\" + name
                                                                           : folder + name;
}

// "X:\..." or "\\server\...", with either separator.
bool ModelAbsolute(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() < 3)
    return false;
  const char letter = static_cast<char>(path[0] | 0x20);
  if (letter >= 'a' && letter <= 'z' && path[1] == ':' && separator(path[2]))
    return true;
  return separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

Model Expected(const Plan& plan, const std::vector<std::string>& archOrder) {
  Model model;
  std::vector<std::pair<std::size_t, const char*>> views;
  if (plan.bothViews)
    views = {{0, survey::kView64}, {1, survey::kView32}};
  else
    views = {{0, survey::kViewNative}};
  std::vector<bool> rootOpens;
  for (const auto& [tree, label] : views) {
    bool exists = plan.trees[tree].denyMicrosoft;
    for (const KeyPlan& key : plan.trees[tree].keys)
      exists = exists || key.present;
    if (exists && plan.trees[tree].denyMicrosoft)
      model.Failure(survey::kAllFrameworksScope, "");
    rootOpens.push_back(exists && !plan.trees[tree].denyMicrosoft);
  }
  for (const GenerationModel& generation : kModelGenerations) {
    const std::size_t first = model.frameworks.size();
    for (std::size_t v = 0; v < views.size(); ++v) {
      if (!rootOpens[v])
        continue;
      std::optional<survey::FrameworkEntry> entry =
          ExpectedEntry(plan.trees[views[v].first], generation, views[v].second, model);
      if (!entry)
        continue;
      bool merged = false;
      for (std::size_t i = first; i < model.frameworks.size() && !merged; ++i) {
        survey::FrameworkEntry& listed = model.frameworks[i];
        if (std::tie(listed.product, listed.key, listed.version, listed.servicePack, listed.release,
                     listed.state) == std::tie(entry->product, entry->key, entry->version,
                                               entry->servicePack, entry->release, entry->state)) {
          listed.views.push_back(views[v].second);
          merged = true;
        }
      }
      if (!merged)
        model.frameworks.push_back(std::move(*entry));
    }
  }

  // .NET 5+: setup's keys are read in the 32-bit view, or the one view there is. A remote
  // computer's architecture comes from its registry, where the plan writes none.
  model.nativeArchitecture = plan.scanFolders ? plan.nativeArchitecture : "";
  const Reading dotnet{model, survey::kRuntimesScope};
  std::map<std::tuple<survey::RuntimeKind, std::string, std::string, std::string>,
           survey::RuntimeEntry>
      runtimes;
  auto at = [&](bool sdk, const std::string& name, const std::string& version,
                const std::string& arch) -> survey::RuntimeEntry& {
    const survey::RuntimeKind kind = sdk ? survey::RuntimeKind::Sdk : survey::RuntimeKind::Runtime;
    survey::RuntimeEntry& entry = runtimes[{kind, name, version, arch}];
    entry.kind = kind;
    entry.name = name;
    entry.version = version;
    entry.architecture = arch;
    return entry;
  };
  std::vector<std::pair<std::string, std::string>> locations;  // path, architecture
  const bool readable = plan.installedVersions && plan.dotnetIn32 == plan.bothViews;
  if (readable && plan.installedVersionsDenied)
    model.Failure(survey::kRuntimesScope, "");
  if (readable && !plan.installedVersionsDenied) {
    for (const std::string& name : archOrder) {
      const auto arch = std::find_if(plan.archs.begin(), plan.archs.end(),
                                     [&](const ArchPlan& a) { return a.name == name; });
      if (arch->denyOpen) {
        model.Failure(survey::kRuntimesScope, "");
        continue;
      }
      const std::string shown = Latin1(name);
      const std::string location = AsText(arch->installLocation, "InstallLocation", dotnet).text;
      if (ModelAbsolute(location))
        locations.push_back({location, shown});
      else if (!location.empty())
        ++model.notes;  // not scanned, and said so; no failure
      for (std::size_t slot = 0; slot < kNameSlots; ++slot) {
        if (slot == kKnownNames)
          continue;  // the unknown runtime name: never read
        const VersionKeyPlan& versions = arch->versions[slot];
        if (!versions.present)
          continue;
        if (versions.denyOpen) {
          model.Failure(survey::kRuntimesScope, "");
          continue;
        }
        const bool sdk = slot == kNameSlots - 1;
        for (const std::string& version : versions.valueNames) {
          if (!ModelVersion(version))
            continue;
          survey::RuntimeEntry& entry =
              at(sdk, sdk ? "sdk" : kFrameworkNames[slot], version, shown);
          entry.fromRegistry = true;
          if (entry.location.empty())
            entry.location = location;
        }
      }
    }
  }
  if (!plan.scanFolders) {
    ++model.notes;
  } else {
    // The default places after setup's, unless setup named them.
    std::vector<std::pair<std::string, std::string>> defaults;
    if (!plan.programFiles.empty()) {
      const std::string native = JoinModel(plan.programFiles, "dotnet");
      defaults.push_back({native, plan.nativeArchitecture});
      if (plan.nativeArchitecture == "arm64")
        defaults.push_back({JoinModel(native, "x64"), "x64"});
    }
    if (!plan.programFilesX86.empty())
      defaults.push_back({JoinModel(plan.programFilesX86, "dotnet"), "x86"});
    std::vector<std::pair<std::string, std::string>> all = locations;
    for (const auto& place : defaults) {
      const bool named = std::any_of(locations.begin(), locations.end(), [&](const auto& other) {
        return Normal(other.first) == Normal(place.first);
      });
      if (!named)
        all.push_back(place);
    }
    std::set<std::string> seen;
    for (const auto& [path, arch] : all) {
      if (!seen.insert(Normal(path)).second)
        continue;
      for (std::size_t slot = 0; slot < kNameSlots; ++slot) {
        if (slot == kKnownNames)
          continue;
        const bool sdk = slot == kNameSlots - 1;
        const std::string folder =
            sdk ? JoinModel(path, "sdk")
                : JoinModel(JoinModel(path, "shared"), kFrameworkNames[slot]);
        for (const VersionFolder& version : ModelListing(plan, folder)) {
          if (!ModelVersion(version.name))
            continue;
          survey::RuntimeEntry& entry =
              at(sdk, sdk ? "sdk" : kFrameworkNames[slot], version.name, arch);
          const bool complete = version.marker == Marker::File;
          // The first folder, unless a later one is complete where it was not.
          if (!entry.fromFolder || (complete && entry.state != survey::RuntimeState::Installed)) {
            entry.location = path;
            entry.state =
                complete ? survey::RuntimeState::Installed : survey::RuntimeState::Incomplete;
          }
          entry.fromFolder = true;
        }
      }
    }
  }
  for (auto& [key, entry] : runtimes) {
    if (!entry.fromFolder) {
      entry.state = plan.scanFolders ? survey::RuntimeState::RegisteredOnly
                                     : survey::RuntimeState::Unverified;
    }
    model.runtimes.push_back(std::move(entry));
  }
  std::sort(model.runtimes.begin(), model.runtimes.end(),
            [](const survey::RuntimeEntry& a, const survey::RuntimeEntry& b) {
              if (a.name != b.name)
                return a.name < b.name;
              if (a.version != b.version)
                return ModelVersionLess(b.version, a.version);
              return std::tie(a.architecture, a.kind) < std::tie(b.architecture, b.kind);
            });
  return model;
}

// ---- checking ----------------------------------------------------------------------------

using fuzzreport::Printable;

std::string Describe(const survey::FrameworkEntry& e) {
  std::string out = "  " + e.product + " [" + e.key + "] version " + Printable(e.version) + " sp " +
                    (e.servicePack ? std::to_string(*e.servicePack) : "-") + " release " +
                    (e.release ? std::to_string(*e.release) : "-") + " state " +
                    std::to_string(static_cast<int>(e.state)) + " views";
  for (const std::string& view : e.views)
    out += " " + view;
  return out + "\n";
}

std::string Describe(const survey::RuntimeEntry& e) {
  return "  " + std::string(survey::RuntimeKindToken(e.kind)) + " " + e.name + " " +
         Printable(e.version) + " " + Printable(e.architecture) + " " +
         survey::RuntimeStateToken(e.state) + (e.fromRegistry ? " registry" : "") +
         (e.fromFolder ? " folder" : "") + " at " + Printable(e.location) + "\n";
}

std::string DescribePlan(const Plan& plan) {
  std::string out = std::string("bothViews ") + (plan.bothViews ? "yes" : "no") + ", scanFolders " +
                    (plan.scanFolders ? "yes" : "no") + ", dotnet under " +
                    kTreePrefixes[plan.dotnetIn32 ? 1 : 0] + ", native " +
                    Printable(plan.nativeArchitecture) + ", Program Files " +
                    Printable(plan.programFiles) + " and " + Printable(plan.programFilesX86) + "\n";
  for (std::size_t t = 0; t < 2; ++t) {
    if (plan.trees[t].denyMicrosoft)
      out += std::string(kTreePrefixes[t]) + "Microsoft refuses to open\n";
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
      const KeyPlan& key = plan.trees[t].keys[slot];
      if (!key.present)
        continue;
      out += std::string(kTreePrefixes[t]) + kSlotPaths[slot] + (key.denyOpen ? " (refuses)" : "") +
             "\n";
      for (const ValuePlan& value : key.values) {
        out += "    " + Printable(value.name) + " type " + std::to_string(value.type) + " " +
               Printable(value.bytes) + "\n";
      }
    }
  }
  for (const ArchPlan& arch : plan.archs) {
    out += "arch " + Printable(arch.name) + (arch.denyOpen ? " (refuses)" : "") + "\n";
    if (arch.installLocation) {
      out += "    InstallLocation type " + std::to_string(arch.installLocation->type) + " " +
             Printable(arch.installLocation->bytes) + "\n";
    }
  }
  return out;
}

[[noreturn]] void Fail(const std::string& what, const Plan& plan, const Model& expected,
                       const survey::MachineSurvey& actual) {
  std::string out = "survey fuzzer: " + what + "\n" + DescribePlan(plan) + "expected:\n";
  for (const auto& e : expected.frameworks)
    out += Describe(e);
  for (std::size_t i = 0; i < expected.runtimes.size() && i < 20; ++i)
    out += Describe(expected.runtimes[i]);
  out += "  " + std::to_string(expected.notes) + " notes\n";
  for (const FailureKey& failure : expected.failures)
    out += "  failure " + Printable(failure.first) + " " + Printable(failure.second) + "\n";
  out += "actual:\n";
  for (const auto& e : actual.frameworks)
    out += Describe(e);
  for (std::size_t i = 0; i < actual.runtimes.size() && i < 20; ++i)
    out += Describe(actual.runtimes[i]);
  for (const std::string& note : actual.notes)
    out += "  note " + Printable(note) + "\n";
  for (const survey::ReadFailure& failure : actual.failures)
    out += "  failure " + Printable(failure.scope) + " " + Printable(failure.value) + "\n";
  std::fputs(out.c_str(), stderr);
  std::abort();
}

bool SameFramework(const survey::FrameworkEntry& a, const survey::FrameworkEntry& b) {
  return std::tie(a.product, a.key, a.version, a.servicePack, a.release, a.state, a.views) ==
         std::tie(b.product, b.key, b.version, b.servicePack, b.release, b.state, b.views);
}

bool SameRuntime(const survey::RuntimeEntry& a, const survey::RuntimeEntry& b) {
  return std::tie(a.kind, a.name, a.version, a.architecture, a.state, a.fromRegistry, a.fromFolder,
                  a.location) == std::tie(b.kind, b.name, b.version, b.architecture, b.state,
                                          b.fromRegistry, b.fromFolder, b.location);
}

// InstalledVersions' sub-keys in the registry's own order, through the raw seam.
std::vector<std::string> ArchOrder(const Plan& plan) {
  std::vector<std::string> names;
  regapi::Key key = nullptr;
  const std::string path = std::string(kTreePrefixes[plan.dotnetIn32 ? 1 : 0]) + kInstalledVersions;
  if (regapi::OpenKey(regapi::LocalMachine(), path.c_str(), 0, regapi::kKeyRead, &key) !=
      regapi::kSuccess) {
    return names;
  }
  char buffer[256];
  for (std::uint32_t index = 0;; ++index) {
    std::uint32_t lengthChars = sizeof buffer;
    if (regapi::EnumKey(key, index, buffer, &lengthChars) != regapi::kSuccess)
      break;
    names.emplace_back(buffer, lengthChars);
  }
  regapi::CloseKey(key);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Plan plan = Decode(data, size);
  memreg::Registry& registry = memreg::Registry::Instance();
  memfolders::Folders& folders = memfolders::Folders::Instance();
  registry.Reset();
  folders.Reset();
  Build(plan);
  // Read before the survey, whose opens would otherwise be mixed with these in the log.
  const std::vector<std::string> archOrder = ArchOrder(plan);

  survey::SurveyOptions options;
  options.bothViews = plan.bothViews;
  options.scanFolders = plan.scanFolders;
  options.nativeArchitecture = plan.nativeArchitecture;
  options.programFiles = plan.programFiles;
  options.programFilesX86 = plan.programFilesX86;
  survey::MachineSurvey actual;
  const Model expected = Expected(plan, archOrder);
  try {
    actual = survey::SurveyMachine(options);
  } catch (const std::exception& error) {
    Fail(std::string("the survey raised: ") + error.what(), plan, expected, actual);
  }
  if (registry.OpenHandleCount() != 0)
    Fail(std::to_string(registry.OpenHandleCount()) + " keys stayed open", plan, expected, actual);
  if (!std::equal(expected.frameworks.begin(), expected.frameworks.end(), actual.frameworks.begin(),
                  actual.frameworks.end(), SameFramework)) {
    Fail("the .NET Framework entries differ", plan, expected, actual);
  }
  if (!std::equal(expected.runtimes.begin(), expected.runtimes.end(), actual.runtimes.begin(),
                  actual.runtimes.end(), SameRuntime)) {
    Fail("the runtimes differ", plan, expected, actual);
  }
  if (actual.notes.size() != expected.notes)
    Fail("the number of notes differs", plan, expected, actual);
  // Each failure names its entry and value, and is among the notes.
  std::vector<FailureKey> failures;
  for (const survey::ReadFailure& failure : actual.failures) {
    failures.push_back({failure.scope, failure.value});
    if (std::find(actual.notes.begin(), actual.notes.end(), failure.note) == actual.notes.end())
      Fail("a failure is not among the notes: " + Printable(failure.note), plan, expected, actual);
  }
  std::vector<FailureKey> expectedFailures = expected.failures;
  std::sort(failures.begin(), failures.end());
  std::sort(expectedFailures.begin(), expectedFailures.end());
  if (failures != expectedFailures)
    Fail("the read failures differ", plan, expected, actual);
  if (actual.nativeArchitecture != expected.nativeArchitecture)
    Fail("the native architecture differs", plan, expected, actual);
  for (const std::string& note : actual.notes) {
    const bool named = note == survey::kFoldersNotScannedNote ||
                       note.rfind(std::string(survey::kView64) + " view: ", 0) == 0 ||
                       note.rfind(std::string(survey::kView32) + " view: ", 0) == 0 ||
                       note.rfind(std::string(survey::kViewNative) + " view: ", 0) == 0;
    if (!named)
      Fail("a note names no view: " + Printable(note), plan, expected, actual);
  }
  if (!plan.scanFolders && folders.ListCount() != 0)
    Fail("a survey without folders listed one", plan, expected, actual);

  registry.Reset();
  folders.Reset();
  return 0;
}

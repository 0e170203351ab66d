// What is installed, toolkit-free: the data the window's scan, the report and the console
// companion share. Gathering (the registry and the install folders) lives in survey/; what is
// done with the result (formats, requirement checks, many hosts) lives in cli/.
//
// The window's rows and the report are the registry's ANSI bytes as read; the companion's
// survey (MachineSurvey) is UTF-8 (read with the wide calls) or ASCII (our own labels).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryApi.h"
#include "platform/runtime/StringList.h"
#include "survey/Date.h"
#include "survey/Version.h"

namespace survey {

// The setup key whose direct sub-keys named "v..." are the installed versions.
inline constexpr char kNdpKeyPath[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";

// ---- The window's rows -------------------------------------------------------------------
// The scan appends as it goes, so a registry error leaves the rows made so far, and the row
// being built, exactly as far as they got.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // A new last row: empty version text, no service-pack text.
  virtual void AddRow() = 0;
  virtual void SetVersion(const std::string& text) = 0;      // of the last row
  virtual void AddServicePack(const std::string& text) = 0;  // of the last row
};

enum class ScanOutcome { Scanned, SetupKeyMissing };

// One row per usable version key under root's NDP key, in enumeration order. Registry errors
// leave as ERegistryException. samView is 0 or one of the KEY_WOW64_* flags: the view every
// key is opened in.
ScanOutcome ScanFrameworkRows(RowSink& sink, regapi::Key root = regapi::LocalMachine(),
                              std::uint32_t samView = 0);

// The rows as the report reads them back: a row without a service-pack text raises the string
// list's index error when asked for it.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int Count() const = 0;
  virtual const std::string& Version(int index) const = 0;
  virtual const std::string& ServicePack(int index) const = 0;  // may raise EStringListError
};

// Rows held in memory, for a program without a list view: the companion's report scans into
// one and writes from it. A row keeps what the scan got to, as a list view's row does.
class RowList : public RowSink, public RowSource {
 public:
  void AddRow() override { rows_.emplace_back(); }
  void SetVersion(const std::string& text) override { rows_.back().version = text; }
  void AddServicePack(const std::string& text) override { rows_.back().servicePacks.Add(text); }

  int Count() const override { return static_cast<int>(rows_.size()); }
  const std::string& Version(int index) const override { return Row(index).version; }
  const std::string& ServicePack(int index) const override { return Row(index).servicePacks[0]; }

 private:
  struct Entry {
    std::string version;
    TStringList servicePacks;
  };
  const Entry& Row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  std::vector<Entry> rows_;
};

// ---- The report's bytes -------------------------------------------------------------------
// The header line without its line end: the computer's name between double quotes.
std::string ReportHeader(const std::string& computerName);

// The inventory report into out, anything with Write(std::string_view) and WriteLn() that ends
// a line with CR LF (the text file; a writer on standard output): the header, an empty line,
// then "version / service pack" for each row in order. Every text goes out as the bytes it is.
// Whatever out or rows raise leaves at once; the lines before stay written. A template, so the
// text file's inline writes stay inline in a report of many rows.
template <typename Out>
void WriteReport(Out& out, const std::string& computerName, const RowSource& rows) {
  out.Write(ReportHeader(computerName));
  out.WriteLn();
  out.WriteLn();
  const int rowCount = rows.Count();
  for (int i = 0; i < rowCount; ++i) {
    const std::string& servicePack = rows.ServicePack(i);  // raises before the line starts
    out.Write(rows.Version(i));
    out.Write(std::string_view(" / "));
    out.Write(servicePack);
    out.WriteLn();
  }
}

// ---- Support ---------------------------------------------------------------------------------
enum class SupportStatus { Supported, OutOfSupport, Unknown };

// What the support data says of one entry on the day judged (survey/Support.h).
struct Support {
  SupportStatus status = SupportStatus::Unknown;
  std::optional<Date> ends;  // the end of support, when the data gives one
  std::string latestPatch;   // a .NET channel's newest patch the data knows; empty when none
  // A newer patch of the same channel that the data marks as a security release: true, false,
  // or nullopt where the data cannot say (.NET Framework's updates, an SDK, a channel whose
  // security releases are not listed).
  std::optional<bool> securityFixMissing;
  std::string securityPatch;  // that patch, when securityFixMissing
  std::optional<Date> securityPatchDate;
  // The CVE ids fixed by the channel's security releases newer than the installed patch and out
  // by the day judged, newest release first; nullopt where the data cannot say (.NET
  // Framework, whose updates the registry does not record; an SDK).
  std::optional<std::vector<std::string>> cvesMissing;
  // A pre-release that a later release of its channel replaces on the day judged.
  bool superseded = false;
  // What to install instead, released by the day judged and never what is there: a version
  // ("8.0.11"), a choice ("10.0.3 or 9.0.8") or a product (".NET Framework 4.8.1"); empty when
  // the data names none.
  std::string install;
  std::string note;  // e.g. "follows the Windows it runs on"
};

// ---- What the companion lists -------------------------------------------------------------
// Labels of the two registry views on 64-bit Windows; 32-bit Windows has only "64-bit"'s
// place taken by its one view, labelled "native".
inline constexpr char kView64[] = "64-bit";
inline constexpr char kView32[] = "32-bit";
inline constexpr char kViewNative[] = "native";

enum class EntryState { Installed, NotInstalled, Deprecated };

// One .NET Framework generation as people name it, read from one or both views. What is read,
// with every path below SOFTWARE\Microsoft of the view:
//   "4.5" .. "4.8.1 or later", else "4.0 Full"   NET Framework Setup\NDP\v4\Full: Release, Install
//   "4.0 Client"                                NET Framework Setup\NDP\v4\Client: Install
//   "4.0"                                       NET Framework Setup\NDP\v4.0, only as deprecated
//   "3.5", "2.0", "1.1"                         NDP\v3.5, NDP\v2.0.50727, NDP\v1.1.4322: Install
//   "3.0"                                       NDP\v3.0, installed by Setup\InstallSuccess
//   "1.0"                                       .NETFramework\Policy\v1.0 with a value or a
//                                               sub-key "3705" (Microsoft documented both)
// and "Version" and "SP" of each key. 1.0 keeps neither: its version and service pack are the
// "Version" of Active Setup\Installed Components\{78705f0d-e8db-4b2d-8193-982bdda15ecd} (or,
// on Media Center and Tablet PC editions, {FDC11A6F-17D1-48f9-9EA3-9051954BAA24}), "1,0,3705,N"
// with N the service pack, given here as "1.0.3705.N".
// A key whose NDP sub-key has the default value "deprecated" (as the window's scan leaves out)
// is Deprecated; else a key whose install value is not the number 1 (a leftover of an
// uninstall) is NotInstalled. Other keys and names under NDP are not listed.
struct FrameworkEntry {
  std::string product;  // "1.0", "1.1", "2.0", "3.0", "3.5", "4.0 Client", "4.0 Full",
                        // "4.8.1", "4.8.1 or later", ...
  std::string key;      // the version key's name under NDP ("v4\\Full", "v3.5", "Policy\\v1.0")
  std::string version;  // its "Version" value, empty when none
  std::optional<std::int32_t> servicePack;  // its "SP" value
  std::optional<std::uint32_t> release;     // v4\Full "Release", for 4.5 and later
  EntryState state = EntryState::Installed;
  std::vector<std::string> views;  // kView64 / kView32 / kViewNative, each entry once
  Support support;                 // filled in by JudgeSupport, not by the survey
};

// ---- .NET Framework facts (one table each) --------------------------------------------------
// The product name for a v4\Full Release value: "4.5" .. "4.8.1", "4.8.1 or later" above the
// highest value documented for 4.8.1 (533509); empty below 4.5's.
std::string FrameworkProductForRelease(std::uint32_t release);
// The lowest Release value of a release-based product ("4.5" .. "4.8.1"); nullopt for any
// other text.
std::optional<std::uint32_t> MinimumReleaseOf(std::string_view product);
// The release-based product names, oldest first ("4.5", "4.5.1", ..., "4.8.1").
std::span<const char* const> ReleaseProducts();

// How a generation's key says that it is installed.
enum class InstallRule {
  InstallValue,    // "Install" is the number 1
  InstallSuccess,  // "Setup\InstallSuccess" is the number 1 (3.0)
  PolicyValue,     // the key has a value or a sub-key "3705" (1.0)
  DeprecatedOnly,  // listed only when deprecated (the 4.0 beta's key)
};

struct FrameworkGeneration {
  const char* product;   // FrameworkEntry::product; for v4\Full the name when Release names none
  const char* key;       // FrameworkEntry::key; below NDP unless path says otherwise
  bool byRelease;        // the product is named by v4\Full's Release (4.5 and later)
  bool hasServicePacks;  // service packs were released for it (1.0 .. 3.5)
  const char* path;      // below SOFTWARE\Microsoft, for a key not under NDP; else null
  InstallRule rule;
};
// Every generation the survey reads, newest first: the order of MachineSurvey::frameworks.
std::span<const FrameworkGeneration> FrameworkGenerations();

// ---- .NET 5+ --------------------------------------------------------------------------------
enum class RuntimeKind { Runtime, Sdk };
// "runtime", "sdk": the JSON and CSV tokens.
const char* RuntimeKindToken(RuntimeKind kind);
// A runtime's name as people read it: its own, or "SDK" for an SDK.
std::string_view RuntimeShownName(RuntimeKind kind, std::string_view name);
// The runtimes and the SDKs the survey lists: their RuntimeEntry::name and the short word people
// and lines use for them ("netcore" for Microsoft.NETCore.App; "sdk" for the SDKs), the SDKs last.
struct RuntimeNaming {
  const char* name;
  const char* word;
};
std::span<const RuntimeNaming> SurveyedRuntimes();
// The name, as the survey lists it, of the runtime or SDK that `name` spells, or that its short
// word spells, in any ASCII case; nullptr for anything the survey does not list.
const char* SurveyedRuntimeName(std::string_view name);

// What the survey knows of one runtime or SDK version. Installed: its folder holds what the
// .NET host needs, shared\<name>\<version>\<name>.deps.json or sdk\<version>\dotnet.dll.
enum class RuntimeState {
  Installed,
  Incomplete,      // its folder is there without that file
  RegisteredOnly,  // setup's registry record says installed, but no folder for it here (local)
  Unverified,      // a registry record of a computer whose folders were not read (remote)
};
// "installed", "incomplete", "registered_only", "unverified": the JSON and CSV tokens.
const char* RuntimeStateToken(RuntimeState state);

// One .NET (Core) / .NET 5+ runtime or SDK.
struct RuntimeEntry {
  RuntimeKind kind = RuntimeKind::Runtime;
  std::string name;          // "Microsoft.NETCore.App", ..., or "sdk"
  std::string version;       // "8.0.5"
  std::string architecture;  // "x64", "x86", "arm64", or a registry key's name as given;
                             // empty when unknown
  RuntimeState state = RuntimeState::Installed;
  bool fromRegistry = false;
  bool fromFolder = false;
  std::string location;  // the install folder it was found in, empty when none known
  Support support;       // filled in by JudgeSupport, not by the survey
};

// The architecture an IMAGE_FILE_MACHINE_* value names: "x86", "x64", "arm64", "arm"; "" for
// any other.
const char* ArchitectureOfMachine(std::uint16_t imageFileMachine);

// ---- The result -----------------------------------------------------------------------------
// A value or key that is there but could not be read: what `check` must not take for absence.
struct ReadFailure {
  std::string scope;  // a FrameworkEntry::key, kAllFrameworksScope or kRuntimesScope
  std::string value;  // the value's name ("Release", "Install", ...); "" for the key itself
  std::string note;   // the words, also in MachineSurvey::notes
};
// The scope of a failure above the generations' keys (SOFTWARE\Microsoft, NDP).
inline constexpr char kAllFrameworksScope[] = "NDP";
// The scope of a failure of any .NET 5+ key or value.
inline constexpr char kRuntimesScope[] = "dotnet";

// The computer's Windows, as SOFTWARE\Microsoft\Windows NT\CurrentVersion of its native view
// says it: what decides which .NET Framework it can take (survey/Windows.h). Each part is empty
// where it could not be read.
struct WindowsInfo {
  std::string product;                 // ProductName, e.g. "Windows 10 Pro"
  std::optional<std::uint32_t> build;  // CurrentBuildNumber, else CurrentBuild, e.g. 19045
  std::string installationType;        // InstallationType: "Client", "Server", "Server Core"
};

struct MachineSurvey {
  std::vector<FrameworkEntry> frameworks;  // newest first
  std::vector<RuntimeEntry> runtimes;      // by name, then version newest first
  std::vector<std::string> notes;          // e.g. kFoldersNotScannedNote, unreadable values
  std::vector<ReadFailure> failures;       // each also among the notes
  std::string nativeArchitecture;          // "x64", "x86", "arm64"; "" when unknown
  WindowsInfo windows;
};

// The note of a survey that read the registry only.
inline constexpr char kFoldersNotScannedNote[] = "install folders not scanned on a remote host";

struct SurveyOptions {
  regapi::Key root = regapi::LocalMachine();  // a remote host's connected HKLM, or the local
  bool bothViews = true;                      // false on 32-bit Windows: only the native view
  bool scanFolders = true;                    // false for a remote host
  // The local computer's architecture ("x64", "x86", "arm64"); a remote one's is read from its
  // registry.
  std::string nativeArchitecture;
  std::string programFiles;     // UTF-8 native Program Files folder; empty when none
  std::string programFilesX86;  // Program Files (x86); empty where there is none
};

// Everything the companion reports for one machine.
// .NET Framework: both views (kKeyWow64_64Key, kKeyWow64_32Key) or, without bothViews, the
// caller's own view; an entry read alike in both is listed once with both labels.
// .NET 5+: SOFTWARE\dotnet\Setup\InstalledVersions\<arch> in the 32-bit view (InstallLocation;
// the value names of sharedfx\<name> and of sdk are versions), the older ASP.NET Core records
// SOFTWARE\Microsoft\ASP.NET Core\Shared Framework\v<major.minor>\<version> of both views, and
// with scanFolders the folders <location>\shared\<name>\<version> and <location>\sdk\<version>
// of every absolute InstallLocation and of the default places: <programFiles>\dotnet (native;
// on arm64 also its x64\ for emulated x64 installs) and <programFilesX86>\dotnet (x86). The
// runtimes Microsoft.NETCore.App, Microsoft.AspNetCore.App and Microsoft.WindowsDesktop.App
// and the SDKs only, and only names that pass IsVersionText. One entry per kind, name, version
// and architecture; one folder named twice is read once.
// Windows: SOFTWARE\Microsoft\Windows NT\CurrentVersion of the 64-bit view (without bothViews,
// the caller's own): ProductName, InstallationType, and the build from CurrentBuildNumber or,
// where that gives none, CurrentBuild (REG_SZ digits).
// Texts are read with the wide registry calls: every name, version and location is UTF-8.
// Hostile data raises nothing and ends nothing early: a key that cannot be opened (other than
// one that is missing) or a value of the wrong type or size is left out, and says so in a note
// ("<view> view: <key path>: <the registry error's message>") and a ReadFailure; an entry whose
// install value is unreadable is NotInstalled, one whose Release is unreadable is "4.0 Full".
// What of Windows cannot be read decides no entry: it is a note, never a ReadFailure.
// Folders that cannot be listed are skipped without a note.
MachineSurvey SurveyMachine(const SurveyOptions& options);

}  // namespace survey

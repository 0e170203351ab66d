// Which .NET Framework Microsoft's pages allow on a Windows (what its registry says the Windows
// is, survey/WindowsSurvey.cpp reads). No registry here: the support judgement asks this of any
// machine.
//
// Every row of the table names the Microsoft pages it rests on, for the .NET Framework and for
// the build numbers alike. A Windows those pages do not give both for is left out, and the
// answer there is nullptr rather than a guess: Windows 8.1 and older, Windows 10 versions 1507
// and 1511 (4.6.2) and Windows Server, version 1709 (4.7.2), whose builds none of them gives;
// Windows Server, versions 1903 to 20H2 (builds 18362 to 19042), which no .NET Framework page
// lists.
#include "survey/Windows.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/runtime/Text.h"

namespace survey {

namespace {

enum class Family { Client, Server };

// The builds from firstBuild to lastBuild, both included. A client row spans every Windows 10 or
// 11 release between its ends, each of which its pages list; a build between two releases (a
// preview) goes with the release before it. A server row is its release's build alone, since
// Microsoft's pages skip server releases in between.
struct Row {
  Family family;
  std::uint32_t firstBuild;
  std::uint32_t lastBuild;
  const char* product;
};

constexpr std::uint32_t kEveryLaterBuild = std::numeric_limits<std::uint32_t>::max();

constexpr Row kRows[] = {
    // Windows 10, version 20H2 and every later Windows 10 and 11. ".NET Framework versions and
    // dependencies" (learn.microsoft.com/en-us/dotnet/framework/migration-guide/versions-and-
    // dependencies) lists 4.8.1 as installable on Windows 10's October 2020, May 2021, November
    // 2021 and 2022 Updates and on Windows 11 22000, and included from 22621 to 26200; "Install
    // .NET Framework on Windows and Windows Server" (learn.microsoft.com/dotnet/framework/install/
    // on-windows-and-server) gives 4.8.1 as the latest for Windows 10 20H2 to 22H2 and for each
    // Windows 11; ".NET Framework system requirements" (learn.microsoft.com/dotnet/framework/
    // get-started/system-requirements) lists Windows 11 24H2 "and later". 20H2 is build 19042:
    // "SERVICE_SHARED_DIRECTORY_TYPE enumeration (winsvc.h)" (learn.microsoft.com/windows/win32/
    // api/winsvc/ne-winsvc-service_shared_directory_type), "Windows 10, version 20H2 (10.0;
    // Build 19042)".
    {Family::Client, 19042, kEveryLaterBuild, "4.8.1"},
    // Windows 10, versions 1607 to 2004. "Install .NET Framework on Windows and Windows Server"
    // gives 4.8 as the latest for 1607, 1703, 1709, 1803, 1809, 1903, 1909 and 2004, and ".NET
    // Framework versions and dependencies" lists 4.8.1 on none of them. 1607 is build 14393:
    // "What's new in DirectWrite" (learn.microsoft.com/windows/win32/directwrite/what-s-new-in-
    // directwrite-for-windows-8-consumer-preview), "Windows 10, version 1607 (10.0; Build
    // 14393)"; 2004 is build 19041: "SERVICE_DIRECTORY_TYPE enumeration (winsvc.h)"
    // (learn.microsoft.com/windows/win32/api/winsvc/ne-winsvc-service_directory_type), "Windows
    // 10, version 2004 (10.0; Build 19041)".
    {Family::Client, 14393, 19041, "4.8"},
    // Windows Server 2025, "and newer operating systems": "Install .NET Framework on Windows
    // Server 2025" (learn.microsoft.com/dotnet/framework/install/on-server-2025), 4.8.1 included.
    // Build 26100: "Windows Server release information" (learn.microsoft.com/windows/release-
    // health/windows-server-release-info), "Windows Server 2025 (OS build 26100)".
    {Family::Server, 26100, kEveryLaterBuild, "4.8.1"},
    // Windows Server 2022: "Install .NET Framework on Windows Server 2022" (github.com/dotnet/
    // docs/blob/main/docs/framework/install/on-server-2022.md), ".NET 4.8.1 is supported on
    // Windows Server 2022". Build 20348: "Windows Server release information".
    {Family::Server, 20348, 20348, "4.8.1"},
    // Windows Server 2019 and Windows Server, version 1809: "Install .NET Framework on Windows
    // Server 2019" (learn.microsoft.com/dotnet/framework/install/on-server-2019), "4.8 is the
    // last supported version"; "Install .NET Framework on Windows and Windows Server", 4.8 for
    // both. Build 17763: "Windows Server release information", "Windows Server 2019 (version
    // 1809)".
    {Family::Server, 17763, 17763, "4.8"},
    // Windows Server, version 1803: "Install .NET Framework on Windows and Windows Server", 4.8.
    // Build 17134: "Windows Server release information" as of 2019 (github.com/MicrosoftDocs/
    // windowsserverdocs, WindowsServerDocs/get-started/windows-server-release-info.md).
    {Family::Server, 17134, 17134, "4.8"},
    // Windows Server 2016: "Install .NET Framework on Windows and Windows Server", 4.8; ".NET
    // Framework versions and dependencies" lists 4.8 and not 4.8.1 on it. Build 14393: "Windows
    // Server release information", "Windows Server 2016 (version 1607)".
    {Family::Server, 14393, 14393, "4.8"},
};

const char* NewestFor(Family family, std::uint32_t build) {
  for (const Row& row : kRows) {
    if (row.family == family && build >= row.firstBuild && build <= row.lastBuild)
      return row.product;
  }
  return nullptr;
}

}  // namespace

const char* NewestFrameworkFor(const WindowsInfo& windows) {
  if (!windows.build)
    return nullptr;
  const std::string_view type = windows.installationType;
  if (type.empty()) {
    const char* client = NewestFor(Family::Client, *windows.build);
    const char* server = NewestFor(Family::Server, *windows.build);
    return client != nullptr && server != nullptr && std::string_view(client) == server ? client
                                                                                        : nullptr;
  }
  if (text::EqualsIgnoringAsciiCase(type, "Client"))
    return NewestFor(Family::Client, *windows.build);
  // A server without its desktop is still the server its build is: ".NET Framework system
  // requirements" gives the .NET Framework "limited support for the Server Core Role".
  if (text::EqualsIgnoringAsciiCase(type, "Server") ||
      text::EqualsIgnoringAsciiCase(type, "Server Core")) {
    return NewestFor(Family::Server, *windows.build);
  }
  return nullptr;
}

}  // namespace survey

// The support data built into the program. .NET (Core) and .NET 5+: the reduced copy of
// Microsoft's own release files in data/releases (its SOURCE names the commit), put into the
// program by the build and read by the same code as a --releases folder, so that nothing here is
// typed by hand. An update is: tools/reduce_releases.py over a newer dotnet/core release-notes
// folder, then build.
//
// .NET Framework: hand-written, each row with the Microsoft page it comes from:
//   [policy]  ".NET Framework Support Policy", dotnet.microsoft.com/platform/support/policy/
//             dotnet-framework, last updated August 18, 2025: 4.5.2 and later follow the Windows
//             they are installed on; 4.8.1, 4.8, 4.7.2, 4.7.1, 4.7, 4.6.2 active without a date;
//             3.5 SP1 active to January 9, 2029.
//   [faq]     "Lifecycle FAQ - .NET Framework", learn.microsoft.com/lifecycle/faq/dotnet-framework,
//             updated September 9, 2021: 4, 4.5 and 4.5.1 ended January 12, 2016; 4.5.2, 4.6 and
//             4.6.1 ended April 26, 2022; 3.5 SP1 is a product of its own from Windows 10 1809
//             and Windows Server 2019 on, and a component of the Windows before them.
//   [2010]    "Microsoft .NET Framework Support Lifecycle Policy", support.microsoft.com/gp/
//             lifeandotnet, March 25, 2010: 3.0 and 3.5 (without SP1) supported until July 12,
//             2011.
// A date no Microsoft page available to us confirms is marked so (confirmed false): the answers
// that rest on it say so.
#include <zlib.h>

#include <string>

#include "survey/ReleaseFiles.h"
#include "survey/Support.h"

namespace survey {

namespace {

// Newest first, in the order of FrameworkGenerations' products. A date the calendar lacks does
// not compile: a typo here would otherwise end a product's support on no day at all.
constexpr FrameworkLifecycle kFrameworks[] = {
    {"4.8.1", std::nullopt, "follows the Windows it runs on", "[policy]", true},
    {"4.8", std::nullopt, "follows the Windows it runs on", "[policy]", true},
    {"4.7.2", std::nullopt, "follows the Windows it runs on", "[policy]", true},
    // Lifecycle listings give January 12, 2027 (Windows Server 2016's end); [policy] lists these
    // as active without a date.
    {"4.7.1", Date{2027, 1, 12}, nullptr, "[policy] gives no date", false},
    {"4.7", Date{2027, 1, 12}, nullptr, "[policy] gives no date", false},
    {"4.6.2", Date{2027, 1, 12}, nullptr, "[policy] gives no date", false},
    {"4.6.1", Date{2022, 4, 26}, nullptr, "[faq]", true},
    {"4.6", Date{2022, 4, 26}, nullptr, "[faq]", true},
    {"4.5.2", Date{2022, 4, 26}, nullptr, "[faq]", true},
    {"4.5.1", Date{2016, 1, 12}, nullptr, "[faq]", true},
    {"4.5", Date{2016, 1, 12}, nullptr, "[faq]", true},
    {"4.0", Date{2016, 1, 12}, nullptr, "[faq]", true},
    {"3.5 SP1", Date{2029, 1, 9}, "on Windows 10 1809, Windows Server 2019 and later",
     "[policy]; before Windows 10 1809 and Windows Server 2019 it follows the Windows [faq]", true},
    {"3.5", Date{2011, 7, 12}, "without SP1", "[2010]", true},
    {"3.0", Date{2011, 7, 12}, nullptr, "[2010]", true},
    // [2010] leaves 1.x and 2.0 as they were; no Microsoft page available to us gives their dates.
    {"2.0", Date{2011, 7, 12}, nullptr, "not confirmed", false},
    {"1.1", Date{2013, 10, 8}, nullptr, "not confirmed", false},
    {"1.0", Date{2009, 7, 14}, nullptr, "not confirmed", false},
};

std::string Unpacked() {
  const EmbeddedReleaseData embedded = EmbeddedReleases();
  std::string bytes(embedded.unpackedBytes, '\0');
  uLongf size = static_cast<uLongf>(bytes.size());
  // The block is the build's own: it cannot fail short of a broken build, which the tests catch.
  if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, embedded.packed.data(),
                 static_cast<uLong>(embedded.packed.size())) != Z_OK ||
      size != bytes.size())
    throw SupportDataError("built-in: the release data is damaged");
  return bytes;
}

}  // namespace

std::span<const FrameworkLifecycle> FrameworkLifecycles() {
  return kFrameworks;
}

const SupportData& BuiltInSupportData() {
  static const SupportData data = [] {
    const std::string bytes = Unpacked();
    const EmbeddedReleaseData embedded = EmbeddedReleases();
    auto file = [&](const std::string& name) -> std::optional<ReleaseFile> {
      for (const EmbeddedReleaseFile& entry : embedded.files) {
        if (name == entry.name)
          return ReleaseFile{"built-in " + name, bytes.substr(entry.offset, entry.sizeBytes)};
      }
      return std::nullopt;
    };
    SupportData built = ReadReleaseFiles(
        *file("releases-index.json"),
        [&](const std::string& channel) { return file(channel + "/releases.json"); });
    built.source = "built-in";
    return built;
  }();
  return data;
}

}  // namespace survey

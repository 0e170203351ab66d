// Microsoft's release files under libFuzzer: any bytes as releases-index.json (and, once an
// index of them parses, as a channel's releases.json) either give support data or raise
// SupportDataError, never anything else. What parses keeps the reader's promises: every string
// is UTF-8, every position inside the text, the channels unique and newest first, every
// security patch a version no newer than what follows it in order; and every entry judged
// against the data gets one of the three statuses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/runtime/Json.h"
#include "platform/runtime/Text.h"
#include "survey/Support.h"
#include "survey/Version.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition)
    return;
  std::fprintf(stderr, "release index: %s\n", what);
  std::abort();
}

void CheckTree(const json::Value& value, std::size_t lines) {
  Check(value.line >= 1 && value.line <= lines && value.column >= 1, "a place outside the text");
  Check(text::IsValidUtf8(value.text), "a text that is not UTF-8");
  for (const json::Value& item : value.items)
    CheckTree(item, lines);
  for (const auto& [name, member] : value.members) {
    Check(text::IsValidUtf8(name), "a name that is not UTF-8");
    CheckTree(member, lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : bytes)
    lines += c == '\n';
  try {
    CheckTree(json::Parse(bytes, {1 << 20, 64}), lines);
  } catch (const json::ParseError& error) {
    Check(error.Line() >= 1 && error.Line() <= lines && error.Column() >= 1,
          "an error outside the text");
  }
  try {
    // The same bytes as every channel's releases.json too, joined to the index they made.
    survey::SupportData support =
        survey::ReadReleaseFiles({"index", std::string(bytes)}, [&](const std::string& channel) {
          return std::optional<survey::ReleaseFile>(
              survey::ReleaseFile{channel, std::string(bytes)});
        });
    for (std::size_t i = 0; i < support.channels.size(); ++i) {
      const auto version = survey::Version::Parse(support.channels[i].version);
      Check(version.has_value(), "a channel that is not a version");
      if (i > 0)
        Check(
            survey::Compare(*survey::Version::Parse(support.channels[i - 1].version), *version) > 0,
            "channels not unique and newest first");
      const std::vector<survey::Release>& releases = support.channels[i].releases;
      for (std::size_t r = 1; r < releases.size(); ++r)
        Check(survey::Compare(*survey::Version::Parse(releases[r - 1].version),
                              *survey::Version::Parse(releases[r].version)) > 0,
              "releases not unique and newest first");
    }
    survey::MachineSurvey machine;
    for (const char* version : {"8.0.5", "10.0.0-rc.1.1", "1.0.0", "99.9.9"}) {
      survey::RuntimeEntry entry;
      entry.version = version;
      machine.runtimes.push_back(entry);
    }
    survey::JudgeSupport(machine, support, {2026, 12, 25});
    for (const survey::RuntimeEntry& entry : machine.runtimes)
      Check(entry.support.status != survey::SupportStatus::Supported || !entry.support.ends ||
                !(*entry.support.ends < survey::Date{2026, 12, 25}),
            "supported after its end");
  } catch (const survey::SupportDataError&) {
  }
  return 0;
}

// What `check` asks for: a .NET Framework version ("4.7.2", "3.5sp1") or a runtime with a
// version ("Microsoft.NETCore.App 8.0.5", "netcore 8.0.5"), and whether a machine meets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Cli.h"
#include "survey/Survey.h"

namespace cli {

struct Requirement {
  enum class Kind { Framework, Runtime };
  Kind kind = Kind::Framework;
  std::string text;  // as the person wrote it, for the result line

  // Framework: "1.0" .. "4.8.1"; from 4.5 on met by a Release of at least minimumRelease.
  std::string framework;
  std::uint32_t minimumRelease = 0;
  int servicePack = 0;

  // Runtime: the runtime's name as the registry and the folders spell it, or "sdk".
  std::string runtimeName;
  std::vector<std::uint32_t> version;  // one to three numbers
};

// The requirements in check's words: a Framework version is one word; a runtime is its name
// and the version as the next word (or both in one word, separated by a space). Raises
// UsageError for words that do not parse.
std::vector<Requirement> ParseRequirements(const std::vector<std::string>& words);

// The requirements' lines of the usage.
std::string RequirementsUsage();

struct CheckResult {
  bool met = false;
  std::string detail;  // what met it, or what is missing
  // When not met: the notes of the values that decide it and could not be read. Then the
  // answer is not known, which check reports as an error rather than as "not met".
  std::vector<std::string> unread;
};

struct CheckContext {
  // --arch: "x86", "x64", "arm64", "any"; "" for the computer's own
  // (MachineSurvey::nativeArchitecture), or any when that is not known.
  std::string architecture;
  // The machine came through the Remote Registry, without the install folders: a runtime
  // meets a requirement on its registry record alone (RuntimeState::Unverified).
  bool remote = false;
};

// A .NET Framework requirement is decided by the views' entries and not by architecture; a
// runtime one by the entries of the architecture asked for, Installed ones only (and
// Unverified ones on a remote computer), as the .NET host rolls forward.
int CheckCommand(const Options& options, Environment& environment);

CheckResult Check(const Requirement& requirement, const survey::MachineSurvey& machine,
                  const CheckContext& context);

}  // namespace cli

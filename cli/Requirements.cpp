#include "cli/Requirements.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "cli/Args.h"
#include "cli/Computers.h"
#include "cli/Output.h"
#include "platform/runtime/Text.h"
#include "survey/Verdicts.h"

namespace cli {

namespace {

bool ParseNumber(std::string_view text, std::uint32_t* value) {
  if (text.empty() || text.size() > 9)
    return false;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && stop == text.data() + text.size();
}

Requirement ParseFramework(const std::string& word) {
  std::string lower = text::AsciiLower(word);
  Requirement requirement;
  requirement.kind = Requirement::Kind::Framework;
  requirement.text = word;
  const std::size_t sp = lower.find("sp");
  std::string version = lower.substr(0, sp);
  if (sp != std::string::npos) {
    std::uint32_t number = 0;
    if (!ParseNumber(std::string_view(lower).substr(sp + 2), &number) || number > 99)
      RefuseUsage({"not a requirement: \"", word, "\""});
    requirement.servicePack = static_cast<int>(number);
  }
  if (const std::optional<std::uint32_t> minimum = survey::MinimumReleaseOf(version);
      minimum && sp == std::string::npos) {
    requirement.framework = version;
    requirement.minimumRelease = *minimum;
    return requirement;
  }
  if (version == "4.0" && sp == std::string::npos) {
    requirement.framework = version;
    return requirement;
  }
  for (const survey::FrameworkGeneration& generation : survey::FrameworkGenerations()) {
    if (generation.hasServicePacks && generation.product == version) {
      requirement.framework = version;
      return requirement;
    }
  }
  RefuseUsage({"not a requirement: \"", word,
               "\" (a .NET Framework version such as 4.7.2 or 3.5sp1, or a runtime and a version "
               "such as netcore 8.0.5)"});
}

std::string VersionText(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (std::uint32_t number : numbers)
    text += (text.empty() ? "" : ".") + std::to_string(number);
  return text;
}

// The generation whose key decides a requirement: v4\Full for 4.0 and the Release-based
// products, else the product's own key.
const survey::FrameworkGeneration& DecidingGeneration(const Requirement& requirement) {
  const auto generations = survey::FrameworkGenerations();
  const bool byRelease = requirement.minimumRelease != 0 || requirement.framework == "4.0";
  for (const survey::FrameworkGeneration& generation : generations) {
    if (byRelease ? generation.byRelease : generation.product == requirement.framework)
      return generation;
  }
  return generations.front();
}

// The notes of what could not be read among the values that decide a requirement.
std::vector<std::string> UnreadFor(const Requirement& requirement,
                                   const survey::MachineSurvey& machine) {
  std::vector<std::string> unread;
  const survey::FrameworkGeneration* generation =
      requirement.kind == Requirement::Kind::Framework ? &DecidingGeneration(requirement) : nullptr;
  for (const survey::ReadFailure& failure : machine.failures) {
    const bool ours = generation == nullptr ? failure.scope == survey::kRuntimesScope
                                            : failure.scope == survey::kAllFrameworksScope ||
                                                  failure.scope == generation->key;
    if (ours && survey::Decides(failure))
      unread.push_back(failure.note);
  }
  return unread;
}

CheckResult CheckFramework(const Requirement& requirement, const survey::MachineSurvey& machine) {
  const survey::FrameworkEntry* best = nullptr;
  const survey::FrameworkEntry* nearest = nullptr;  // the generation, without the service pack
  const std::uint32_t firstRelease = *survey::MinimumReleaseOf(survey::ReleaseProducts().front());
  for (const survey::FrameworkEntry& entry : machine.frameworks) {
    if (entry.state != survey::EntryState::Installed)
      continue;
    if (requirement.minimumRelease != 0 || requirement.framework == "4.0") {
      // 4.5 and later replace 4.0 in place, under v4\Full.
      const bool full4 = entry.key == DecidingGeneration(requirement).key;
      const std::uint32_t release = entry.release.value_or(0);
      const bool meets = requirement.minimumRelease != 0 ? release >= requirement.minimumRelease
                                                         : full4 || release >= firstRelease;
      if (meets && (best == nullptr || release > best->release.value_or(0)))
        best = &entry;
      if (!meets && release != 0 && (nearest == nullptr || release > nearest->release.value_or(0)))
        nearest = &entry;
      continue;
    }
    if (entry.product != requirement.framework)
      continue;
    if (entry.servicePack.value_or(0) >= requirement.servicePack) {
      if (best == nullptr || entry.servicePack.value_or(0) > best->servicePack.value_or(0))
        best = &entry;
    } else {
      nearest = &entry;
    }
  }
  auto describe = [](const survey::FrameworkEntry& entry) {
    std::string text = ".NET Framework " + entry.product;
    if (entry.servicePack.value_or(0) > 0)
      text += " SP" + std::to_string(*entry.servicePack);
    std::string details;
    if (entry.release)
      details = "Release " + std::to_string(*entry.release);
    else if (!entry.version.empty())
      details = entry.version;
    if (!entry.views.empty())
      details += (details.empty() ? "" : "; ") + text::Join(entry.views, ", ");
    return details.empty() ? text : text + " (" + details + ")";
  };
  if (best != nullptr)
    return {true, "met by " + describe(*best), {}};
  std::string wanted = ".NET Framework " + requirement.framework;
  if (requirement.servicePack > 0)
    wanted += " SP" + std::to_string(requirement.servicePack);
  if (nearest != nullptr)
    return {false, "not met: " + wanted + " is missing; installed: " + describe(*nearest), {}};
  return {
      false, "not met: no " + wanted + (requirement.minimumRelease != 0 ? " or later" : ""), {}};
}

// What there is instead, one entry of it: "8.0.5 x64", "6.0.25 x86 incomplete".
std::string InsteadWords(const survey::RuntimeEntry& entry, bool remote) {
  return text::Concat({entry.version, " ",
                       entry.architecture.empty() ? "(architecture unknown)" : entry.architecture,
                       survey::CountsAsInstalled(entry.state, remote) ? "" : " ",
                       survey::CountsAsInstalled(entry.state, remote)
                           ? ""
                           : survey::RuntimeStateToken(entry.state)});
}

CheckResult CheckRuntime(const Requirement& requirement, const survey::MachineSurvey& machine,
                         const CheckContext& context) {
  const bool sdk = requirement.runtimeName == "sdk";
  const survey::Version wanted = *survey::Version::Parse(VersionText(requirement.version));
  // The architecture asked for, or the computer's own; "" when any will do.
  std::string architecture =
      context.architecture.empty() ? machine.nativeArchitecture : context.architecture;
  const bool unknownNative = context.architecture.empty() && machine.nativeArchitecture.empty();
  if (architecture == "any")
    architecture.clear();
  const survey::RuntimeEntry* best = nullptr;
  std::optional<survey::Version> bestVersion;
  std::string others;  // what there is instead: "8.0.5 x64, 6.0.25 x86 incomplete"
  for (const survey::RuntimeEntry& entry : machine.runtimes) {
    const bool sameName =
        sdk ? entry.kind == survey::RuntimeKind::Sdk
            : entry.kind != survey::RuntimeKind::Sdk &&
                  text::EqualsIgnoringAsciiCase(entry.name, requirement.runtimeName);
    const std::optional<survey::Version> parsed = survey::Version::Parse(entry.version);
    if (!sameName || !parsed)
      continue;
    if (!survey::RollsForwardTo(entry, *parsed, wanted, architecture, context.remote)) {
      others += (others.empty() ? "" : ", ") + InsteadWords(entry, context.remote);
    } else if (best == nullptr || survey::Compare(*parsed, *bestVersion) > 0) {
      best = &entry;
      bestVersion = parsed;
    }
  }
  const std::string name(survey::RuntimeShownName(
      sdk ? survey::RuntimeKind::Sdk : survey::RuntimeKind::Runtime, requirement.runtimeName));
  const std::string anyNote =
      unknownNative ? "; any architecture: the computer's is not known" : "";
  if (best != nullptr) {
    std::string detail = "met by " + name + " " + best->version + " (" +
                         (best->architecture.empty() ? "architecture unknown" : best->architecture);
    if (best->state == survey::RuntimeState::Unverified)
      detail += ", registry only";
    return {true, detail + anyNote + ")", {}};
  }
  std::string detail = "not met: no " + name + " " + VersionText(requirement.version) +
                       " or a later " + std::to_string(requirement.version[0]) + ".x";
  if (!architecture.empty())
    detail += " for " + architecture;
  if (!others.empty())
    detail += "; installed: " + others;
  if (context.remote)
    detail += anyNote + "; " + survey::kFoldersNotScannedNote;
  else
    detail += anyNote;
  return {false, detail, {}};
}

}  // namespace

std::vector<Requirement> ParseRequirements(const std::vector<std::string>& words) {
  std::vector<Requirement> requirements;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string name = words[i];
    std::string version;
    const std::size_t space = name.find(' ');
    if (space != std::string::npos) {
      version = name.substr(space + 1);
      name.resize(space);
    }
    const char* runtime = survey::SurveyedRuntimeName(name);
    if (runtime == nullptr) {
      if (space != std::string::npos)
        RefuseUsage({"not a requirement: \"", words[i], "\""});
      requirements.push_back(ParseFramework(name));
      continue;
    }
    std::string text = words[i];
    if (space == std::string::npos) {
      if (i + 1 == words.size())
        RefuseUsage({name, " needs a version, as in ", name, " 8.0"});
      version = words[++i];
      text += " " + version;
    }
    // A requirement names a release: no pre-release or build part.
    const std::optional<survey::Version> parsed = survey::Version::Parse(version);
    if (!parsed || parsed->Text().find_first_of("-+") != std::string::npos ||
        parsed->Numbers().size() > 3)
      RefuseUsage({"not a version: \"", version, "\" in \"", text, "\""});
    Requirement requirement;
    requirement.kind = Requirement::Kind::Runtime;
    requirement.text = text;
    requirement.runtimeName = runtime;
    requirement.version = parsed->Numbers();
    requirements.push_back(std::move(requirement));
  }
  return requirements;
}

std::string RequirementsUsage() {
  std::string out = "  .NET Framework by Release:";
  for (const char* product : survey::ReleaseProducts()) {
    out += out.back() == ':' ? " " : ", ";
    out += product;
  }
  out += "\n  .NET Framework by its key: 4.0";
  for (const survey::FrameworkGeneration& generation : survey::FrameworkGenerations()) {
    if (generation.hasServicePacks) {
      out += ", ";
      out += generation.product;
    }
  }
  return out +
         "; 3.5 and older with spN: that service pack or a later one (3.5sp1)\n"
         "  a runtime and a version, met by the same major, not lower: Microsoft.NETCore.App "
         "8.0.5,\n"
         "    netcore 8.0.5, aspnetcore 8, windowsdesktop 6.0, sdk 8.0.100\n";
}

CheckResult Check(const Requirement& requirement, const survey::MachineSurvey& machine,
                  const CheckContext& context) {
  CheckResult result = requirement.kind == Requirement::Kind::Framework
                           ? CheckFramework(requirement, machine)
                           : CheckRuntime(requirement, machine, context);
  // Met by what could be read, it is met whatever else could not; otherwise what could not be
  // read might have met it.
  if (!result.met)
    result.unread = UnreadFor(requirement, machine);
  return result;
}

int CheckCommand(const Options& options, Environment& environment) {
  const std::vector<Requirement> requirements = ParseRequirements(options.arguments);
  const bool named = !options.computers.empty();
  PieceOut out(environment);
  bool allMet = true;
  bool anyUnknown = false;
  bool anyFailed = false;
  SurveyAll(options, environment, [&](HostResult&& host) {
    const std::string prefix = named ? host.computer + ": " : std::string();
    if (!host.ok) {
      anyFailed = true;
      out.Write(TerminalText(prefix + "error: " + host.error) + "\n");
      return;
    }
    const CheckContext context{options.architecture, !host.local};
    std::string lines;
    for (const Requirement& requirement : requirements) {
      const CheckResult result = Check(requirement, host.machine, context);
      allMet = allMet && result.met;
      std::string line = prefix + requirement.text + ": ";
      std::string_view detail = result.detail;
      // Not met by what could be read is no answer when the rest might have met it.
      if (!result.unread.empty()) {
        anyUnknown = true;
        constexpr std::string_view kNotMet = "not met: ";
        if (detail.starts_with(kNotMet))
          detail.remove_prefix(kNotMet.size());
        line += "not known: a value that decides it could not be read; of what could: ";
        for (const std::string& note : result.unread)
          Complain(environment, prefix + requirement.text + ": " + note);
      }
      // One line each, whatever the registry's texts hold: a version with a line break in it
      // must not forge a result line of its own.
      lines += TerminalText(line.append(detail)) + "\n";
    }
    out.Write(lines);
  });
  if (!out.Done("the results"))
    return kExitError;
  if (anyFailed || anyUnknown)
    return kExitError;
  return allMet ? kExitSuccess : kExitNotMet;
}

}  // namespace cli

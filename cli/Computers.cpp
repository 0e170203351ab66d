#include "cli/Computers.h"

#include <algorithm>

#include "cli/Progress.h"
#include "platform/registry/KeyOwner.h"
#include "platform/runtime/Text.h"

namespace cli {

namespace {

std::string StatusWords(regapi::Status status, Environment& environment) {
  if (status == regapi::kAccessDenied)
    return "access denied";
  if (status == regapi::kBadNetPath)
    return "network path not found";
  return environment.StatusText(status);
}

// Only 64-bit Windows has a 32-bit view to read; on 32-bit Windows the view flags are ignored,
// and both views would list every entry twice.
bool HasWow64View(regapi::Key root) {
  regapi::UniqueKey key;
  return regapi::OpenKey(root, "SOFTWARE\\Wow6432Node", 0,
                         regapi::kKeyRead | regapi::kKeyWow64_64Key, key.put()) == regapi::kSuccess;
}

// What the surveys of other computers share.
struct RemoteSurvey {
  std::string thisComputer;  // this computer's own name, UTF-8
  int timeoutSeconds;
  // How long the probe may take: a little less than the pool gives the computer, so that its
  // reason, not the pool's "timed out", is what a computer that cannot be reached gets.
  std::chrono::milliseconds probeLimit;
};

RemoteSurvey RemoteSurveyOf(const Options& options, Environment& environment) {
  const std::chrono::milliseconds limit = std::chrono::seconds(options.timeoutSeconds);
  return {environment.AnsiToUtf8(environment.ComputerNameAnsi()), options.timeoutSeconds,
          limit - std::min<std::chrono::milliseconds>(limit / 10, std::chrono::milliseconds(250))};
}

// A computer that cannot be reached, in words: the Winsock error behind it, and the time it was
// given.
std::string ReachWords(const Reach& reach, int timeoutSeconds, Environment& environment) {
  const std::string within = "within " + std::to_string(timeoutSeconds) + " s";
  if (reach.answer == Reach::Answer::UnknownName) {
    if (reach.status == kReachNameNotFound || reach.status == kReachNoAddress)
      return "computer name not found";
    if (reach.status == kReachTimedOut)
      return "computer name not resolved " + within;
    return "computer name not resolved: " + environment.StatusText(reach.status);
  }
  const std::string port = "not reachable on TCP " + std::to_string(kRemoteRegistryPort);
  switch (reach.status) {
    case kReachTimedOut:
      return port + " " + within;
    case kReachRefused:
      return port + ": connection refused";
    case kReachNetUnreachable:
      return port + ": network unreachable";
    case kReachHostUnreachable:
      return port + ": host unreachable";
    default:
      return port + ": " + environment.StatusText(reach.status);
  }
}

HostResult SurveyRemote(const std::string& computer, const RemoteSurvey& remote,
                        Environment& environment) {
  HostResult result;
  result.computer = computer;
  // Remote Registry takes a name with or without the leading \\; the network only without.
  std::string_view host = computer;
  while (host.starts_with('\\'))
    host.remove_prefix(1);
  // An empty name would reach this machine's own registry, and a NUL would cut the name
  // short: neither names the computer that was asked for.
  if (host.empty() || computer.find('\0') != std::string::npos) {
    result.error = "invalid computer name";
    result.errorCode = regapi::kInvalidParameter;
    return result;
  }
  // This computer answers at once whatever its port does (Wine opens its registry without any
  // network at all): there is nothing to give up on.
  if (!text::EqualsIgnoringAsciiCase(host, remote.thisComputer)) {
    const Reach reach = environment.CanReach(std::string(host), remote.probeLimit);
    if (reach.answer != Reach::Answer::Reachable) {
      result.error = ReachWords(reach, remote.timeoutSeconds, environment);
      result.errorCode = reach.status;
      return result;
    }
  }
  regapi::UniqueKey root;
  const regapi::Status status =
      regapi::ConnectRegistry(computer.c_str(), regapi::LocalMachine(), root.put());
  if (status != regapi::kSuccess) {
    result.error = StatusWords(status, environment);
    result.errorCode = status;
    return result;
  }
  survey::SurveyOptions options;
  options.root = root.get();
  options.bothViews = HasWow64View(root.get());
  options.scanFolders = false;
  result.machine = environment.Survey(options);
  result.ok = true;
  return result;
}

}  // namespace

// Each computer's result as it comes, in the order named, stamped with when it was made; the
// progress on a console meanwhile.
void SurveyAll(const Options& options, Environment& environment, const HostSink& each) {
  HostWork work;
  std::vector<std::string> computers = options.computers;
  if (computers.empty()) {
    computers.push_back(environment.AnsiToUtf8(environment.ComputerNameAnsi()));
    work = [&environment](const std::string& computer) {
      HostResult result;
      result.computer = computer;
      result.local = true;
      survey::SurveyOptions local = environment.LocalSurvey();
      result.machine = environment.Survey(local);
      result.ok = true;
      result.generatedAt = environment.NowUtc();
      return result;
    };
  } else {
    work = [&environment,
            remote = RemoteSurveyOf(options, environment)](const std::string& computer) {
      HostResult result = SurveyRemote(computer, remote, environment);
      result.generatedAt = environment.NowUtc();
      return result;
    };
  }
  Progress progress(environment, computers.size(), "computers");
  SurveyHosts(computers, work, options.jobs, std::chrono::seconds(options.timeoutSeconds),
              [&](HostResult&& host) {
                // A time-out's or a failure's result is made by the pool.
                if (host.generatedAt.empty())
                  host.generatedAt = environment.NowUtc();
                const bool failed = !host.ok;
                progress.Clear();
                each(std::move(host));
                progress.Step(failed);
              });
}

}  // namespace cli

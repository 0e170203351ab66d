#include "cli/Judging.h"

#include "cli/Files.h"
#include "cli/Output.h"
#include "platform/runtime/Text.h"

namespace cli {

namespace {

// Microsoft's release files, each kind with the limit survey/ sets for it.
constexpr FileKind kReleaseIndex{"the release index", survey::kMaxIndexBytes,
                                 ", more than Microsoft's file of that kind could be"};
constexpr FileKind kChannelReleases{"the channel's releases", survey::kMaxChannelReleasesBytes,
                                    ", more than Microsoft's file of that kind could be"};

// --releases: Microsoft's releases-index.json, or a folder that holds it, with each channel's
// releases.json beside it in <channel>/ where there is one.
survey::SupportData ReadReleases(const std::string& path, Environment& environment) {
  std::vector<std::string> names;
  const bool folder = !IsDevicePath(path) && environment.ListFiles(path, &names);
  const char separator = path.find('/') != std::string::npos ? '/' : '\\';
  std::string base = path;
  if (folder && !base.ends_with('/') && !base.ends_with('\\'))
    base += separator;
  if (!folder) {
    const std::size_t slash = path.find_last_of("\\/");
    base = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  }
  const std::string indexPath = folder ? base + "releases-index.json" : path;
  NamedFile indexFile = ReadNamedFile(environment, kReleaseIndex, indexPath);
  if (!indexFile.read)
    throw survey::SupportDataError(indexFile.problem);
  const survey::ReleaseFile index{indexPath, std::move(indexFile.bytes)};
  const char beside = base.empty() ? '\\' : base.back();
  return survey::ReadReleaseFiles(
      index, [&](const std::string& channel) -> std::optional<survey::ReleaseFile> {
        const std::string name =
            text::Concat({base, channel, std::string_view(&beside, 1), "releases.json"});
        NamedFile file = ReadNamedFile(environment, kChannelReleases, name);
        if (file.missing)
          return std::nullopt;
        if (!file.read)
          throw survey::SupportDataError(file.problem);
        return survey::ReleaseFile{name, std::move(file.bytes)};
      });
}

}  // namespace

std::string StaleWords(const SupportContext& support) {
  return text::Concat({"support data of ", survey::DateText(support.date), " is ",
                       std::to_string(support.ageDays),
                       " days old: later security releases are not known to it; --releases FILE "
                       "gives newer"});
}

Judging LoadJudging(const Options& options, Environment& environment) {
  Judging judging;
  survey::Date asOf = environment.Today();
  if (!options.asOf.empty()) {
    const std::optional<survey::Date> date = survey::ParseDate(options.asOf);
    if (!date)
      RefuseUsage({"--as-of takes a day as YYYY-MM-DD, not \"", options.asOf, "\""});
    asOf = *date;
  }
  if (!options.releasesPath.empty()) {
    judging.loaded = ReadReleases(options.releasesPath, environment);
  }
  const survey::SupportData& data = judging.Data();
  const survey::DataAge age = survey::AgeOf(data, asOf);
  judging.context = {data.source, data.date, asOf, age.days, age.stale};
  if (options.maxDataAgeDays >= 0 && age.days > options.maxDataAgeDays)
    throw survey::SupportDataError(text::Concat(
        {"support data of ", survey::DateText(data.date), " is ", std::to_string(age.days),
         " days old, more than --max-data-age ", std::to_string(options.maxDataAgeDays),
         " allows; --releases FILE gives newer"}));
  if (age.stale)
    Complain(environment, StaleWords(judging.context));
  return judging;
}

void Judge(HostResult& host, const Judging& judging) {
  if (host.ok)
    survey::JudgeSupport(host.machine, judging.Data(), judging.context.asOf);
}

}  // namespace cli

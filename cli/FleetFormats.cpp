// fleet's four answers over the merged records: a summary for people, list's CSV with each
// computer's generated_at, JSON (schema 1, cli/verdalyn-fleet.schema.json) and one
// self-contained HTML page (inline CSS and SVG, no script, nothing fetched), which opens the
// same from a file share as from a mail attachment. Every text from an input is outside text:
// filtered for a terminal, escaped in JSON and in HTML. The texts are written through Put's
// patterns, which keep the program small: one call per line of output, no temporaries.
#include <algorithm>
#include <cstdint>
#include <map>

#include "cli/Cli.h"
#include "cli/Fleet.h"
#include "cli/Formats.h"
#include "platform/runtime/JsonWriter.h"
#include "platform/runtime/Text.h"
#include "survey/Support.h"

namespace cli {

void Put(std::string& out, std::string_view pattern, std::initializer_list<PutArg> args) {
  const PutArg* arg = args.begin();
  for (char c : pattern) {
    if (std::string_view("`^$~").find(c) == std::string_view::npos || arg == args.end()) {
      out += c;
      continue;
    }
    const PutArg& value = *arg++;
    if (value.isNumber) {
      char digits[24];
      char* end = digits + sizeof digits;
      char* at = end;
      std::size_t number = value.number;
      do {
        *--at = static_cast<char>('0' + number % 10);
        number /= 10;
      } while (number != 0);
      out.append(at, end);
    } else if (c == '`') {
      out += value.text;
    } else if (c == '$') {
      AppendJsonString(out, value.text);
    } else if (c == '~') {
      out += TerminalText(value.text);
    } else {
      // HTML: every markup character as its entity, controls (C0, DEL, C1) as spaces.
      const std::string valid = text::ValidUtf8(value.text);
      for (std::size_t i = 0; i < valid.size(); ++i) {
        const char h = valid[i];
        const char* entity = h == '&'    ? "&amp;"
                             : h == '<'  ? "&lt;"
                             : h == '>'  ? "&gt;"
                             : h == '"'  ? "&quot;"
                             : h == '\'' ? "&#39;"
                                         : nullptr;
        if (const std::size_t control = ControlAt(valid, i)) {
          out += ' ';
          i += control - 1;
        } else if (entity != nullptr) {
          out += entity;
        } else {
          out += h;
        }
      }
    }
  }
}

namespace {

using List = std::vector<std::string> FleetComputer::*;

std::size_t CountWith(const Fleet& fleet, List list) {
  return static_cast<std::size_t>(
      std::count_if(fleet.computers.begin(), fleet.computers.end(),
                    [list](const FleetComputer& c) { return !(c.*list).empty(); }));
}

struct Totals {
  std::size_t computers;
  std::size_t ok;
  std::size_t failed;
  std::size_t unsupported;
  std::size_t unpatched;
  std::size_t exposed;     // computers open to at least one CVE
  std::size_t stale;       // ok results judged on stale support data
  std::string oldestData;  // the oldest support data's date among the ok results; "" none said
};

Totals TotalsOf(const Fleet& fleet) {
  std::size_t ok = 0;
  std::size_t stale = 0;
  std::string oldest;
  for (const FleetComputer& computer : fleet.computers) {
    if (!computer.ok)
      continue;
    ++ok;
    stale += computer.stale ? 1 : 0;
    // YYYY-MM-DD: the text's order is the calendar's.
    if (!computer.supportDate.empty() && (oldest.empty() || computer.supportDate < oldest))
      oldest = computer.supportDate;
  }
  return {fleet.computers.size(),
          ok,
          fleet.computers.size() - ok,
          CountWith(fleet, &FleetComputer::outOfSupport),
          CountWith(fleet, &FleetComputer::missingPatch),
          CountWith(fleet, &FleetComputer::cves),
          stale,
          oldest};
}

std::size_t Percent(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0 : (part * 100 + whole / 2) / whole;
}

const char* S(std::size_t count) {
  return count == 1 ? "" : "s";
}

// How old the knowledge behind the answers is: how many results were judged on stale support
// data, and the oldest data's date; nothing where no result says on which data it was judged.
void PutDataAge(std::string& out, const Totals& totals, bool html) {
  if (totals.oldestData.empty())
    return;
  if (html)
    Put(out, " \xC2\xB7 oldest support data ^", {totals.oldestData});
  else
    Put(out, "Judged on stale support data: ` computer`; the oldest support data is of ~\n",
        {totals.stale, S(totals.stale), totals.oldestData});
}

void PutInputs(std::string& out, const Fleet& fleet) {
  Put(out, "` file`, ` result` (` older or duplicate dropped)",
      {fleet.files, S(fleet.files), fleet.results, S(fleet.results), fleet.superseded});
  if (fleet.unusableFiles != 0)
    Put(out, ", ` unusable", {fleet.unusableFiles});
  if (fleet.skippedLines != 0)
    Put(out, ", ` broken line` skipped", {fleet.skippedLines, S(fleet.skippedLines)});
}

// ---- text --------------------------------------------------------------------------------------

void PutCounts(std::string& out, std::string_view title, const std::vector<FleetCount>& counts,
               std::size_t ok) {
  std::size_t width = title.size();
  for (const FleetCount& count : counts)
    width = std::max(width, count.name.size());
  Put(out, "\n``  Computers\n", {title, std::string(width - title.size(), ' ')});
  if (counts.empty())
    out += "  (none)\n";
  for (const FleetCount& count : counts)
    Put(out, "~`  ` (`%)\n",
        {count.name, std::string(width - count.name.size(), ' '), count.computers,
         Percent(count.computers, ok)});
}

void PutWho(std::string& out, const Fleet& fleet, std::string_view title, List list) {
  const std::size_t count = CountWith(fleet, list);
  Put(out, "\n`: ` computer`\n", {title, count, S(count)});
  for (const FleetComputer& computer : fleet.computers) {
    if (!(computer.*list).empty())
      Put(out, "  ~: ~\n", {computer.computer, text::Join(computer.*list, ", ")});
  }
}

// ---- JSON --------------------------------------------------------------------------------------

using json::Layout;

json::Writer& Number(json::Writer& json, std::size_t count) {
  return json.Int(static_cast<std::int64_t>(count));
}

// A text that is "" when there is none, as null then.
json::Writer& TextOrNull(json::Writer& json, std::string_view text) {
  return text.empty() ? json.Null() : json.String(text);
}

void PutJsonCounts(json::Writer& json, std::string_view member, std::string_view key,
                   const std::vector<FleetCount>& counts) {
  json.Key(member).Array(Layout::Lines);
  for (const FleetCount& count : counts)
    Number(json.Object().Key(key).String(count.name).Key("computers"), count.computers).End();
  json.End();
}

// "member": [{"computer": ..., "entries": [...]}] for the computers whose list is not empty.
// The computers open to a CVE, in the fleet's order: the first few named, then how many more.
std::vector<std::string> ExposedComputers(const Fleet& fleet, std::string_view id) {
  std::vector<std::string> names;
  for (const FleetComputer& computer : fleet.computers) {
    if (std::find(computer.cves.begin(), computer.cves.end(), id) != computer.cves.end())
      names.push_back(computer.computer);
  }
  return names;
}

constexpr std::size_t kNamedComputers = 5;

std::string FewOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamedComputers; ++i)
    text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamedComputers)
    text += " and " + std::to_string(names.size() - kNamedComputers) + " more";
  return text;
}

// "Exposed to": each CVE id with how many computers are open to it, the first of them, and
// the page the support data links it to.
void PutExposed(std::string& out, const Fleet& fleet, const std::vector<FleetCount>& cves) {
  const std::size_t exposed = CountWith(fleet, &FleetComputer::cves);
  Put(out, "\nExposed to: ` CVE` on ` computer`\n",
      {cves.size(), S(cves.size()), exposed, S(exposed)});
  for (const FleetCount& cve : cves) {
    const std::string link = survey::CveLink(survey::BuiltInSupportData(), cve.name);
    Put(out, "  ~: ` computer`: ~`~\n",
        {cve.name, cve.computers, S(cve.computers), FewOf(ExposedComputers(fleet, cve.name)),
         link.empty() ? "" : " ", link});
  }
}

void PutJsonCves(json::Writer& json, const std::vector<FleetCount>& cves) {
  json.Key("cves").Array(Layout::Lines);
  for (const FleetCount& cve : cves) {
    Number(json.Object().Key("cve").String(cve.name).Key("computers"), cve.computers).Key("url");
    TextOrNull(json, survey::CveLink(survey::BuiltInSupportData(), cve.name)).End();
  }
  json.End();
}

void PutCveTable(std::string& out, const Fleet& fleet, const std::vector<FleetCount>& cves) {
  const std::size_t exposed = CountWith(fleet, &FleetComputer::cves);
  Put(out, "<section><h2>Exposed to: ` CVE` on ` computer`</h2>",
      {cves.size(), S(cves.size()), exposed, S(exposed)});
  if (cves.empty()) {
    out += "<p class=\"none\">None.</p></section>\n";
    return;
  }
  out += "<table><tr><th>CVE</th><th>Computers</th><th>Which</th></tr>";
  for (const FleetCount& cve : cves) {
    const std::string link = survey::CveLink(survey::BuiltInSupportData(), cve.name);
    if (link.empty())
      Put(out, "<tr><td>^</td>", {cve.name});
    else
      Put(out, "<tr><td><a href=\"^\">^</a></td>", {link, cve.name});
    Put(out, "<td>`</td><td>^</td></tr>",
        {cve.computers, FewOf(ExposedComputers(fleet, cve.name))});
  }
  out += "</table></section>\n";
}

void PutJsonWho(json::Writer& json, const Fleet& fleet, std::string_view member, List list) {
  json.Key(member).Array(Layout::Lines);
  for (const FleetComputer& computer : fleet.computers) {
    if (!(computer.*list).empty())
      json.Object()
          .Key("computer")
          .String(computer.computer)
          .Key("entries")
          .Strings(computer.*list)
          .End();
  }
  json.End();
}

// ---- HTML --------------------------------------------------------------------------------------

constexpr char kStyle[] =
    ":root{--ink:#1d2733;--muted:#627084;--line:#e4e9f0;--blue:#2f6fde;--teal:#12a18c;"
    "--red:#d64545;--amber:#e39b1b}"
    "*{box-sizing:border-box}"
    "body{margin:0;background:#f3f5f9;color:var(--ink);"
    "font:14px/1.45 'Segoe UI',system-ui,-apple-system,sans-serif}"
    "header{background:linear-gradient(120deg,#1b3566,#2f6fde 70%,#3f8cf0);color:#fff;"
    "padding:28px 40px 58px}"
    "header h1{margin:0;font-size:26px;font-weight:600}"
    "header p{margin:6px 0 0;opacity:.85}"
    "main{padding:0 40px 40px;max-width:1280px}"
    ".tiles{display:flex;flex-wrap:wrap;gap:16px;margin:-36px 0 22px}"
    ".tile{flex:1 1 170px;background:#fff;border-radius:10px;padding:14px 20px;"
    "box-shadow:0 2px 6px rgba(20,40,80,.12);border-top:4px solid var(--blue)}"
    ".tile b{display:block;font-size:30px;font-weight:600}"
    ".tile span{color:var(--muted)}"
    ".ok{border-color:var(--teal)}.bad{border-color:var(--red)}.warn{border-color:var(--amber)}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(480px,1fr));gap:20px}"
    "section{background:#fff;border-radius:10px;padding:18px 22px;margin-bottom:20px;"
    "box-shadow:0 1px 3px rgba(20,40,80,.08)}"
    "h2{margin:0 0 12px;font-size:16px}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{text-align:left;padding:6px 10px;border-bottom:1px solid var(--line);"
    "vertical-align:top}"
    "th{color:var(--muted);font-size:12px;text-transform:uppercase;letter-spacing:.04em}"
    ".pill{display:inline-block;padding:1px 8px;border-radius:9px;font-size:12px;"
    "margin:1px 3px 1px 0;background:#e8f0fe;color:#1f4fa8}"
    ".red{background:#fde8e8;color:#a12828}.amber{background:#fdf1dc;color:#8a5a00}"
    ".green{background:#e1f5f1;color:#0b6e60}.none{color:var(--muted)}"
    "td:first-child{font-weight:600}.t{white-space:nowrap;color:var(--muted)}"
    "svg text{font:13px 'Segoe UI',system-ui,sans-serif;fill:#1d2733}";

// A horizontal bar chart of how many of the ok computers have each, as inline SVG: a label, a
// track with the bar on it, the count and its share. A long label is cut; its title has it all.
void PutChart(std::string& out, std::string_view title, const std::vector<FleetCount>& counts,
              std::size_t ok, std::string_view colour) {
  Put(out, "<section><h2>`</h2>", {title});
  if (counts.empty()) {
    out += "<p class=\"none\">None installed.</p></section>\n";
    return;
  }
  constexpr std::size_t kRow = 30;
  constexpr std::size_t kLabel = 270;
  constexpr std::size_t kBar = 210;
  Put(out, "<svg viewBox=\"0 0 ` `\" width=\"100%\" role=\"img\" aria-label=\"`\">",
      {kLabel + kBar + 90, counts.size() * kRow, title});
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const FleetCount& count = counts[i];
    std::string_view label = count.name;
    std::string_view more;
    if (label.size() > 38) {
      std::size_t cut = 36;
      while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80)
        --cut;
      label = label.substr(0, cut);
      more = "\xE2\x80\xA6";
    }
    const std::size_t top = i * kRow;
    const std::size_t bar = ok == 0 ? 0 : std::max<std::size_t>(3, kBar * count.computers / ok);
    Put(out,
        "<g><title>^</title><text x=\"0\" y=\"`\">^`</text><rect x=\"`\" y=\"`\" width=\"`\" "
        "height=\"18\" rx=\"4\" fill=\"#eef2f8\"/><rect x=\"`\" y=\"`\" width=\"`\" height=\"18\" "
        "rx=\"4\" fill=\"`\"/><text x=\"`\" y=\"`\">` \xC2\xB7 `%</text></g>",
        {count.name, top + 20, label, more, kLabel, top + 7, kBar, kLabel, top + 7, bar, colour,
         kLabel + kBar + 8, top + 20, count.computers, Percent(count.computers, ok)});
  }
  out += "</svg></section>\n";
}

// One distinct finding and the computers that have it, in the fleet's order.
struct Group {
  std::string what;
  std::vector<const std::string*> computers;
};

// Per distinct finding of a list (or a failed computer's reason), most computers first: a page
// that grows with what is wrong, not with the fleet.
std::vector<Group> GroupBy(const Fleet& fleet, List list) {
  std::map<std::string_view, std::size_t> index;
  std::vector<Group> groups;
  auto add = [&](const std::string& what, const std::string& computer) {
    const auto [at, added] = index.emplace(what, groups.size());
    if (added)
      groups.push_back({what, {}});
    groups[at->second].computers.push_back(&computer);
  };
  for (const FleetComputer& computer : fleet.computers) {
    if (list == nullptr) {
      if (!computer.ok)
        add(computer.error, computer.computer);
      continue;
    }
    for (const std::string& what : computer.*list)
      add(what, computer.computer);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.computers.size() > b.computers.size();
  });
  return groups;
}

// A section of grouped findings: a row each, its count, the first few computers named and the
// rest folded in a <details> the browser opens on a click.
void PutGroups(std::string& out, const Fleet& fleet, std::string_view title, List list,
               std::string_view kind) {
  const std::size_t count = list == nullptr ? TotalsOf(fleet).failed : CountWith(fleet, list);
  Put(out, "<section><h2>`: ` computer`</h2>", {title, count, S(count)});
  if (count == 0) {
    out += "<p class=\"none\">None.</p></section>\n";
    return;
  }
  out += "<table><tr><th>What</th><th>Computers</th><th>Which</th></tr>";
  for (const Group& group : GroupBy(fleet, list)) {
    Put(out, "<tr><td><span class=\"pill `\">^</span></td><td>`</td><td>",
        {kind, group.what, group.computers.size()});
    const std::size_t shown = std::min(group.computers.size(), kNamedComputers);
    for (std::size_t i = 0; i < shown; ++i)
      Put(out, "`^", {i == 0 ? "" : ", ", *group.computers[i]});
    if (shown < group.computers.size()) {
      Put(out, "<details><summary>` more</summary>", {group.computers.size() - shown});
      for (std::size_t i = shown; i < group.computers.size(); ++i)
        Put(out, "`^", {i == shown ? "" : ", ", *group.computers[i]});
      out += "</details>";
    }
    out += "</td></tr>";
  }
  out += "</table></section>\n";
}

}  // namespace

std::string FleetText(const Fleet& fleet) {
  const Totals totals = TotalsOf(fleet);
  std::string out;
  Put(out,
      "Computers: ` read, ` ok, ` failed\nInputs: ", {totals.computers, totals.ok, totals.failed});
  PutInputs(out, fleet);
  out += '\n';
  PutDataAge(out, totals, false);
  PutCounts(out, ".NET Framework", CountFrameworks(fleet), totals.ok);
  PutCounts(out, ".NET runtimes", CountRuntimes(fleet), totals.ok);
  PutWho(out, fleet, "Out of support", &FleetComputer::outOfSupport);
  PutWho(out, fleet, "Missing a security release", &FleetComputer::missingPatch);
  PutExposed(out, fleet, CountCves(fleet));
  Put(out, "\nFailed: ` computer`\n", {totals.failed, S(totals.failed)});
  for (const FleetComputer& computer : fleet.computers) {
    if (!computer.ok)
      Put(out, "  ~: ~\n", {computer.computer, computer.error});
  }
  return out;
}

std::string FleetCsv(const Fleet& fleet) {
  std::string out = "computer";
  for (const CsvColumn& column : CsvColumns())
    Put(out, ",`", {column.name});
  out += ",generated_at\r\n";
  for (const FleetComputer& computer : fleet.computers)
    out += computer.csvRows;
  return out;
}

std::string FleetJson(const Fleet& fleet, std::string_view generatedAt) {
  const Totals totals = TotalsOf(fleet);
  std::string out;
  json::Writer json(out);
  json.Object(Layout::Lines).Key("schema").Int(1);
  json.Key("generator").String(kVersionText).Key("generated_at").String(generatedAt);
  json.Key("inputs").Object();
  Number(json.Key("files"), fleet.files);
  Number(json.Key("unusable"), fleet.unusableFiles);
  Number(json.Key("lines_skipped"), fleet.skippedLines);
  Number(json.Key("results"), fleet.results);
  Number(json.Key("superseded"), fleet.superseded).End();
  json.Key("totals").Object();
  Number(json.Key("computers"), totals.computers);
  Number(json.Key("ok"), totals.ok);
  Number(json.Key("failed"), totals.failed);
  Number(json.Key("out_of_support"), totals.unsupported);
  Number(json.Key("security_fix_missing"), totals.unpatched);
  Number(json.Key("exposed"), totals.exposed);
  Number(json.Key("stale_data"), totals.stale);
  TextOrNull(json.Key("oldest_data"), totals.oldestData).End();
  PutJsonCounts(json, "frameworks", "product", CountFrameworks(fleet));
  PutJsonCounts(json, "runtimes", "runtime", CountRuntimes(fleet));
  PutJsonWho(json, fleet, "out_of_support", &FleetComputer::outOfSupport);
  PutJsonWho(json, fleet, "security_fix_missing", &FleetComputer::missingPatch);
  PutJsonCves(json, CountCves(fleet));
  json.Key("computers").Array(Layout::Lines);
  for (const FleetComputer& computer : fleet.computers) {
    json.Object().Key("computer").String(computer.computer);
    TextOrNull(json.Key("generated_at"), computer.generatedAt);
    json.Key("source").String(computer.source).Key("ok").Bool(computer.ok).Key("error");
    computer.ok ? json.Null() : json.String(computer.error);
    for (const auto& [name, list] :
         {std::pair<const char*, List>{"frameworks", &FleetComputer::frameworks},
          {"runtimes", &FleetComputer::runtimes},
          {"out_of_support", &FleetComputer::outOfSupport},
          {"security_fix_missing", &FleetComputer::missingPatch}})
      json.Key(name).Strings(computer.*list);
    json.End();
  }
  json.End().End();
  out += '\n';
  return out;
}

std::string FleetHtml(const Fleet& fleet, std::string_view generatedAt) {
  const Totals totals = TotalsOf(fleet);
  std::string out;
  Put(out,
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>.NET across the fleet</title>"
      "<style>`</style></head><body>\n<header><h1>.NET across the fleet</h1><p>` computer` "
      "\xC2\xB7 ",
      {kStyle, totals.computers, S(totals.computers)});
  PutInputs(out, fleet);
  PutDataAge(out, totals, true);
  Put(out, " \xC2\xB7 made ^ by `</p></header>\n<main>\n<div class=\"tiles\">",
      {generatedAt, kVersionText});
  const struct {
    std::size_t count;
    const char* what;
    const char* bad;
  } tiles[] = {{totals.computers, "computers", ""},
               {totals.ok, "read", "ok"},
               {totals.failed, "failed", "bad"},
               {totals.unsupported, "out of support", "bad"},
               {totals.unpatched, "missing a security release", "warn"},
               {totals.exposed, "open to a known CVE", "warn"},
               {totals.stale, "judged on stale support data", "warn"}};
  for (const auto& tile : tiles)
    Put(out, "<div class=\"tile `\"><b>`</b><span>`</span></div>",
        {tile.count == 0 && *tile.bad != '\0' ? "ok" : tile.bad, tile.count, tile.what});
  out += "</div>\n";
  // What needs doing first, each finding once with its computers counted; every computer only
  // in the counts above and in the charts (the CSV and the JSON have the whole list).
  PutGroups(out, fleet, "Missing a security release", &FleetComputer::missingPatch, "amber");
  PutCveTable(out, fleet, CountCves(fleet));
  PutGroups(out, fleet, "Out of support", &FleetComputer::outOfSupport, "red");
  PutGroups(out, fleet, "Failed", nullptr, "red");
  out += "<div class=\"grid\">\n";
  PutChart(out, ".NET Framework", CountFrameworks(fleet), totals.ok, "#2f6fde");
  PutChart(out, ".NET runtimes", CountRuntimes(fleet), totals.ok, "#12a18c");
  out += "</div>\n</main></body></html>\n";
  return out;
}

}  // namespace cli

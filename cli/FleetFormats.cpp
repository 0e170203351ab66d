// fleet's four answers over the merged records: a summary for people, list's CSV with each
// computer's generated_at, JSON (schema 1, cli/verdalyn-fleet.schema.json) and one
// self-contained HTML page (inline CSS and SVG, no script, nothing fetched), which opens the
// same from a file share as from a mail attachment. Every text from an input is outside text:
// filtered for a terminal, escaped in JSON and in HTML. The JSON is written through json::Writer,
// the texts and the page through Put's patterns, which keep the program small: one call per line
// of output, no temporaries, each argument's escape named where it is given.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <span>

#include "cli/Cli.h"
#include "cli/Fleet.h"
#include "cli/List.h"
#include "platform/runtime/JsonWriter.h"
#include "platform/runtime/Text.h"
#include "survey/Support.h"

namespace cli {

namespace {

// HTML: every markup character as its entity, controls (C0, DEL, C1) as spaces.
void AppendHtml(std::string& out, std::string_view text) {
  const std::string valid = text::ValidUtf8(text);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    const char* entity = c == '&'    ? "&amp;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                         : c == '"'  ? "&quot;"
                         : c == '\'' ? "&#39;"
                                     : nullptr;
    if (const std::size_t control = ControlAt(valid, i)) {
      out += ' ';
      i += control - 1;
    } else if (entity != nullptr) {
      out += entity;
    } else {
      out += c;
    }
  }
}

void Append(std::string& out, const PutArg& arg) {
  switch (arg.escape) {
    case PutArg::Escape::Raw:
      out += arg.text;
      return;
    case PutArg::Escape::Html:
      AppendHtml(out, arg.text);
      return;
    case PutArg::Escape::Terminal:
      out += TerminalText(arg.text);
      return;
    case PutArg::Escape::Number: {
      char digits[24];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, arg.number);
      out.append(digits, end);
      return;
    }
  }
}

}  // namespace

void PutInto(std::string& out, std::string_view pattern, const PutArg* args, std::size_t count) {
  for (std::size_t i = 0;; ++i) {
    const std::size_t at = pattern.find("{}");
    out += pattern.substr(0, at);
    if (at == std::string_view::npos)
      return;
    // Put has counted the pattern as it was compiled; this only keeps a miscount in bounds.
    if (i < count)
      Append(out, args[i]);
    pattern.remove_prefix(at + 2);
  }
}

namespace {

// ---- what is counted ---------------------------------------------------------------------------

// What a computer has of a section: one of its record's lists, or its error when it failed.
using Items = std::span<const std::string> (*)(const FleetComputer& computer);

template <std::vector<std::string> FleetComputer::*list>
std::span<const std::string> ListOf(const FleetComputer& computer) {
  return computer.*list;
}

std::span<const std::string> ErrorOf(const FleetComputer& computer) {
  return computer.ok ? std::span<const std::string>() : std::span(&computer.error, 1);
}

// Text with its numbers compared as numbers: "10.0" after "8.0", as versions go.
bool VersionLess(std::string_view a, std::string_view b) {
  auto digits = [](std::string_view text, std::size_t at) {
    const std::size_t end = text.find_first_not_of("0123456789", at);
    return end == std::string_view::npos ? text.size() : end;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = a[i] >= '0' && a[i] <= '9';
    const bool digitB = b[j] >= '0' && b[j] <= '9';
    if (digitA && digitB) {
      const std::size_t endA = digits(a, i);
      const std::size_t endB = digits(b, j);
      // Of two runs without leading zeros the longer is the larger.
      const std::string_view runA = a.substr(i, endA - i);
      const std::string_view runB = b.substr(j, endB - j);
      if (runA.size() != runB.size() || runA != runB)
        return runA.size() != runB.size() ? runA.size() < runB.size() : runA < runB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j])
        return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// Per item, how many computers have it: most first, of equal counts the newer version first.
std::vector<FleetCount> Count(const Fleet& fleet, Items items) {
  std::map<std::string, std::size_t> counts;
  for (const FleetComputer& computer : fleet.computers) {
    for (const std::string& name : items(computer))
      ++counts[name];
  }
  std::vector<FleetCount> sorted;
  for (const auto& [name, computers] : counts)
    sorted.push_back({name, computers});
  std::sort(sorted.begin(), sorted.end(), [](const FleetCount& a, const FleetCount& b) {
    return a.computers != b.computers ? a.computers > b.computers : VersionLess(b.name, a.name);
  });
  return sorted;
}

// How many computers have any.
std::size_t CountWith(const Fleet& fleet, Items items) {
  return static_cast<std::size_t>(
      std::count_if(fleet.computers.begin(), fleet.computers.end(),
                    [items](const FleetComputer& c) { return !items(c).empty(); }));
}

// The computers that have the item, in the fleet's order.
std::vector<std::string> Holding(const Fleet& fleet, Items items, std::string_view item) {
  std::vector<std::string> names;
  for (const FleetComputer& computer : fleet.computers) {
    const std::span<const std::string> has = items(computer);
    if (std::find(has.begin(), has.end(), item) != has.end())
      names.push_back(computer.computer);
  }
  return names;
}

// ---- the sections ------------------------------------------------------------------------------

enum class Shape {
  Tally,     // how many computers have each item: a table for people, a bar chart on the page
  Exposure,  // each CVE id, on how many computers, the first of them and the id's page
  Who,       // the computers that have any, with what: a line each for people, grouped on the page
};

// One section of the fleet's answer, which the text, the JSON and the page each show in their
// way. A new section is a row here and, when none of these lists has it, its Items.
struct Section {
  std::string_view title;
  std::string_view member;  // the JSON's; "" where the JSON shows it only in its computers
  std::string_view key;     // a Tally's or Exposure's JSON name of what is counted
  Items items;
  Shape shape;
  std::string_view colour;  // on the page: a chart's bars, or a Who's pills (a class)
  int pagePlace;            // the page's order: what needs doing first
  bool perComputer;         // each computer's JSON record lists its items too
};

constexpr Section kSections[] = {
    {".NET Framework", "frameworks", "product", ListOf<&FleetComputer::frameworks>, Shape::Tally,
     "#2f6fde", 5, true},
    {".NET runtimes", "runtimes", "runtime", ListOf<&FleetComputer::runtimes>, Shape::Tally,
     "#12a18c", 6, true},
    {"Out of support", "out_of_support", "", ListOf<&FleetComputer::outOfSupport>, Shape::Who,
     "red", 3, true},
    {"Missing a security release", "security_fix_missing", "", ListOf<&FleetComputer::missingPatch>,
     Shape::Who, "amber", 1, true},
    {"Exposed to", "cves", "cve", ListOf<&FleetComputer::cves>, Shape::Exposure, "", 2, false},
    {"Failed", "", "", ErrorOf, Shape::Who, "red", 4, false},
};

// ---- what every format says --------------------------------------------------------------------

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
          CountWith(fleet, ListOf<&FleetComputer::outOfSupport>),
          CountWith(fleet, ListOf<&FleetComputer::missingPatch>),
          CountWith(fleet, ListOf<&FleetComputer::cves>),
          stale,
          oldest};
}

std::size_t Percent(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0 : (part * 100 + whole / 2) / whole;
}

// The ending of a counted noun: "1 file", "2 files".
const char* PluralSuffix(std::size_t count) {
  return count == 1 ? "" : "s";
}

// How old the knowledge behind the answers is: how many results were judged on stale support
// data, and the oldest data's date; nothing where no result says on which data it was judged.
void PutDataAge(std::string& out, const Totals& totals, bool html) {
  if (totals.oldestData.empty())
    return;
  if (html)
    Put(out, " \xC2\xB7 oldest support data {}", {Html(totals.oldestData)});
  else
    Put(out, "Judged on stale support data: {} computer{}; the oldest support data is of {}\n",
        {totals.stale, Raw(PluralSuffix(totals.stale)), Terminal(totals.oldestData)});
}

void PutInputs(std::string& out, const Fleet& fleet) {
  Put(out, "{} file{}, {} result{} ({} older or duplicate dropped)",
      {fleet.files, Raw(PluralSuffix(fleet.files)), fleet.results, Raw(PluralSuffix(fleet.results)),
       fleet.superseded});
  if (fleet.unusableFiles != 0)
    Put(out, ", {} unusable", {fleet.unusableFiles});
  if (fleet.skippedLines != 0)
    Put(out, ", {} broken line{} skipped",
        {fleet.skippedLines, Raw(PluralSuffix(fleet.skippedLines))});
}

constexpr std::size_t kNamedComputers = 5;

// The first few names, then how many more.
std::string FewOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamedComputers; ++i)
    text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamedComputers)
    text += " and " + std::to_string(names.size() - kNamedComputers) + " more";
  return text;
}

// ---- text --------------------------------------------------------------------------------------

void PutCounts(std::string& out, std::string_view title, const std::vector<FleetCount>& counts,
               std::size_t ok) {
  std::size_t width = title.size();
  for (const FleetCount& count : counts)
    width = std::max(width, count.name.size());
  Put(out, "\n{}{}  Computers\n", {Raw(title), Raw(std::string(width - title.size(), ' '))});
  if (counts.empty())
    out += "  (none)\n";
  for (const FleetCount& count : counts)
    Put(out, "{}{}  {} ({}%)\n",
        {Terminal(count.name), Raw(std::string(width - count.name.size(), ' ')), count.computers,
         Percent(count.computers, ok)});
}

// Each CVE id with how many computers are open to it, the first of them, and the page the
// support data links it to.
void PutExposed(std::string& out, const Fleet& fleet, const Section& section) {
  const std::vector<FleetCount> cves = Count(fleet, section.items);
  const std::size_t exposed = CountWith(fleet, section.items);
  Put(out, "\n{}: {} CVE{} on {} computer{}\n",
      {Raw(section.title), cves.size(), Raw(PluralSuffix(cves.size())), exposed,
       Raw(PluralSuffix(exposed))});
  for (const FleetCount& cve : cves) {
    const std::string link = survey::CveLink(survey::BuiltInSupportData(), cve.name);
    Put(out, "  {}: {} computer{}: {}{}{}\n",
        {Terminal(cve.name), cve.computers, Raw(PluralSuffix(cve.computers)),
         Terminal(FewOf(Holding(fleet, section.items, cve.name))), Raw(link.empty() ? "" : " "),
         Terminal(link)});
  }
}

void PutWho(std::string& out, const Fleet& fleet, const Section& section) {
  const std::size_t count = CountWith(fleet, section.items);
  Put(out, "\n{}: {} computer{}\n", {Raw(section.title), count, Raw(PluralSuffix(count))});
  for (const FleetComputer& computer : fleet.computers) {
    const std::span<const std::string> items = section.items(computer);
    if (!items.empty())
      Put(out, "  {}: {}\n",
          {Terminal(computer.computer), Terminal(text::Join({items.begin(), items.end()}, ", "))});
  }
}

void PutTextSection(std::string& out, const Fleet& fleet, const Section& section, std::size_t ok) {
  switch (section.shape) {
    case Shape::Tally:
      return PutCounts(out, section.title, Count(fleet, section.items), ok);
    case Shape::Exposure:
      return PutExposed(out, fleet, section);
    case Shape::Who:
      return PutWho(out, fleet, section);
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

json::Writer& PutJsonItems(json::Writer& json, std::span<const std::string> items) {
  json.Array();
  for (const std::string& item : items)
    json.String(item);
  return json.End();
}

// [{"KEY": ..., "computers": N}], or with "url" of its page for a CVE id.
void PutJsonCounts(json::Writer& json, const Fleet& fleet, const Section& section) {
  json.Key(section.member).Array(Layout::Lines);
  for (const FleetCount& count : Count(fleet, section.items)) {
    json.Object().Key(section.key).String(count.name);
    Number(json.Key("computers"), count.computers);
    if (section.shape == Shape::Exposure)
      TextOrNull(json.Key("url"), survey::CveLink(survey::BuiltInSupportData(), count.name));
    json.End();
  }
  json.End();
}

// [{"computer": ..., "entries": [...]}] for the computers that have any.
void PutJsonWho(json::Writer& json, const Fleet& fleet, const Section& section) {
  json.Key(section.member).Array(Layout::Lines);
  for (const FleetComputer& computer : fleet.computers) {
    const std::span<const std::string> items = section.items(computer);
    if (!items.empty())
      PutJsonItems(json.Object().Key("computer").String(computer.computer).Key("entries"), items)
          .End();
  }
  json.End();
}

void PutJsonSection(json::Writer& json, const Fleet& fleet, const Section& section) {
  if (section.member.empty())
    return;
  switch (section.shape) {
    case Shape::Tally:
    case Shape::Exposure:
      return PutJsonCounts(json, fleet, section);
    case Shape::Who:
      return PutJsonWho(json, fleet, section);
  }
}

void PutJsonHead(json::Writer& json, const Fleet& fleet, const Totals& totals,
                 std::string_view generatedAt) {
  json.Key("schema").Int(1);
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
}

void PutJsonComputer(json::Writer& json, const FleetComputer& computer) {
  json.Object().Key("computer").String(computer.computer);
  TextOrNull(json.Key("generated_at"), computer.generatedAt);
  json.Key("source").String(computer.source).Key("ok").Bool(computer.ok);
  TextOrNull(json.Key("error"), computer.ok ? "" : computer.error);
  for (const Section& section : kSections) {
    if (section.perComputer)
      PutJsonItems(json.Key(section.member), section.items(computer));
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
void PutChart(std::string& out, const Section& section, const std::vector<FleetCount>& counts,
              std::size_t ok) {
  Put(out, "<section><h2>{}</h2>", {Raw(section.title)});
  if (counts.empty()) {
    out += "<p class=\"none\">None installed.</p></section>\n";
    return;
  }
  constexpr std::size_t kRow = 30;
  constexpr std::size_t kLabel = 270;
  constexpr std::size_t kBar = 210;
  Put(out, "<svg viewBox=\"0 0 {} {}\" width=\"100%\" role=\"img\" aria-label=\"{}\">",
      {kLabel + kBar + 90, counts.size() * kRow, Raw(section.title)});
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
        "<g><title>{}</title><text x=\"0\" y=\"{}\">{}{}</text><rect x=\"{}\" y=\"{}\" "
        "width=\"{}\" height=\"18\" rx=\"4\" fill=\"#eef2f8\"/><rect x=\"{}\" y=\"{}\" "
        "width=\"{}\" height=\"18\" rx=\"4\" fill=\"{}\"/><text x=\"{}\" y=\"{}\">{} \xC2\xB7 "
        "{}%</text></g>",
        {Html(count.name), top + 20, Html(label), Raw(more), kLabel, top + 7, kBar, kLabel, top + 7,
         bar, Raw(section.colour), kLabel + kBar + 8, top + 20, count.computers,
         Percent(count.computers, ok)});
  }
  out += "</svg></section>\n";
}

void PutCveTable(std::string& out, const Fleet& fleet, const Section& section) {
  const std::vector<FleetCount> cves = Count(fleet, section.items);
  const std::size_t exposed = CountWith(fleet, section.items);
  Put(out, "<section><h2>{}: {} CVE{} on {} computer{}</h2>",
      {Raw(section.title), cves.size(), Raw(PluralSuffix(cves.size())), exposed,
       Raw(PluralSuffix(exposed))});
  if (cves.empty()) {
    out += "<p class=\"none\">None.</p></section>\n";
    return;
  }
  out += "<table><tr><th>CVE</th><th>Computers</th><th>Which</th></tr>";
  for (const FleetCount& cve : cves) {
    const std::string link = survey::CveLink(survey::BuiltInSupportData(), cve.name);
    if (link.empty())
      Put(out, "<tr><td>{}</td>", {Html(cve.name)});
    else
      Put(out, "<tr><td><a href=\"{}\">{}</a></td>", {Html(link), Html(cve.name)});
    Put(out, "<td>{}</td><td>{}</td></tr>",
        {cve.computers, Html(FewOf(Holding(fleet, section.items, cve.name)))});
  }
  out += "</table></section>\n";
}

// One distinct finding and the computers that have it, in the fleet's order.
struct Group {
  std::string what;
  std::vector<const std::string*> computers;
};

// Per distinct item, most computers first: a page that grows with what is wrong, not with the
// fleet.
std::vector<Group> GroupBy(const Fleet& fleet, Items items) {
  std::map<std::string_view, std::size_t> index;
  std::vector<Group> groups;
  for (const FleetComputer& computer : fleet.computers) {
    for (const std::string& what : items(computer)) {
      const auto [at, added] = index.emplace(what, groups.size());
      if (added)
        groups.push_back({what, {}});
      groups[at->second].computers.push_back(&computer.computer);
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.computers.size() > b.computers.size();
  });
  return groups;
}

// A section of grouped findings: a row each, its count, the first few computers named and the
// rest folded in a <details> the browser opens on a click.
void PutGroups(std::string& out, const Fleet& fleet, const Section& section) {
  const std::size_t count = CountWith(fleet, section.items);
  Put(out, "<section><h2>{}: {} computer{}</h2>",
      {Raw(section.title), count, Raw(PluralSuffix(count))});
  if (count == 0) {
    out += "<p class=\"none\">None.</p></section>\n";
    return;
  }
  out += "<table><tr><th>What</th><th>Computers</th><th>Which</th></tr>";
  for (const Group& group : GroupBy(fleet, section.items)) {
    Put(out, "<tr><td><span class=\"pill {}\">{}</span></td><td>{}</td><td>",
        {Raw(section.colour), Html(group.what), group.computers.size()});
    const std::size_t shown = std::min(group.computers.size(), kNamedComputers);
    for (std::size_t i = 0; i < shown; ++i)
      Put(out, "{}{}", {Raw(i == 0 ? "" : ", "), Html(*group.computers[i])});
    if (shown < group.computers.size()) {
      Put(out, "<details><summary>{} more</summary>", {group.computers.size() - shown});
      for (std::size_t i = shown; i < group.computers.size(); ++i)
        Put(out, "{}{}", {Raw(i == shown ? "" : ", "), Html(*group.computers[i])});
      out += "</details>";
    }
    out += "</td></tr>";
  }
  out += "</table></section>\n";
}

void PutPageSection(std::string& out, const Fleet& fleet, const Section& section, std::size_t ok) {
  switch (section.shape) {
    case Shape::Tally:
      return PutChart(out, section, Count(fleet, section.items), ok);
    case Shape::Exposure:
      return PutCveTable(out, fleet, section);
    case Shape::Who:
      return PutGroups(out, fleet, section);
  }
}

// What needs doing first, each finding once with its computers counted; then the charts side
// by side. Every computer is only in the counts and in the charts (the CSV and the JSON have
// the whole list).
void PutPageSections(std::string& out, const Fleet& fleet, std::size_t ok) {
  int last = 0;
  for (const Section& section : kSections)
    last = std::max(last, section.pagePlace);
  bool charts = false;
  // By place; of one place, in the rows' order.
  for (int place = 0; place <= last; ++place) {
    for (const Section& section : kSections) {
      if (section.pagePlace != place)
        continue;
      if (section.shape == Shape::Tally && !charts) {
        out += "<div class=\"grid\">\n";
        charts = true;
      }
      PutPageSection(out, fleet, section, ok);
    }
  }
  if (charts)
    out += "</div>\n";
}

void PutPageHead(std::string& out, const Fleet& fleet, const Totals& totals,
                 std::string_view generatedAt) {
  Put(out,
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>.NET across the fleet</title>"
      "<style>{}</style></head><body>\n<header><h1>.NET across the fleet</h1><p>{} computer{} "
      "\xC2\xB7 ",
      {Raw(kStyle), totals.computers, Raw(PluralSuffix(totals.computers))});
  PutInputs(out, fleet);
  PutDataAge(out, totals, true);
  Put(out, " \xC2\xB7 made {} by {}</p></header>\n", {Html(generatedAt), Raw(kVersionText)});
}

void PutTiles(std::string& out, const Totals& totals) {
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
  out += "<div class=\"tiles\">";
  for (const auto& tile : tiles)
    Put(out, "<div class=\"tile {}\"><b>{}</b><span>{}</span></div>",
        {Raw(tile.count == 0 && *tile.bad != '\0' ? "ok" : tile.bad), tile.count, Raw(tile.what)});
  out += "</div>\n";
}

}  // namespace

std::vector<FleetCount> CountFrameworks(const Fleet& fleet) {
  return Count(fleet, ListOf<&FleetComputer::frameworks>);
}

std::vector<FleetCount> CountRuntimes(const Fleet& fleet) {
  return Count(fleet, ListOf<&FleetComputer::runtimes>);
}

std::vector<FleetCount> CountCves(const Fleet& fleet) {
  return Count(fleet, ListOf<&FleetComputer::cves>);
}

std::string FleetText(const Fleet& fleet) {
  const Totals totals = TotalsOf(fleet);
  std::string out;
  Put(out, "Computers: {} read, {} ok, {} failed\nInputs: ",
      {totals.computers, totals.ok, totals.failed});
  PutInputs(out, fleet);
  out += '\n';
  PutDataAge(out, totals, false);
  for (const Section& section : kSections)
    PutTextSection(out, fleet, section, totals.ok);
  return out;
}

std::string FleetCsv(const Fleet& fleet) {
  std::string out = "computer";
  for (const CsvColumn& column : CsvColumns())
    Put(out, ",{}", {Raw(column.name)});
  out += ",generated_at\r\n";
  for (const FleetComputer& computer : fleet.computers)
    out += computer.csvRows;
  return out;
}

std::string FleetJson(const Fleet& fleet, std::string_view generatedAt) {
  std::string out;
  json::Writer json(out);
  json.Object(Layout::Lines);
  PutJsonHead(json, fleet, TotalsOf(fleet), generatedAt);
  for (const Section& section : kSections)
    PutJsonSection(json, fleet, section);
  json.Key("computers").Array(Layout::Lines);
  for (const FleetComputer& computer : fleet.computers)
    PutJsonComputer(json, computer);
  json.End().End();
  out += '\n';
  return out;
}

std::string FleetHtml(const Fleet& fleet, std::string_view generatedAt) {
  const Totals totals = TotalsOf(fleet);
  std::string out;
  PutPageHead(out, fleet, totals, generatedAt);
  out += "<main>\n";
  PutTiles(out, totals);
  PutPageSections(out, fleet, totals.ok);
  out += "</main></body></html>\n";
  return out;
}

}  // namespace cli

// fleet's merge: which result of a computer is kept, what an input that is not a list result
// costs, and what the fleet is counted to have.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/Fleet.h"
#include "cli/List.h"
#include "platform/runtime/Json.h"
#include "platform/runtime/Text.h"

namespace {

// One list entry as list writes it (compact, as a JSON line): a framework and a runtime of the
// given versions.
std::string Entry(const std::string& computer, const std::string& time,
                  const std::string& framework = "4.8.1", const std::string& runtime = "8.0.5",
                  const std::string& extra = "") {
  const std::string at = time.empty() ? "" : "\"generated_at\": \"" + time + "\", ";
  return "{\"computer\": \"" + computer + "\", " + at +
         "\"local\": true, \"ok\": true, \"error\": null, \"notes\": [], \"frameworks\": "
         "[{\"product\": \"" +
         framework +
         "\", \"state\": \"installed\", \"views\": [\"64-bit\"], \"support\": {\"status\": "
         "\"supported\", \"security_fix_missing\": null}}], \"runtimes\": [{\"kind\": "
         "\"runtime\", \"name\": \"Microsoft.NETCore.App\", \"version\": \"" +
         runtime +
         "\", \"state\": \"installed\", \"architecture\": \"x64\", \"support\": {\"status\": "
         "\"supported\", \"latest_patch\": \"8.0.34\", \"security_fix_missing\": false}}]" +
         extra + "}";
}

// A list document of those entries; time, when given, is its own generated_at.
std::string Document(const std::vector<std::string>& entries, const std::string& schema = "1",
                     const std::string& time = "") {
  std::string text = "{\n  \"schema\": " + schema + ",\n  \"generator\": \"x\",\n  " +
                     (time.empty() ? "" : "\"generated_at\": \"" + time + "\",\n  ") +
                     "\"computers\": [";
  for (std::size_t i = 0; i < entries.size(); ++i)
    text += (i == 0 ? "\n    " : ",\n    ") + entries[i];
  return text + "\n  ]\n}\n";
}

// A text as Windows PowerShell's > saves it: UTF-16LE after its byte-order mark.
std::string Utf16LeFile(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  const std::u16string units = text::Utf8ToUtf16(utf8).value();
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

struct Input {
  std::string name;
  std::string text;
};

struct MergeCase {
  const char* what;
  std::vector<Input> inputs;
  std::string kept;  // "COMPUTER=PRODUCT,..." of what the merge kept, by name
  std::vector<std::string> problems;
  std::size_t unusable = 0;
  std::size_t superseded = 0;
};

TEST(CliFleet, TheNewestResultOfEachComputerIsKeptAndBadInputIsCounted) {
  const std::string early = "2026-12-24T08:00:00Z";
  const std::string late = "2026-12-25T08:00:00Z";
  const MergeCase cases[] = {
      {"newest wins, whichever input comes first",
       {{"a.json", Document({Entry("PC1", late, "4.8.1")})},
        {"b.json", Document({Entry("PC1", early, "4.7.2")})}},
       "PC1=4.8.1",
       {},
       0,
       1},
      {"a tie goes to the later input, the name's case aside",
       {{"a.jsonl", Entry("PC1", late, "4.8") + "\n"}, {"b.jsonl", Entry("pc1", late, "4.8.1")}},
       "pc1=4.8.1",
       {},
       0,
       1},
      {"a result without generated_at is older than any with one",
       {{"a.json", Document({Entry("PC1", early, "4.8")})},
        {"b.json", Document({Entry("PC1", "", "4.8.1")})}},
       "PC1=4.8",
       {},
       0,
       1},
      {"an entry without generated_at takes its document's",
       {{"a.json", Document({Entry("PC1", "", "4.8")}, "1", late)},
        {"b.json", Document({Entry("PC1", early, "4.7.2")})}},
       "PC1=4.8",
       {},
       0,
       1},
      {"duplicates within and across files merge",
       {{"a.jsonl", Entry("PC1", early) + "\n" + Entry("PC2", early) + "\n" +
                        Entry("PC1", late, "4.6.2") + "\n"},
        {"b.json", Document({Entry("PC2", early, "4.7"), Entry("PC3", late, "4.5")})}},
       "PC1=4.6.2 PC2=4.7 PC3=4.5",
       {},
       0,
       2},
      {"a document of another schema, an audit, a fleet summary and other JSON are unusable",
       {{"s2.json", Document({Entry("PC1", late)}, "2")},
        {"audit.json", Document({"{\"computer\": \"PC1\", \"ok\": true, \"findings\": []}"})},
        {"fleet.json", "{\"schema\": 1, \"inputs\": {}, \"computers\": []}"},
        {"other.json", "[1, 2]"},
        {"ok.json", Document({Entry("PC2", late)})}},
       "PC2=4.8.1",
       {"s2.json: is of schema 2, not 1",
        "audit.json: computers[0] is an audit result, not a list result",
        "fleet.json: is a fleet summary, not a list result",
        "other.json: is no computer's result: no \"computer\" name and \"ok\" flag"},
       4,
       0},
      {"a document with one bad entry or cut short is unusable whole",
       {{"bad.json", Document({Entry("PC1", late), Entry("PC2", "yesterday")})},
        {"cut.json", Document({Entry("PC3", late)}).substr(0, 60)},
        {"empty.json", ""}},
       "",
       {"bad.json: computers[1] \"generated_at\" is not a UTC time such as "
        "\"2026-12-25T23:59:01Z\"",
        "cut.json:5:7: the text ends inside a string",
        "empty.json:1:1: the text ends where a value is expected"},
       3,
       0},
      {"UTF-16LE JSON lines and a UTF-8 document with its byte-order mark are read; UTF-16 "
       "that is not well-formed is no input",
       {{"ps.jsonl", Utf16LeFile(Entry("B\xC3\x9CRO-1", late, "4.8") + "\r\n" +
                                 Entry("PC2", late, "4.7.2") + "\r\n")},
        {"bom.json", "\xEF\xBB\xBF" + Document({Entry("PC3", late, "4.6.2")})},
        {"odd.jsonl", Utf16LeFile(Entry("PC4", late)).substr(0, 41)},
        {"lone.jsonl", Utf16LeFile(Entry("PC5", late)) + std::string("\x00\xD8", 2)}},
       "B\xC3\x9CRO-1=4.8 PC2=4.7.2 PC3=4.6.2",
       {"odd.jsonl: is UTF-16 that is not well-formed (an odd number of bytes, or a surrogate "
        "without its partner)",
        "lone.jsonl: is UTF-16 that is not well-formed (an odd number of bytes, or a surrogate "
        "without its partner)"},
       2,
       0},
      {"a broken JSON line costs only that line",
       {{"a.jsonl", Entry("PC1", early) + "\r\n" + Entry("PC2", early).substr(0, 40) +
                        "\r\n\r\n{\"computer\": \"PC3\"}\r\n" + Entry("PC4", early) + "\r\n"}},
       "PC1=4.8.1 PC4=4.8.1",
       {"a.jsonl:2: column 41: the text ends inside a string (line skipped)",
        "a.jsonl:4: is no computer's result: no \"computer\" name and \"ok\" flag (line "
        "skipped)"},
       0,
       0},
  };
  for (const MergeCase& c : cases) {
    cli::FleetMerger merger(false);
    std::vector<std::string> problems;
    for (const Input& input : c.inputs)
      merger.Add(input.name, input.text, &problems);
    const cli::Fleet fleet = merger.Finish();
    std::string kept;
    for (const cli::FleetComputer& computer : fleet.computers)
      kept += (kept.empty() ? "" : " ") + computer.computer + "=" + computer.frameworks.at(0);
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(problems, c.problems) << c.what;
    EXPECT_EQ(fleet.files, c.inputs.size()) << c.what;
    EXPECT_EQ(fleet.unusableFiles, c.unusable) << c.what;
    EXPECT_EQ(fleet.superseded, c.superseded) << c.what;
  }
}

// A document as list writes it (its generated_at and support_data before its entries) is read
// an entry at a time; one with them after its entries, or without them, is read whole. The two
// must give the same results and refuse with the same words, whatever the entries and their
// place in the text.
TEST(CliFleet, ADocumentGivesTheSameWhateverTheOrderOfItsTopMembers) {
  const std::string late = "2026-12-25T08:00:00Z";
  const std::string data =
      "\"support_data\": {\"source\": \"x\", \"date\": \"2026-03-10\", \"as_of\": "
      "\"2026-12-25\", \"age_days\": 290, \"stale\": true}";
  auto document = [&](const std::string& schema, const std::string& entries, bool topFirst) {
    const std::string top = "\"generated_at\": \"" + late + "\", " + data;
    return "{\"schema\": " + schema + ", " + (topFirst ? top + ", " : "") + "\"computers\": [" +
           entries + "]" + (topFirst ? "" : ", " + top) + "}";
  };
  const struct {
    const char* what;
    std::string schema;
    std::string entries;
    std::string problem;  // "" when usable
  } cases[] = {
      {"entries take the document's time and data", "1",
       Entry("PC1", "", "4.8") + ", " + Entry("PC2", "2026-12-24T08:00:00Z", "4.7.2"), ""},
      {"no entries at all", "1", "", ""},
      {"a bad entry after good ones", "1",
       Entry("PC1", late) + ", " + Entry("PC2", late) + ", {\"computer\": \"PC3\"}",
       "d.json: computers[2] is no computer's result: no \"computer\" name and \"ok\" flag"},
      {"another schema, whatever its entries", "2", Entry("PC1", late) + ", {}",
       "d.json: is of schema 2, not 1"},
      {"an entry that does not parse, after good ones", "1",
       Entry("PC1", late) + ", " + Entry("PC2", late) + ", {\"computer\" 1}",
       "d.json:1:~: ':' expected"},
      {"entries nested too deep", "1", "[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]",
       "d.json:1:~: nested deeper than 16 levels"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> answers;
    for (const bool topFirst : {true, false}) {
      cli::FleetMerger merger(false);
      std::vector<std::string> problems;
      const std::string text = document(c.schema, c.entries, topFirst);
      const bool usable = merger.Add("d.json", text, &problems);
      EXPECT_EQ(usable, c.problem.empty()) << c.what;
      ASSERT_LE(problems.size(), 1u) << c.what;
      std::string problem = problems.empty() ? "" : problems[0];
      // The column of a parse error moves with the members before it.
      if (const std::size_t colon = problem.find(":1:"); colon != std::string::npos)
        problem.replace(colon + 3, problem.find(':', colon + 3) - colon - 3, "~");
      EXPECT_EQ(problem, c.problem) << c.what << (topFirst ? ", top first" : ", top last");
      std::string kept;
      for (const cli::FleetComputer& computer : merger.Finish().computers)
        kept += computer.computer + "@" + computer.generatedAt + ":" + computer.supportDate +
                (computer.stale ? " stale" : "") + "=" + computer.frameworks.at(0) + " ";
      answers.push_back(kept);
    }
    EXPECT_EQ(answers[0], answers[1]) << c.what;
  }
}

// A large JSON-lines file is cut into ranges read side by side: across the cuts, the later
// line still wins a tie, each broken line is named by its own number, and the first ten are
// shown in the file's order.
TEST(CliFleet, ALargeJsonLinesFileReadsAsIfLineByLine) {
  const std::string time = "2026-12-25T08:00:00Z";
  const std::string products[] = {"4.8.1", "4.8", "4.7.2", "4.6.2"};
  std::string text;
  std::vector<std::string> broken;
  std::map<std::string, std::string> last;  // computer: the framework of its last good line
  constexpr std::size_t kLines = 6000;      // a few MiB: every range has its share
  for (std::size_t line = 1; line <= kLines; ++line) {
    const std::string computer = "PC" + std::to_string(line % 37);
    if (line % 499 == 0) {
      text += Entry(computer, time).substr(0, 30) + "\n";
      broken.push_back("big.jsonl:" + std::to_string(line) +
                       ": column 31: the text ends inside a string (line skipped)");
      continue;
    }
    const std::string& product = products[line % 4];
    text += Entry(computer, time, product) + (line % 3 == 0 ? "\r\n" : "\n");
    last[computer] = product;
  }
  ASSERT_GT(text.size(), 2u << 20);
  const cli::FleetInput input = cli::ReduceInput("big.jsonl", text, false);
  ASSERT_TRUE(input.usable);
  EXPECT_EQ(input.computers.size(), kLines - broken.size());
  EXPECT_EQ(input.skippedLines, broken.size());
  std::vector<std::string> shown(broken.begin(), broken.begin() + 10);
  shown.push_back("big.jsonl: " + std::to_string(broken.size() - 10) +
                  " more broken lines skipped");
  EXPECT_EQ(input.problems, shown);
  cli::FleetMerger merger(false);
  merger.Take(input);
  const cli::Fleet fleet = merger.Finish();
  ASSERT_EQ(fleet.computers.size(), last.size());
  for (const cli::FleetComputer& computer : fleet.computers)
    EXPECT_EQ(computer.frameworks.at(0), last[computer.computer]) << computer.computer;
}

// A time of the right shape that no calendar or clock has would order after every real one and
// win every merge: its line is broken, and the genuine result stands. The edges of the calendar
// that are real (leap days, the last second of a day) are taken.
TEST(CliFleet, AGeneratedAtThatIsNoRealTimeIsABrokenEntryAndWinsNothing) {
  const struct {
    const char* time;
    bool real;
  } cases[] = {
      {"2026-99-99T99:99:99Z", false}, {"2026-00-10T10:00:00Z", false},
      {"2026-13-10T10:00:00Z", false}, {"2026-12-00T10:00:00Z", false},
      {"2026-04-31T10:00:00Z", false}, {"2026-02-29T10:00:00Z", false},
      {"2100-02-29T10:00:00Z", false}, {"2026-12-25T24:00:00Z", false},
      {"2026-12-25T23:60:00Z", false}, {"2026-12-25T23:59:60Z", false},
      {"2028-02-29T23:59:59Z", true},  {"2000-02-29T00:00:00Z", true},
      {"2026-12-31T23:59:59Z", true},
  };
  const std::string genuine = Entry("PC1", "1999-12-31T23:59:59Z", "4.7.2");
  for (const auto& c : cases) {
    cli::FleetMerger merger(false);
    std::vector<std::string> problems;
    EXPECT_TRUE(
        merger.Add("a.jsonl", genuine + "\n" + Entry("PC1", c.time, "4.8.1") + "\n", &problems));
    const cli::Fleet fleet = merger.Finish();
    ASSERT_EQ(fleet.computers.size(), 1u) << c.time;
    EXPECT_EQ(fleet.computers[0].frameworks.at(0), c.real ? "4.8.1" : "4.7.2") << c.time;
    EXPECT_EQ(fleet.skippedLines, c.real ? 0u : 1u) << c.time;
    EXPECT_EQ(
        problems,
        c.real ? std::vector<std::string>{}
               : std::vector<std::string>{"a.jsonl:2: \"generated_at\" is not a UTC time such as "
                                          "\"2026-12-25T23:59:01Z\" (line skipped)"})
        << c.time;
  }
}

TEST(CliFleet, CountsComputersPerProductAndChannelAndWhatIsUnsupported) {
  // Frameworks and runtimes not installed are not counted; a remote computer's registry record
  // is; one channel in two versions and both views counts once per computer.
  const std::string remote =
      "{\"computer\": \"FAR\", \"local\": false, \"ok\": true, \"frameworks\": [{\"product\": "
      "\"4.8.1\", \"state\": \"installed\"}, {\"product\": \"3.5\", \"state\": "
      "\"not_installed\"}, {\"product\": \"1.1\", \"state\": \"installed\", \"support\": "
      "{\"status\": \"out_of_support\"}}], \"runtimes\": [{\"kind\": \"runtime\", \"name\": "
      "\"Microsoft.NETCore.App\", \"version\": \"10.0.5\", \"state\": \"unverified\", "
      "\"architecture\": \"x64\", \"support\": {\"status\": \"supported\", \"latest_patch\": "
      "\"10.0.15\", \"security_fix_missing\": true}}, {\"kind\": \"runtime\", \"name\": "
      "\"Microsoft.NETCore.App\", \"version\": \"10.0.1-rc.1\", \"state\": \"unverified\", "
      "\"architecture\": \"x64\"}, {\"kind\": \"sdk\", \"name\": \"sdk\", \"version\": "
      "\"8.0.100\", \"state\": \"unverified\", \"architecture\": \"x64\", \"support\": "
      "{\"status\": \"out_of_support\"}}]}";
  const std::string local =
      Entry("HERE", "", "4.8.1", "8.0.5", ", \"extra\": 1") + "\n" +
      "{\"computer\": \"LOCAL2\", \"local\": true, \"ok\": true, \"frameworks\": [], "
      "\"runtimes\": [{\"kind\": \"runtime\", \"name\": \"Microsoft.NETCore.App\", \"version\": "
      "\"8.0.1\", \"state\": \"unverified\", \"architecture\": \"x86\"}, {\"kind\": \"runtime\", "
      "\"name\": \"Microsoft.NETCore.App\", \"version\": \"6.0.1\", \"state\": \"incomplete\", "
      "\"architecture\": \"x64\"}]}\n" +
      "{\"computer\": \"DOWN\", \"ok\": false, \"error\": \"access denied\"}\n";
  cli::FleetMerger merger(false);
  std::vector<std::string> problems;
  EXPECT_TRUE(merger.Add("remote.jsonl", remote, &problems));
  EXPECT_TRUE(merger.Add("local.jsonl", local, &problems));
  EXPECT_EQ(problems, std::vector<std::string>{});
  const cli::Fleet fleet = merger.Finish();
  ASSERT_EQ(fleet.computers.size(), 4u);
  auto names = [](const std::vector<cli::FleetCount>& counts) {
    std::string text;
    for (const cli::FleetCount& count : counts)
      text += (text.empty() ? "" : ", ") + count.name + " " + std::to_string(count.computers);
    return text;
  };
  EXPECT_EQ(names(cli::CountFrameworks(fleet)), "4.8.1 2, 1.1 1");
  EXPECT_EQ(names(cli::CountRuntimes(fleet)),
            "Microsoft.NETCore.App 10.0 x64 1, Microsoft.NETCore.App 8.0 x64 1");
  const cli::FleetComputer& down = fleet.computers[0];
  EXPECT_EQ(down.computer, "DOWN");
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.error, "access denied");
  const cli::FleetComputer& far = fleet.computers[1];
  EXPECT_EQ(far.outOfSupport, (std::vector<std::string>{".NET Framework 1.1", "SDK 8.0.100 x64"}));
  EXPECT_EQ(far.missingPatch,
            std::vector<std::string>{"Microsoft.NETCore.App 10.0.5 x64 (10.0.15 available)"});
  EXPECT_TRUE(fleet.computers[2].outOfSupport.empty());

  const std::string text = cli::FleetText(fleet);
  for (const char* line :
       {"Computers: 4 read, 3 ok, 1 failed\n", "\n4.8.1           2 (67%)\n",
        "\nOut of support: 1 computer\n  FAR: .NET Framework 1.1, SDK 8.0.100 x64\n",
        "\nFailed: 1 computer\n  DOWN: access denied\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace

namespace {

// How old the knowledge behind a fleet's answers is: each result's own support_data, or its
// document's; the results judged on stale data counted, the oldest data's date named.
TEST(CliFleet, SaysHowManyWereJudgedOnStaleDataAndTheOldestData) {
  auto data = [](const char* date, bool stale) {
    return std::string(", \"support_data\": {\"source\": \"built-in\", \"date\": \"") + date +
           "\", \"as_of\": \"2026-12-25\", \"age_days\": 1, \"stale\": " +
           (stale ? "true" : "false") + "}";
  };
  const std::string lines =
      Entry("NEW", "2026-12-25T12:00:00Z", "4.8.1", "8.0.5", data("2026-12-01", false)) + "\n" +
      Entry("OLD", "2026-12-25T12:00:00Z", "4.8.1", "8.0.5", data("2026-07-14", true)) + "\n";
  // A document whose entries say nothing of their own: the document's data is theirs.
  std::string document = Document({Entry("DOC", "2026-12-25T12:00:00Z")});
  document.insert(document.find(",\n  \"computers\""),
                  ",\n  \"support_data\": {\"source\": \"x\", \"date\": \"2026-03-10\", "
                  "\"as_of\": \"2026-12-25\", \"age_days\": 290, \"stale\": true}");
  cli::FleetMerger merger(false);
  std::vector<std::string> problems;
  ASSERT_TRUE(merger.Add("a.jsonl", lines, &problems));
  ASSERT_TRUE(merger.Add("b.json", document, &problems));
  const cli::Fleet fleet = merger.Finish();
  EXPECT_NE(cli::FleetText(fleet).find("Judged on stale support data: 2 computers; the oldest "
                                       "support data is of 2026-03-10\n"),
            std::string::npos)
      << cli::FleetText(fleet);
  const json::Value totals = *json::Parse(cli::FleetJson(fleet, "T")).Find("totals");
  EXPECT_EQ(totals.Find("stale_data")->text, "2");
  EXPECT_EQ(totals.Find("oldest_data")->text, "2026-03-10");
  EXPECT_NE(cli::FleetHtml(fleet, "T").find("oldest support data 2026-03-10"), std::string::npos);
  // Results that say nothing of their data: nothing said of its age.
  cli::FleetMerger silent(false);
  ASSERT_TRUE(silent.Add("c.jsonl", Entry("X", "2026-12-25T12:00:00Z") + "\n", &problems));
  const cli::Fleet none = silent.Finish();
  EXPECT_EQ(cli::FleetText(none).find("stale"), std::string::npos);
  EXPECT_EQ(json::Parse(cli::FleetJson(none, "T")).Find("totals")->Find("oldest_data")->kind,
            json::Value::Kind::Null);
}

// Which vulnerabilities the fleet is open to, and on how many computers: each id once per
// computer, most computers first, with the page the support data links it to.
TEST(CliFleet, NamesTheCvesTheFleetIsOpenToAndOnHowManyComputers) {
  auto line = [](const char* computer, const char* cves) {
    return std::string("{\"computer\": \"") + computer +
           "\", \"generated_at\": \"2026-12-25T12:00:00Z\", \"local\": true, \"ok\": true, "
           "\"frameworks\": [], \"runtimes\": [{\"kind\": \"runtime\", \"name\": "
           "\"Microsoft.NETCore.App\", \"version\": \"10.0.5\", \"state\": \"installed\", "
           "\"architecture\": \"x64\", \"support\": {\"status\": \"supported\", "
           "\"security_fix_missing\": true, \"cves_missing\": [" +
           cves +
           "]}}, {\"kind\": \"runtime\", \"name\": \"Microsoft.AspNetCore.App\", "
           "\"version\": \"10.0.5\", \"state\": \"installed\", \"architecture\": \"x64\", "
           "\"support\": {\"status\": \"supported\", \"cves_missing\": [" +
           cves + "]}}]}\n";
  };
  const std::string lines = line("A", "\"CVE-2026-50651\", \"CVE-0000-0001\"") +
                            line("B", "\"CVE-2026-50651\"") + line("C", "");
  cli::FleetMerger merger(false);
  std::vector<std::string> problems;
  ASSERT_TRUE(merger.Add("f.jsonl", lines, &problems));
  const cli::Fleet fleet = merger.Finish();
  const std::vector<cli::FleetCount> cves = cli::CountCves(fleet);
  ASSERT_EQ(cves.size(), 2u);
  EXPECT_EQ(cves[0].name, "CVE-2026-50651");
  EXPECT_EQ(cves[0].computers, 2u);  // once per computer, whichever entries are open to it
  const json::Value document = json::Parse(cli::FleetJson(fleet, "T"));
  EXPECT_EQ(document.Find("totals")->Find("exposed")->text, "2");
  const json::Value& first = document.Find("cves")->items.at(0);
  EXPECT_EQ(first.Find("cve")->text, "CVE-2026-50651");
  EXPECT_EQ(first.Find("url")->text.rfind("https://", 0), 0u);
  EXPECT_EQ(document.Find("cves")->items.at(1).Find("url")->kind, json::Value::Kind::Null);
  const std::string text = cli::FleetText(fleet);
  EXPECT_NE(text.find("\nExposed to: 2 CVEs on 2 computers\n  CVE-2026-50651: 2 computers: A, B "
                      "https://"),
            std::string::npos)
      << text;
  EXPECT_NE(cli::FleetHtml(fleet, "T").find(">CVE-2026-50651</a></td><td>2</td><td>A, B</td>"),
            std::string::npos);
}

// The answers' texts are written through Put: each argument escaped as its name says, and every
// other character of a pattern (the old sigils ` ^ $ ~ among them, and a lone brace) as it is.
TEST(CliFleet, PutEscapesEachArgumentAsItsNameSaysAndLeavesThePatternAlone) {
  static_assert(cli::PutPlaceholders("{\"a\": {}, {}}") == 2);
  static_assert(cli::PutPlaceholders("{{}") == 1);
  const std::string hostile = "<a href='x'>&\"\x01\xC2\x85\x1b[31m\xFF";
  const struct {
    const char* what;
    std::string out;
    std::string expected;
  } cases[] = {
      {"raw",
       [&] {
         std::string out;
         cli::Put(out, "[{}]", {cli::Raw(hostile)});
         return out;
       }(),
       "[" + hostile + "]"},
      {"HTML: entities, controls as spaces, bad UTF-8 replaced",
       [&] {
         std::string out;
         cli::Put(out, "<td>{}</td>", {cli::Html(hostile)});
         return out;
       }(),
       "<td>&lt;a href=&#39;x&#39;&gt;&amp;&quot;   [31m\xEF\xBF\xBD</td>"},
      {"terminal",
       [&] {
         std::string out;
         cli::Put(out, "{}\n", {cli::Terminal(hostile)});
         return out;
       }(),
       cli::TerminalText(hostile) + "\n"},
      {"numbers",
       [] {
         std::string out;
         cli::Put(out, "{} {} {}", {std::size_t{0}, std::size_t{1234567}, SIZE_MAX});
         return out;
       }(),
       "0 1234567 " + std::to_string(SIZE_MAX)},
      {"the pattern's own characters",
       [] {
         std::string out = "kept ";
         cli::Put(out, "`^$~ {\"n\": {}} {", {std::size_t{5}});
         return out;
       }(),
       "kept `^$~ {\"n\": 5} {"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, c.expected) << c.what;
}

}  // namespace

// The JSON writer: the layouts the companion's documents use, and compact JSON lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/Json.h"
#include "platform/runtime/JsonWriter.h"

namespace {

using json::Layout;

// A document with each layout nested in the other, as list's and audit's are.
void WriteSample(json::Writer& w) {
  w.Object(Layout::Lines).Key("schema").Int(1).Key("computers").Array(Layout::Lines);
  w.Object(Layout::Inline).Key("name").String("a\"b").Key("ok").Bool(true).Key("found");
  w.Array(Layout::Lines).Object().Key("n").Int(-3).Key("none").Null().End();
  w.Object().Key("list").Strings({"x", "y"}).End().End();
  w.Key("empty").Array(Layout::Lines).End().Key("missing").StringOrNull(std::nullopt).End();
  w.End().Key("after").IntOrNull(7).End();
}

TEST(JsonWriter, LaysEachContainerOutAsAsked) {
  std::string out;
  json::Writer writer(out);
  WriteSample(writer);
  EXPECT_EQ(out, R"({
  "schema": 1,
  "computers": [
    {"name": "a\"b", "ok": true, "found": [
      {"n": -3, "none": null},
      {"list": ["x", "y"]}
    ], "empty": [], "missing": null}
  ],
  "after": 7
})");
  EXPECT_EQ(writer.Depth(), 0u);
}

TEST(JsonWriter, CompactIsTheSameValueOnOneLine) {
  std::string laid;
  std::string compact;
  json::Writer laidWriter(laid);
  json::Writer compactWriter(compact, json::Writer::Style::Compact);
  WriteSample(laidWriter);
  WriteSample(compactWriter);
  EXPECT_EQ(compact,
            R"({"schema":1,"computers":[{"name":"a\"b","ok":true,"found":[{"n":-3,"none":null},)"
            R"({"list":["x","y"]}],"empty":[],"missing":null}],"after":7})");
  EXPECT_EQ(json::Parse(laid).members.size(), json::Parse(compact).members.size());
}

TEST(JsonWriter, StringsStayWellFormedWhateverTheBytes) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"q\"\\\n\r\t\x01\x1f", R"("q\"\\\n\r\t\u0001\u001f")"},
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},              // a lone continuation byte
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an overlong NUL
      {"caf\xC3\xA9 \x7F", "\"caf\xC3\xA9 \x7F\""},  // UTF-8 and DEL as they are
  };
  for (const Case& c : cases) {
    std::string out;
    json::Writer(out).String(c.text);
    EXPECT_EQ(out, c.json) << c.text;
    EXPECT_NO_THROW(json::Parse(out)) << out;
  }
}

// A document streamed in pieces: the caller empties the text between them, the writer keeps
// its place.
TEST(JsonWriter, KeepsItsPlaceWhenTheTextIsTakenBetweenPieces) {
  std::string out;
  std::string whole;
  json::Writer w(out);
  w.Array(Layout::Lines);
  for (int i = 0; i < 3; ++i) {
    w.Int(i);
    whole += out;
    out.clear();
  }
  w.End();
  whole += out;
  EXPECT_EQ(whole, "[\n  0,\n  1,\n  2\n]");
}

}  // namespace

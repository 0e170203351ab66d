// The run-time's JSON reader: the tree it builds, and where it says a text stops being JSON.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/Json.h"

namespace {

TEST(Json, ReadsEveryKindWithItsPlace) {
  const json::Value root = json::Parse(
      "\xEF\xBB\xBF{\"a\": [1, -2.5e+3, true, false, null],\n \"s\": "
      "\"x\\u00e9\\ud83d\\ude00\\n\\\"\","
      " \"s\": 0, \"o\": {}}");
  ASSERT_EQ(root.kind, json::Value::Kind::Object);
  ASSERT_EQ(root.members.size(), 4u);
  const json::Value* a = root.Find("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->items.size(), 5u);
  EXPECT_EQ(a->items[1].text, "-2.5e+3");
  EXPECT_TRUE(a->items[2].boolean);
  EXPECT_EQ(a->items[4].kind, json::Value::Kind::Null);
  // Both members of one name, in order, and Find gives the first; the place of each value, in
  // characters.
  const json::Value* s = root.Find("s");
  EXPECT_EQ(root.members[2].name, "s");
  EXPECT_EQ(root.members[2].value.text, "0");
  EXPECT_EQ(s->text, "x\xC3\xA9\xF0\x9F\x98\x80\n\"");
  EXPECT_EQ(s->line, 2u);
  EXPECT_EQ(s->column, 7u);
  EXPECT_EQ(root.Find("missing"), nullptr);
  EXPECT_EQ(a->Find("a"), nullptr);
}

TEST(Json, SaysWhereTheTextStopsBeingJson) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "1:1: the text ends where a value is expected"},
      {"  \n ", "2:2: the text ends where a value is expected"},
      {"{\"a\": 1", "1:8: the text ends inside an object"},
      {"[1, 2", "1:6: the text ends inside an array"},
      {"{\"a\" 1}", "1:6: ':' expected"},
      {"{\"a\": 1,}", "1:9: a member name expected"},
      {"[1,]", "1:4: not a JSON value"},
      {"[01]", "1:3: ']' expected"},
      {"[1.]", "1:4: a digit expected after the decimal point"},
      {"[1e]", "1:4: a digit expected in the exponent"},
      {"\"abc", "1:5: the text ends inside a string"},
      {"\"a\tb\"", "1:3: a control character inside a string"},
      {"\"\\x\"", "1:3: an unknown escape in a string"},
      {"\"\\u12g4\"", "1:6: four hexadecimal digits expected after \\u"},
      {"\"\\ud800\"", "1:8: a lone surrogate in a string"},
      {"\"\\udc00\"", "1:8: a lone surrogate in a string"},
      {"\"\xC3\xA9\xC3\"", "1:3: not UTF-8"},
      {"\xC3\xA9", "1:1: not a JSON value"},
      {"nul", "1:1: not a JSON value"},
      {"{} {}", "1:4: text after the end of the JSON value"},
      {std::string("[1]\0", 4), "1:4: text after the end of the JSON value"},
      {std::string(65, '[') + std::string(65, ']'), "1:65: nested deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    try {
      json::Parse(c.text);
      ADD_FAILURE() << c.text;
    } catch (const json::ParseError& error) {
      EXPECT_EQ(error.Message(), c.message) << c.text;
    }
  }
  EXPECT_NO_THROW(json::Parse(std::string(64, '[') + std::string(64, ']')));
}

TEST(Json, RefusesATextLargerThanItsLimitBeforeReadingIt) {
  const std::string text = "[" + std::string(100, ' ') + "]";
  EXPECT_NO_THROW(json::Parse(text, {text.size(), 4}));
  try {
    json::Parse(text, {text.size() - 1, 4});
    ADD_FAILURE();
  } catch (const json::ParseError& error) {
    EXPECT_EQ(error.Message(), "1:1: larger than 101 bytes");
  }
}

// What a tree may cost is bounded by the byte limit, not by how densely the text packs its values:
// [0,0,...] is 2 bytes a value in the text and 96 in the tree, so an 8 MiB text of them would
// take 384 MiB and more; the budget (a value for every 16 bytes allowed) refuses it first.
TEST(Json, ATreeHoldsAtMostItsValueBudget) {
  auto zeros = [](std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
      text += i == 0 ? "0" : ",0";
    return text + "]";
  };
  struct Case {
    std::size_t zeros;
    json::Limits limits;
    const char* message;  // nullptr: read
  };
  const Case cases[] = {
      {4095, {1 << 16, 4}, nullptr},  // the floor: 4,096 values, the array among them
      {4096, {1 << 16, 4}, "1:8192: more than 4096 values"},
      {9, {1 << 16, 4, 10}, nullptr},
      {10, {1 << 16, 4, 10}, "1:20: more than 10 values"},
      {(8u << 20) / 2 - 1, {8u << 20, 4}, "1:1048576: more than 524288 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zeros);
    try {
      const json::Value value = json::Parse(zeros(c.zeros), c.limits);
      EXPECT_EQ(c.message, nullptr);
      EXPECT_EQ(value.items.size(), c.zeros);
    } catch (const json::ParseError& error) {
      ASSERT_NE(c.message, nullptr) << error.Message();
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  // Each tree read has the budget of its own: a reader stepping through items reads them all.
  const std::string many = zeros(20);
  json::Reader reader(many, {1 << 16, 4, 2});
  ASSERT_TRUE(reader.Open(0));
  std::size_t read = 0;
  do {
    reader.Read(1);
    ++read;
  } while (reader.Next(false));
  EXPECT_EQ(read, 20u);
}

}  // namespace

// What the JSON reader holds at its peak over hostile texts as large as it takes, counted at the
// global operator new: a program of its own, since replacing that is for a whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/runtime/Json.h"

namespace {

// Each block carries its size ahead of it, so that delete can count it off. One thread only.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

}  // namespace

void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes + kHeaderBytes);
  if (block == nullptr)
    throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = bytes;
  liveBytes += bytes;
  peakBytes = std::max(peakBytes, liveBytes);
  return static_cast<char*>(block) + kHeaderBytes;
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr)
    return;
  void* block = static_cast<char*>(pointer) - kHeaderBytes;
  liveBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}

namespace {

TEST(JsonMemory, AHostileTextCostsAtMostThreeTimesWhatItsLimitsAllow) {
  struct Shape {
    const char* name;
    std::string open;
    std::string item;  // as many as the byte limit holds, then white space to fill it
    std::string separator;
    std::string close;
    bool refused;  // by the value budget; the rest are read whole
  };
  std::string seventeen = "[0";
  for (int i = 1; i < 17; ++i)
    seventeen += ",0";
  seventeen += "]";
  const Shape shapes[] = {
      {"zeros", "[", "0", ",", "]", true},
      {"empty arrays", "[", "[]", ",", "]", true},
      {"one name again and again", "{", "\"a\":0", ",", "}", true},
      {"arrays of 17, each in room for 32", "[", seventeen, ",", "]", true},
      {"one long string", "\"", "x", "", "\"", false},
      {"one long string of escapes", "\"", "\\n", "", "\"", false},
      {"strings just too long to keep inline", "[", "\"0123456789abcdef\"", ",", "]", false},
      {"long names again and again", "{", "\"0123456789abcdef\":0", ",", "}", false},
  };
  // What the limits allow: the budget's values, each at most a member's size, and strings no
  // longer than the text they come from. A vector or a string grows into twice its room and
  // holds its old room while it moves: three times that at the most.
  const json::Limits limits;
  const std::size_t ceiling = 3 * (limits.Values() * sizeof(json::Member) + limits.maxBytes);
  const std::string budget = "more than " + std::to_string(limits.Values()) + " values";
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string text = shape.open + shape.item;
    while (text.size() + shape.separator.size() + shape.item.size() + shape.close.size() <=
           limits.maxBytes)
      text += shape.separator + shape.item;
    text += shape.close;
    text.resize(limits.maxBytes, ' ');
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    bool refused = false;
    try {
      json::Parse(text, limits);
    } catch (const json::ParseError& error) {
      refused = true;
      EXPECT_NE(error.Message().find(budget), std::string::npos) << error.Message();
    }
    EXPECT_EQ(refused, shape.refused);
    EXPECT_LE(peakBytes - before, ceiling);
  }
}

}  // namespace

#include "survey/Date.h"

#include <algorithm>
#include <cstdint>

#include "platform/runtime/Text.h"

namespace survey {

std::optional<Date> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  const std::optional<std::uint32_t> year = text::ParseDigits(text.substr(0, 4));
  const std::optional<std::uint32_t> month = text::ParseDigits(text.substr(5, 2));
  const std::optional<std::uint32_t> day = text::ParseDigits(text.substr(8, 2));
  if (!year || !month || !day || *year < 1)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                         std::chrono::month(*month), std::chrono::day(*day)};
  if (!date.ok())
    return std::nullopt;
  return Date(date);
}

std::string DateText(const Date& date) {
  // Each field in its digits: only a day the clock gives could be past them, and keeps its shape.
  const std::chrono::year_month_day& day = date.Day();
  std::string text;
  text.reserve(10);
  const int year = std::clamp(static_cast<int>(day.year()), 0, 9999);
  text::AppendDigits(text, static_cast<std::uint32_t>(year), 4);
  text += '-';
  text::AppendDigits(text, std::min(static_cast<unsigned>(day.month()), 99u), 2);
  text += '-';
  text::AppendDigits(text, std::min(static_cast<unsigned>(day.day()), 99u), 2);
  return text;
}

long DaysBetween(const Date& from, const Date& to) {
  return static_cast<long>(
      (std::chrono::sys_days(to.Day()) - std::chrono::sys_days(from.Day())).count());
}

}  // namespace survey

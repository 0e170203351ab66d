// Days as Microsoft's lifecycle pages and release files date things: a day of the Gregorian
// calendar, held as std::chrono::year_month_day so that month lengths and leap days are the
// standard library's, not ours. A day written in the program is checked as it compiles; a day
// read at run time (a file, an option) is checked by ParseDate.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace survey {

namespace detail {
// Declared only, and not constexpr: a day written in the program that the calendar lacks calls
// it while it is compiled, which no constant may, so the build stops there and names why.
void TheCalendarHasNoSuchDay();
}  // namespace detail

class Date {
 public:
  // No day: 0000-00-00, the date of data in which no release has one.
  constexpr Date() = default;
  // A day written in the program, Date{2027, 1, 12}: {2027, 2, 30} does not compile.
  consteval Date(int year, unsigned month, unsigned day)
      : day_{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)} {
    if (!day_.ok())
      detail::TheCalendarHasNoSuchDay();
  }
  // A day the calendar has, as the clock or a parse gives it.
  constexpr explicit Date(const std::chrono::year_month_day& day) : day_(day) {}

  constexpr const std::chrono::year_month_day& Day() const { return day_; }
  auto operator<=>(const Date&) const = default;

 private:
  std::chrono::year_month_day day_{};
};

// "YYYY-MM-DD" with a day the calendar has (29 February in leap years only) from year 0001 on;
// nullopt otherwise.
std::optional<Date> ParseDate(std::string_view text);
// "YYYY-MM-DD"; "0000-00-00" for no day.
std::string DateText(const Date& date);
// Days from `from` to `to`: negative when `to` is the earlier day.
long DaysBetween(const Date& from, const Date& to);

}  // namespace survey

/*
 * Splits a count of seconds into UTC calendar fields and prints them as text.
 */
#include "medium/utc_time.h"

#include <chrono>
#include <cstdio>

namespace medium {

UtcTime utc_time(std::int64_t seconds) {
  namespace chrono = std::chrono;
  const chrono::sys_seconds moment{chrono::seconds{seconds}};
  // Rounds down, not toward zero, so the time of day is never negative: -1 becomes 23:59:59 on
  // 1969-12-31, where truncation would leave -1 second on 1970-01-01.
  const chrono::sys_days day = chrono::floor<chrono::days>(moment);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss time{moment - day};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<unsigned>(time.hours().count()),
          static_cast<unsigned>(time.minutes().count()),
          static_cast<unsigned>(time.seconds().count())};
}

std::string iso8601(const UtcTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace medium

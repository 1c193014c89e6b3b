// A moment given as seconds since 1970 (as SOURCE_DATE_EPOCH gives it), in the calendar of
// UTC, for the dates the tool writes into images and bills of materials.
#pragma once

#include <cstdint>
#include <string>

namespace medium {

struct UtcTime {
  int year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

UtcTime utc_time(std::int64_t seconds);

// "2027-01-05T01:25:11Z", as ISO 8601 and JSON schemas' "date-time" write it.
std::string iso8601(const UtcTime& t);

}  // namespace medium

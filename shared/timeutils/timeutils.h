// Calendar arithmetic on seconds since 1970-01-01 00:00:00 (UTC, no leap
// seconds), Gregorian calendar with the full leap-year rule.
#pragma once

#include <cstdint>

struct timeutils_struct_time_t {
    uint16_t tm_year;   // full year
    uint8_t tm_mon;     // 1-12
    uint8_t tm_mday;    // 1-31
    uint8_t tm_hour;
    uint8_t tm_min;
    uint8_t tm_sec;
    uint8_t tm_wday;    // 0 = Monday
    uint16_t tm_yday;   // 1-366
};

uint32_t timeutils_days_in_month(uint32_t year, uint32_t month);
uint32_t timeutils_year_day(uint32_t year, uint32_t month, uint32_t date);
uint64_t timeutils_seconds_since_1970(uint32_t year, uint32_t month, uint32_t date, uint32_t hour, uint32_t minute,
                                      uint32_t second);
void timeutils_seconds_since_1970_to_struct_time(uint64_t seconds, timeutils_struct_time_t* tm);
// Seconds since 1970 of a date whose fields may lie outside their ranges
// (negative seconds, day 0, month 13...): each field carries into the next.
// Negative for a moment before 1970.
int64_t timeutils_mktime_1970(int32_t year, int32_t month, int32_t mday, int32_t hours, int32_t minutes,
                              int32_t seconds);

// Calendar arithmetic. Day counts use a March-based year (so the leap day is
// the last day of a year) in 400-year eras of 146097 days, which makes the
// full Gregorian leap-year rule exact for every date from 1970 on.
#include "shared/timeutils/timeutils.h"

namespace {

// Entry m holds the days before month m + 1 of a common year. The thirteenth entry lets December's
// length come from the same subtraction as the others: 365 - 334 = 31.
constexpr uint16_t days_since_jan1[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int64_t days_per_era = 146097;
constexpr int64_t days_1970_from_0000_03_01 = 719468;
constexpr uint64_t seconds_per_day = 86400;

// For 1970-01-01 the March-based year is 1969: era 4, year 369 of the era, march_month 10, day 306
// of the year. That is day 135080 of the era, and 4 * 146097 + 135080 - 719468 = 0.
int64_t days_since_1970(int64_t year, uint32_t month, uint32_t date) {
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1
    // becomes -400 / 400 = -1, not 0.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    int64_t march_month = month > 2 ? month - 3 : month + 9;
    // (153 * m + 2) / 5 yields the days before each month counted from March: 0, 31, 61, 92 and so
    // on, without a table.
    int64_t day_of_year = (153 * march_month + 2) / 5 + date - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * days_per_era + day_of_era - days_1970_from_0000_03_01;
}

bool is_leap_year(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Moves whole units of `size` from *low into the returned carry, leaving *low in 0..size-1.
int64_t carry_floor(int64_t* low, int64_t size) {
    // C++ division truncates, so a negative remainder needs the correction below: -1 second gives
    // carry 0 and low -1, which becomes 59 with a carry of -1.
    int64_t carry = *low / size;
    *low %= size;
    if (*low < 0) {
        *low += size;
        carry--;
    }
    return carry;
}

int64_t month_length(int64_t year, int64_t month) {
    return static_cast<int64_t>(timeutils_days_in_month(static_cast<uint32_t>(year), static_cast<uint32_t>(month)));
}

}  // namespace

// month must be 1 to 12, since it indexes the table directly.
uint32_t timeutils_days_in_month(uint32_t year, uint32_t month) {
    uint32_t days = days_since_jan1[month] - days_since_jan1[month - 1];
    return days + (month == 2 && is_leap_year(year) ? 1 : 0);
}

uint32_t timeutils_year_day(uint32_t year, uint32_t month, uint32_t date) {
    // The leap day counts only from March on: 1 March 2024 is 1 + 59 + 1 = 61.
    return date + days_since_jan1[month - 1] + (month > 2 && is_leap_year(year) ? 1 : 0);
}

uint64_t timeutils_seconds_since_1970(uint32_t year, uint32_t month, uint32_t date, uint32_t hour, uint32_t minute,
                                      uint32_t second) {
    // The date must not lie before 1970, because a negative day count would wrap in this cast.
    uint64_t days = static_cast<uint64_t>(days_since_1970(year, month, date));
    return days * seconds_per_day + hour * 3600u + minute * 60u + second;
}

void timeutils_seconds_since_1970_to_struct_time(uint64_t seconds, timeutils_struct_time_t* tm) {
    uint64_t day_seconds = seconds % seconds_per_day;
    int64_t days = static_cast<int64_t>(seconds / seconds_per_day);
    tm->tm_sec = static_cast<uint8_t>(day_seconds % 60);
    tm->tm_min = static_cast<uint8_t>(day_seconds / 60 % 60);
    tm->tm_hour = static_cast<uint8_t>(day_seconds / 3600);
    // Day 0 was a Thursday, which is 3 when Monday is 0.
    tm->tm_wday = static_cast<uint8_t>((days + 3) % 7);
    int64_t z = days + days_1970_from_0000_03_01;
    int64_t era = z / days_per_era;
    int64_t day_of_era = z - era * days_per_era;
    // Leap days are taken out before dividing by 365, so the last day of a leap year stays in its
    // own year: day 146096 becomes 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not
    // 400.
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Inverts the month formula of days_since_1970: day 306 gives 1532 / 153 = 10, which is
    // January.
    int64_t march_month = (5 * day_of_year + 2) / 153;
    uint32_t month = static_cast<uint32_t>(march_month < 10 ? march_month + 3 : march_month - 9);
    int64_t year = year_of_era + era * 400 + (month <= 2);
    tm->tm_mday = static_cast<uint8_t>(day_of_year - (153 * march_month + 2) / 5 + 1);
    tm->tm_mon = static_cast<uint8_t>(month);
    tm->tm_year = static_cast<uint16_t>(year);
    tm->tm_yday = static_cast<uint16_t>(timeutils_year_day(static_cast<uint32_t>(year), month, tm->tm_mday));
}

int64_t timeutils_mktime_1970(int32_t year_in, int32_t month_in, int32_t mday_in, int32_t hours_in,
                              int32_t minutes_in, int32_t seconds_in) {
    // Widened to 64 bits so that the carries cannot overflow the 32-bit inputs.
    int64_t year = year_in, month = month_in, mday = mday_in, hours = hours_in, minutes = minutes_in;
    int64_t seconds = seconds_in;
    minutes += carry_floor(&seconds, 60);
    hours += carry_floor(&minutes, 60);
    mday += carry_floor(&hours, 24);
    // Months carry from zero: month 13 becomes 12, which carries one year and leaves 0, January
    // again after the increment. This comes before the day loops, which need a valid month to look
    // up its length.
    month -= 1;
    year += carry_floor(&month, 12);
    month += 1;
    // Borrows whole months, one per pass: day 0 of March 2023 steps back to February and becomes 0
    // + 28 = 28.
    while (mday < 1) {
        if (--month == 0) {
            month = 12;
            year--;
        }
        mday += month_length(year, month);
    }
    while (mday > month_length(year, month)) {
        mday -= month_length(year, month);
        if (++month == 13) {
            month = 1;
            year++;
        }
    }
    return days_since_1970(year, static_cast<uint32_t>(month), static_cast<uint32_t>(mday)) *
               static_cast<int64_t>(seconds_per_day) +
           hours * 3600 + minutes * 60 + seconds;
}

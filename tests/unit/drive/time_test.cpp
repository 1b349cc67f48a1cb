/*
 * Calendar arithmetic and FAT time stamps against CPython's datetime, over
 * dates that cross leap days, century years (2100 is not a leap year, 2000
 * is) and the ends of the FAT range.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "lib/fatfs/fatfs.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/filesystem.h"
#include "tests/unit/drive/drive_support.h"

namespace {

using namespace drivetest;

std::vector<uint64_t> sample_seconds() {
    // The fixed values sit on both sides of a boundary where they can: 951782400 is 2000-02-29 and
    // 951868800 the next midnight, 4107542400 is 2100-03-01 straight after February 28, 315532800
    // is the start of 1980, and 4354819199 is the last second of 2107.
    std::vector<uint64_t> s = {0,          68169599,   68169600,   951782400,  951868799,  951868800,
                               1709164800, 4107456000, 4107542399, 4107542400, 4354819199, 946684800,
                               315532800,  315532799};
    // The constant seed gives the same samples in each run, and the modulus keeps them before
    // 2108.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 300; i++) {
        s.push_back(rng() % 4354819200u);
    }
    return s;
}

// CPython's view: year month day hour minute second weekday yday per line.
std::vector<std::vector<long>> python_calendar(const std::vector<uint64_t>& secs) {
    std::ostringstream list;
    for (uint64_t s : secs) {
        list << s << ",";
    }
    std::string script =
        "import datetime\n"
        "for s in [" + list.str() + "]:\n"
        " t=datetime.datetime(1970,1,1)+datetime.timedelta(seconds=s)\n"
        " print(t.year,t.month,t.day,t.hour,t.minute,t.second,t.weekday(),t.timetuple().tm_yday)\n";
    RunResult r = run("/usr/bin/python3 -c " + quote(script));
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::vector<long>> rows;
    std::istringstream in(r.out);
    // The stream fails on the first read past the output, so the loop ends there and an incomplete
    // row is never stored.
    for (std::vector<long> row(8);;) {
        for (long& x : row) {
            in >> x;
        }
        if (!in) {
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(Calendar, MatchesCPython) {
    std::vector<uint64_t> secs = sample_seconds();
    auto rows = python_calendar(secs);
    // This has to stop the test on a mismatch, because the loop indexes rows by the position in
    // secs.
    ASSERT_EQ(rows.size(), secs.size());
    for (size_t i = 0; i < secs.size(); i++) {
        const auto& w = rows[i];
        timeutils_struct_time_t tm;
        timeutils_seconds_since_1970_to_struct_time(secs[i], &tm);
        std::vector<long> got = {tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour,
                                 tm.tm_min,  tm.tm_sec, tm.tm_wday, tm.tm_yday};
        EXPECT_EQ(got, w) << secs[i];
        EXPECT_EQ(timeutils_seconds_since_1970(uint32_t(w[0]), uint32_t(w[1]), uint32_t(w[2]), uint32_t(w[3]),
                                               uint32_t(w[4]), uint32_t(w[5])),
                  secs[i]);
        // The added 999999999 ns must be dropped, not rounded up to the next second. The largest
        // product, about 4.35e18, still fits 64 bits.
        uint32_t fat = fattime_from_ns(secs[i] * 1000000000u + 999999999u);
        // The year field has seven bits counted from 1980, so it ends at 2107; the stamp for other
        // years is expected to be 0.
        if (w[0] < 1980 || w[0] > 2107) {
            EXPECT_EQ(fat, 0u) << secs[i];
            continue;
        }
        // Seconds are stored in units of two, so 59 becomes 29. For 2000-02-29 00:00:00 the fields
        // are 20, 2 and 29, which gives 0x285D0000.
        uint32_t want = uint32_t(w[0] - 1980) << 25 | uint32_t(w[1]) << 21 | uint32_t(w[2]) << 16 |
                        uint32_t(w[3]) << 11 | uint32_t(w[4]) << 5 | uint32_t(w[5] / 2);
        EXPECT_EQ(fat, want) << secs[i];
    }
    EXPECT_EQ(timeutils_days_in_month(2100, 2), 28u);
    EXPECT_EQ(timeutils_days_in_month(2000, 2), 29u);
    // Both dates are day 60: 31 + 29 in the leap year, 31 + 28 + 1 in the other.
    EXPECT_EQ(timeutils_year_day(2024, 2, 29), 60u);
    EXPECT_EQ(timeutils_year_day(2023, 3, 1), 60u);
}

TEST(FatClock, DefaultAndOverride) {
    EXPECT_EQ(get_fattime(), 0x49218571u);
    override_fattime(0x12345678);
    EXPECT_EQ(get_fattime(), 0x12345678u);
    // Zero removes the override instead of being used as a stamp, and so also restores the default
    // for later callers.
    override_fattime(0);
    EXPECT_EQ(get_fattime(), 0x49218571u);
    EXPECT_NE(make_volid(), make_volid()) << "serial numbers come from the random source";
}

}  // namespace

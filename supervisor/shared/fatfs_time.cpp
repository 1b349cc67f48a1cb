// The FAT layer's clock and volume serial numbers. The board has no real-time
// clock, so time stamps are a fixed default unless a caller installs one for
// the duration of an operation (the supervisor file API does, for times given
// by a host). A FAT stamp holds years 1980 to 2107 in two-second steps.
#include "lib/fatfs/fatfs.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/filesystem.h"
#include "zephyr/drivers/hwinfo.h"
#include "zephyr/random/random.h"

namespace {

constexpr uint32_t default_fattime = 0x49218571;   // 2016-09-01 16:43:34
uint32_t time_override = 0;

}  // namespace

extern "C" DWORD get_fattime(void) {
    return time_override ? time_override : default_fattime;
}

void override_fattime(uint32_t fattime) {
    time_override = fattime;
}

// Times outside what a FAT stamp can hold give 0 (no stamp).
uint32_t fattime_from_ns(uint64_t ns) {
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(ns / 1000000000u, &tm);
    if (tm.tm_year < 1980 || tm.tm_year > 2107) {
        return 0;
    }
    return static_cast<uint32_t>(tm.tm_year - 1980) << 25 | static_cast<uint32_t>(tm.tm_mon) << 21 |
           static_cast<uint32_t>(tm.tm_mday) << 16 | static_cast<uint32_t>(tm.tm_hour) << 11 |
           static_cast<uint32_t>(tm.tm_min) << 5 | static_cast<uint32_t>(tm.tm_sec / 2);
}

extern "C" DWORD make_volid(void) {
    uint8_t bytes[4] = {};
    if (sys_csrand_get(bytes, sizeof bytes) != 0) {
        uint8_t id[8] = {};
        hwinfo_get_device_id(id, sizeof id);
        for (int i = 0; i < 4; i++) {
            bytes[i] = id[i];
        }
    }
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
}

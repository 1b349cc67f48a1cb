#include "shared/runtime/timeout.h"

#include <cmath>

tn_timeout_result_t tn_timeout_units(float seconds, float units_per_second, uint64_t max, uint64_t* units) {
    *units = 0;
    if (std::isnan(seconds)) {
        return TN_TIMEOUT_NAN;
    }
    float count = seconds * units_per_second;
    if (!(count > 0)) {
        return TN_TIMEOUT_FINITE;
    }
    // 2^64 is exact as a float; any float below it converts without overflow.
    if (count >= 18446744073709551616.0f || static_cast<uint64_t>(count) > max) {
        return TN_TIMEOUT_FOREVER;
    }
    *units = static_cast<uint64_t>(count);
    return TN_TIMEOUT_FINITE;
}

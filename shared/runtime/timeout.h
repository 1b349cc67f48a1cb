/*
 * The one conversion of a Python timeout (seconds, a float) into a count of
 * some unit (microseconds, milliseconds): negative values count as 0, values
 * whose count does not fit `max` (infinity among them) are "forever", and NaN
 * is reported, so no caller ever converts an out-of-range float (undefined
 * behaviour) or overflows a product. Callers that take a timeout from Python
 * refuse NaN with a ValueError.
 */
#pragma once

#include <cstdint>

enum tn_timeout_result_t : uint8_t {
    TN_TIMEOUT_FINITE = 0,
    TN_TIMEOUT_FOREVER = 1,
    TN_TIMEOUT_NAN = 2,
};

// seconds x units_per_second, truncated toward zero (the product is taken in
// single precision, as the rest of the interpreter's floats are).
tn_timeout_result_t tn_timeout_units(float seconds, float units_per_second, uint64_t max, uint64_t* units);

// Stand-in for the console layer's pending-exception check.
#include "tests/unit/port/stubs.h"

std::atomic<bool> tn_test_interrupted{false};

bool qx_hal_is_interrupted() {
    return tn_test_interrupted;
}

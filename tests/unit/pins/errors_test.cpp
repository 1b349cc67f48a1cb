// RTOS error codes as OSError: the number raised and the kernel-log line,
// by name for the codes of the table and by number otherwise.
#include <gtest/gtest.h>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "sim/rtos/sim_kernel.h"
#include "tests/unit/support/raised.h"
#include "tests/unit/support/test_state.h"

namespace {

// Feeds negative RTOS codes to raise_zephyr_error and checks both effects of each: an OSError
// carrying the positive number and one line in the kernel log. The fixture starts the interpreter
// on its own heap and stack, because raising needs a running one, and clears the log so that each
// row sees only its own line.
struct error_case {
    int code;
    const char* log;
};

const error_case cases[] = {
    {-5, "EIO\n"},          {-22, "EINVAL\n"},        {-88, "ENOSYS\n"},          {-112, "EADDRINUSE\n"},
    {-120, "EALREADY\n"},   {-121, "EDESTADDRREQ\n"}, {-122, "EMSGSIZE\n"},       {-123, "EPROTONOSUPPORT\n"},
    {-125, "EADDRNOTAVAIL\n"}, {-126, "ENETRESET\n"}, {-127, "EISCONN\n"},        {-128, "ENOTCONN\n"},
    {-134, "ENOTSUP\n"},    {-19, "Zephyr error -19\n"}, {-116, "Zephyr error -116\n"}, {-1, "Zephyr error -1\n"},
};

class ZephyrError : public ::testing::TestWithParam<error_case> {
protected:
    void SetUp() override {
        test_interp_start(heap, sizeof heap, pystack, sizeof pystack);
        tn_sim_kernel_log_clear();
    }
    void TearDown() override {
        test_state_stop();
    }
    alignas(16) uint8_t heap[32 * 1024];
    alignas(16) uint8_t pystack[4 * 1024];
};

TEST_P(ZephyrError, RaisesOSErrorWithThePositiveNumberAndLogsIt) {
    const error_case& c = GetParam();
    nlr_buf_t nlr;
    // nlr_push returns 0 when called directly and non-zero when a raise unwinds to it. If the
    // function returns normally, the context must be popped before FAIL leaves this frame, as nlr
    // lives on the stack.
    if (nlr_push(&nlr) == 0) {
        raise_zephyr_error(c.code);
        nlr_pop();
        FAIL() << "raise_zephyr_error(" << c.code << ") returned";
    }
    qx_obj_t exc = nlr.ret_val;
    EXPECT_EQ(qx_obj_get_type(exc), &qx_type_OSError);
    qx_obj_t value = qx_obj_exception_get_value(exc);
    EXPECT_EQ(qx_obj_get_int(value), -c.code);
    EXPECT_EQ(tn_sim_kernel_log(), c.log);
}

INSTANTIATE_TEST_SUITE_P(Table, ZephyrError, ::testing::ValuesIn(cases));

TEST(ZephyrErrorZero, DoesNothing) {
    tn_sim_kernel_log_clear();
    // Zero means success, so nothing is raised; that is why no interpreter and no nlr context are
    // set up here.
    raise_zephyr_error(0);
    EXPECT_EQ(tn_sim_kernel_log(), "");
}

}  // namespace

/*
 * os.urandom over the platform's random source: bytes that differ from call
 * to call while the source works, and NotImplementedError (never a
 * predictable fallback) while it fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "py/gc.h"
#include "tests/unit/support/test_state.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "shared-bindings/os/__init__.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/port.h"

namespace {

// The arena gc_init is given in SetUp. Tests reuse the same bytes, so no object pointer may be
// kept from one test to the next.
alignas(16) uint8_t heap[64 * 1024];

struct outcome_t {
    std::string bytes;      // the result, when nothing was raised
    std::string raised;     // "Type: message", when something was
};

// Runs the call under an nlr handler and fills one of the two fields: `bytes` on a normal return,
// `raised` after an exception.
outcome_t urandom(qx_int_t size) {
    outcome_t out;
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass and comes back non-zero, with nlr.ret_val set, when
    // something below raises.
    if (nlr_push(&nlr) == 0) {
        qx_obj_t fun = qx_load_attr(QX_OBJ_FROM_PTR(&os_module), QX_QSTR_urandom);
        size_t len = 0;
        const char* data = qx_obj_str_get_data(qx_call_function_1(fun, QX_OBJ_NEW_SMALL_INT(size)), &len);
        // Copied into the std::string so that the outcome does not depend on what the
        // interpreter's heap does afterwards.
        out.bytes.assign(data, len);
        nlr_pop();
        return out;
    }
    qx_print_t p{&out.raised, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    qx_print_str(&p, qstr_str(qx_obj_get_type(nlr.ret_val)->name));
    qx_print_str(&p, ": ");
    qx_obj_print_helper(&p, nlr.ret_val, PRINT_STR);
    return out;
}

class Urandom : public ::testing::Test {
protected:
    void SetUp() override {
        qx_stack_set_top(test_stack_top());
        qx_stack_set_limit(1 << 20);
        gc_init(heap, heap + sizeof heap);
        qx_init();
    }
    // The failure switch outlives the fixture, so it is cleared here, even after a failed
    // expectation.
    void TearDown() override { tn_sim_random_fail(false); }
};

TEST_F(Urandom, BytesComeFromTheSourceOrNotAtAll) {
    outcome_t a = urandom(32), b = urandom(32);
    EXPECT_EQ(a.raised, "");
    EXPECT_EQ(a.bytes.size(), 32u);
    EXPECT_NE(a.bytes, b.bytes);
    EXPECT_EQ(urandom(0).bytes, "");

    tn_sim_random_fail(true);
    EXPECT_EQ(urandom(16).raised, "NotImplementedError: No hardware random available");
    // Zero bytes need nothing from the source and succeed while it fails. A negative size gets its
    // ValueError, not the source's error.
    EXPECT_EQ(urandom(0).raised, "");
    EXPECT_EQ(urandom(-1).raised, "ValueError: size must be >= 0");
}

}  // namespace

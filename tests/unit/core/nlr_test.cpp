// Non-local unwinding: handlers, jump callbacks, the Python stack and the
// machine-stack check.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "py/pystack.h"

namespace {

// Tests throwing across call frames. nlr_push links a handler and returns 0 at first, then comes
// back non-zero when nlr_jump reaches it. The jump takes the innermost handler off the list, runs
// the callbacks registered inside its region and puts the Python stack back. A handler that caught
// nothing has to be popped before its frame ends.
class Unwind : public ::testing::Test {
protected:
    void SetUp() override { core_start(4096); }
    void TearDown() override { core_stop(); }
};

// Any word can be thrown; these two are told apart by address.
qx_obj_base_t exc_a;
qx_obj_base_t exc_b;

#pragma GCC diagnostic ignored "-Winfinite-recursion"

__attribute__((noinline)) void raise_deep(int depth, qx_obj_base_t* e) {
    // Busy registers on the way down, so the jump must restore the caller's.
    volatile int sink = depth * 3;
    // Only the call at depth 0 gets to the jump, since the recursive call doesn't return. Started
    // at 20, the jump crosses 21 frames at once.
    if (depth > 0) {
        raise_deep(depth - 1, e);
    }
    (void)sink;
    nlr_jump(e);
}

TEST_F(Unwind, InnermostHandlerCatchesAndTheOuterStaysLinked) {
    nlr_buf_t outer;
    ASSERT_EQ(nlr_push(&outer), 0u);
    const int kept = 12345;  // lives in a callee-saved register or the frame
    nlr_buf_t inner;
    if (nlr_push(&inner) == 0) {
        raise_deep(20, &exc_a);
        FAIL() << "the jump returned";
    }
    EXPECT_EQ(inner.ret_val, &exc_a);
    // The jump has already unlinked inner, so a pop for it would take outer off instead. Outer
    // caught nothing and needs the pop below.
    EXPECT_EQ(QX_STATE_THREAD(nlr_top), &outer);
    EXPECT_EQ(kept, 12345);
    nlr_pop();
    EXPECT_EQ(QX_STATE_THREAD(nlr_top), nullptr);
}

TEST_F(Unwind, ReRaiseReachesTheOuterHandler) {
    nlr_buf_t outer;
    if (nlr_push(&outer) == 0) {
        nlr_buf_t inner;
        if (nlr_push(&inner) == 0) {
            nlr_jump(&exc_a);
        }
        // Reached through the jump to inner, which is unlinked by now, so this one goes to outer.
        nlr_jump(&exc_b);
    }
    EXPECT_EQ(outer.ret_val, &exc_b);
    EXPECT_EQ(QX_STATE_THREAD(nlr_top), nullptr);
}

int order[4];
int n_order;
void record(void* node) {
    // The callback node is the struct's first member, so both have the same address. func carries
    // a small int as a label here, not a function.
    auto* n = static_cast<nlr_jump_callback_node_call_function_1_t*>(node);
    order[n_order++] = static_cast<int>(QX_OBJ_SMALL_INT_VALUE(n->func));
}

__attribute__((noinline)) void region_with_callbacks() {
    nlr_jump_callback_node_call_function_1_t first{{nullptr, nullptr}, QX_OBJ_NEW_SMALL_INT(1), nullptr};
    nlr_jump_callback_node_call_function_1_t second{{nullptr, nullptr}, QX_OBJ_NEW_SMALL_INT(2), nullptr};
    nlr_push_jump_callback(&first.callback, record);
    nlr_push_jump_callback(&second.callback, record);
    // The nodes live in this frame, so the jump has to run and unlink them before the frame is
    // given up.
    nlr_jump(&exc_a);
}

// The handler lives in a frame below the one that registered the outer callback.
__attribute__((noinline)) void protect_region() {
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        region_with_callbacks();
    }
}

TEST_F(Unwind, JumpCallbacksRunInnermostFirstAndOnlyInsideTheRegion) {
    n_order = 0;
    nlr_jump_callback_node_call_function_1_t outside{{nullptr, nullptr}, QX_OBJ_NEW_SMALL_INT(9), nullptr};
    nlr_push_jump_callback(&outside.callback, record);
    protect_region();
    ASSERT_EQ(n_order, 2);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(QX_STATE_THREAD(nlr_jump_callback_top), &outside.callback);
    // Passing true also runs the callback, which takes the count from 2 to 3.
    nlr_pop_jump_callback(true);
    EXPECT_EQ(n_order, 3);
    EXPECT_EQ(QX_STATE_THREAD(nlr_jump_callback_top), nullptr);
}

TEST_F(Unwind, PythonStackIsRestoredByTheJump) {
    void* before_push = qx_pystack_alloc(24);
    size_t usage = qx_pystack_usage();
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        qx_pystack_alloc(40);
        qx_pystack_alloc(8);
        nlr_jump(&exc_a);
    }
    EXPECT_EQ(qx_pystack_usage(), usage);
    qx_pystack_free(before_push);
    EXPECT_EQ(qx_pystack_usage(), 0u);
}

TEST_F(Unwind, PythonStackExhaustionRaises) {
    raised_t e = catch_raise([] {
        for (;;) {
            qx_pystack_alloc(100);
        }
    });
    EXPECT_EQ(e.type, &qx_type_RuntimeError);
    EXPECT_EQ(e.message, "pystack exhausted");
}

int max_depth;
__attribute__((noinline)) void recurse(int depth) {
    // A frame takes at least 64 bytes, so 16 KB are used up within 256 calls. The volatile read
    // after the call keeps the recursion from being turned into a loop that uses no stack.
    volatile char pad[64];
    pad[0] = static_cast<char>(depth);
    qx_cstack_check();
    // Set after the check, so it holds the last depth that passed.
    max_depth = depth;
    recurse(depth + 1);
    (void)pad[0];
}

TEST_F(Unwind, StackCheckRaisesAtTheLimit) {
    qx_stack_ctrl_init();
    qx_stack_set_limit(16 * 1024);
    max_depth = 0;
    raised_t e = catch_raise([] { recurse(0); });
    EXPECT_EQ(e.type, &qx_type_RuntimeError);
    EXPECT_EQ(e.message, "maximum recursion depth exceeded");
    EXPECT_GT(max_depth, 10);
    EXPECT_LT(qx_stack_usage(), 16u * 1024);
}

TEST_F(Unwind, JumpWithoutHandlerEntersSafeMode) {
    stub_saved_word = 0;
    EXPECT_TRUE(runs_into_reset([] { nlr_jump(&exc_a); }));
    EXPECT_EQ(stub_saved_word, 0xB70000D1u | (SAFE_MODE_NLR_JUMP_FAIL << 8));
}

}  // namespace

// deque: the dropping and raising modes at both ends, indexing, iteration
// that sees items appended meanwhile, and the constructor's refusals.
#include "py/gc.h"
#include "py/objdeque.h"
#include "seq_test.h"

namespace {

using DequeTest = TypesTest;

// A negative flags value leaves the third argument out altogether, so those calls exercise the
// constructor's own default rather than an explicit 0.
qx_obj_t deque(qx_obj_t iterable, qx_int_t maxlen, qx_int_t flags = -1) {
    if (flags < 0) {
        return call(&qx_type_deque, {iterable, I(maxlen)});
    }
    return call(&qx_type_deque, {iterable, I(maxlen), I(flags)});
}

// Reads the deque through its iterator, which leaves the items in place, unlike popping. The
// iterator lives in buf on the stack, so buf must outlast the loop. The size test is against 1
// because out already holds the opening bracket.
std::string contents(qx_obj_t d) {
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(d, &buf);
    std::string out = "[";
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_NULL;) {
        out += (out.size() > 1 ? ", " : "") + repr(item);
    }
    return out + "]";
}

// At maxlen 2 an append to [1, 2] pushes out 1 and leaves [2, 3]; appendleft of 0 then pushes out
// 3 at the right and leaves [0, 2]. The later steps move the ends around the ring in both
// directions.
TEST_F(DequeTest, AFullDequeDropsFromTheOtherEnd) {
    struct step_t {
        const char* method;  // append or appendleft
        int value;
        const char* after;
    };
    const step_t steps[] = {
        {"append", 1, "[1]"},         {"append", 2, "[1, 2]"},     {"append", 3, "[2, 3]"},
        {"appendleft", 0, "[0, 2]"},  {"appendleft", -1, "[-1, 0]"}, {"append", 4, "[0, 4]"},
        {"append", 5, "[4, 5]"},      {"append", 6, "[5, 6]"},
    };
    qx_obj_t d = deque(T({}), 2);
    for (const step_t& s : steps) {
        call_method(d, qstr_from_str(s.method), {I(s.value)});
        EXPECT_EQ(contents(d), s.after) << s.method << " " << s.value;
        // Only the first step leaves a single item. The std::string makes this a comparison of
        // text, not of two pointers.
        EXPECT_EQ(qx_obj_len(d), I(s.after == std::string("[1]") ? 1 : 2));
    }
    EXPECT_EQ(contents(deque(L({I(1), I(2), I(3)}), 2)), "[2, 3]");
    // With maxlen 0 an append is accepted and nothing is kept, so the deque stays empty and false.
    qx_obj_t none = deque(T({}), 0);
    call_method(none, QX_QSTR_append, {I(1)});
    call_method(none, qstr_from_str("appendleft"), {I(1)});
    EXPECT_EQ(qx_obj_len(none), I(0));
    EXPECT_FALSE(qx_obj_is_true(none));
}

// Flag 1 selects the raising mode. A refused append must leave the contents as they were, and
// filling from an iterable longer than maxlen is refused as well.
TEST_F(DequeTest, TheRaisingModeRefusesAtBothEnds) {
    qx_obj_t d = deque(T({}), 2, 1);
    call_method(d, QX_QSTR_append, {I(1)});
    call_method(d, QX_QSTR_append, {I(2)});
    EXPECT_RAISES(call_method(d, QX_QSTR_append, {I(3)}), qx_type_IndexError, "full");
    EXPECT_RAISES(call_method(d, qstr_from_str("appendleft"), {I(3)}), qx_type_IndexError, "full");
    EXPECT_EQ(contents(d), "[1, 2]");
    EXPECT_RAISES(deque(L({I(1), I(2), I(3)}), 2, 1), qx_type_IndexError, "full");
}

TEST_F(DequeTest, PopsIndexingAndIteration) {
    qx_obj_t d = deque(L({I(1), I(2), I(3)}), 5);
    EXPECT_EQ(call_method(d, QX_QSTR_pop, {}), I(3));
    EXPECT_EQ(call_method(d, qstr_from_str("popleft"), {}), I(1));
    EXPECT_EQ(call_method(d, QX_QSTR_pop, {}), I(2));
    EXPECT_RAISES(call_method(d, QX_QSTR_pop, {}), qx_type_IndexError, "empty");
    EXPECT_RAISES(call_method(d, qstr_from_str("popleft"), {}), qx_type_IndexError, "empty");

    // Wrap the ring so that indexing crosses its end.
    qx_obj_t r = deque(L({I(1), I(2), I(3)}), 3);
    // Appending 4 and then extending by 5 drops 1 and 2, leaving [3, 4, 5]. Index -2 therefore
    // names the 4 that is replaced by 40.
    call_method(r, QX_QSTR_append, {I(4)});
    call_method(r, QX_QSTR_extend, {L({I(5)})});
    EXPECT_EQ(qx_obj_subscr(r, I(0), QX_OBJ_SENTINEL), I(3));
    EXPECT_EQ(qx_obj_subscr(r, I(-1), QX_OBJ_SENTINEL), I(5));
    qx_obj_subscr(r, I(-2), I(40));
    EXPECT_EQ(contents(r), "[3, 40, 5]");
    EXPECT_RAISES(qx_obj_subscr(r, I(3), QX_OBJ_SENTINEL), qx_type_IndexError, "index out of range");
    // The third argument picks the operation: QX_OBJ_SENTINEL loads, QX_OBJ_NULL deletes and any
    // other object is stored.
    EXPECT_RAISES(qx_obj_subscr(r, I(0), QX_OBJ_NULL), qx_type_TypeError, "'deque' object doesn't support item deletion");
    EXPECT_RAISES(qx_obj_subscr(r, slice(0, 1), QX_OBJ_SENTINEL), qx_type_TypeError,
                  "deque indices must be integers, not slice");

    // The iterator has already passed the only item when 2 is appended; it must still deliver 2
    // and only then report the end.
    qx_obj_t g = deque(L({I(1)}), 5);
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(g, &buf);
    EXPECT_EQ(qx_iternext(it), I(1));
    call_method(g, QX_QSTR_append, {I(2)});
    EXPECT_EQ(qx_iternext(it), I(2));
    EXPECT_EQ(qx_iternext(it), QX_OBJ_NULL);
}

// Each item is a fresh list with heap storage of its own, reached through the deque in
// test_roots[0]. Five appends at maxlen 3 drop [0] and [1], so those two may be freed while the
// other three must be marked.
TEST_F(DequeTest, HeldItemsSurviveACollection) {
    test_roots[0] = deque(T({}), 3);
    for (int i = 0; i < 5; ++i) {
        call_method(test_roots[0], QX_QSTR_append, {L({I(i)})});
    }
    gc_collect();
    // If a held list had been freed by mistake, these allocations could reuse its memory and the
    // final check would show -1 values.
    for (int i = 0; i < 8; ++i) {
        L({I(-1), I(-1)});  // take over whatever was freed
    }
    EXPECT_EQ(contents(test_roots[0]), "[[2], [3], [4]]");
}

TEST_F(DequeTest, ConstructorRefusals) {
    // One argument is too few: maxlen has no default.
    EXPECT_RAISES(call(&qx_type_deque, {L({I(1)})}), qx_type_TypeError, "function missing 1 required positional arguments");
    EXPECT_RAISES(deque(L({}), -1), qx_type_ValueError, "");
    EXPECT_RAISES(deque(I(1), 2), qx_type_TypeError, "'int' object isn't iterable");
    // (maxlen + 1) words would need more than the address space.
    raised_t r = catch_raise([] { deque(L({}), QX_SMALL_INT_MAX); });
    // Only the type is compared, since the text of this error is not part of the test.
    EXPECT_EQ(r.type, &qx_type_MemoryError);
}

}  // namespace

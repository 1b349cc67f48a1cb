// slice normalisation, list slicing and slice assignment, and range, against
// tables that CPython computed (slice_cases.py).
#include <climits>

#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objslice.h"
#include "types_fixture.h"

namespace {

// Turns rows of plain numbers into slice, list and range objects, runs the operation on them and
// compares the outcome as printed text, as integers or as a raised error. A bound of None is held
// as a reserved number, which bound() turns back into the None object, so a row can never use that
// number as a real bound. The tables in slice_cases.h are built from the structs declared above
// its include, so that order has to stay. Hand-written tests add printed forms, refused arguments
// and iteration close to the limits of the machine word.
constexpr long long NONE_BOUND = LLONG_MIN;

// The r_ fields hold the triple that indices(len) must return, and items is the printed list that
// the same slice must select.
struct slice_case_t {
    int len;
    long long start, stop, step;
    int r_start, r_stop, r_step;
    const char* items;
};
// The n_new assigned items count up from 100, so they stand out from the old ones. Assigning one
// item to [1:3] of a five-item list gives [0, 100, 3, 4].
struct assign_case_t {
    int len;
    long long start, stop;
    int n_new;
    const char* result;
};
// first, mid and last are read only when len is above zero, and mid is the item at index len / 2,
// which is index 2 for a length of 5.
struct range_case_t {
    long long start, stop, step, len, first, mid, last;
    const char* items;
};
// When fits is false the slice must raise an overflow, and the r_ fields are not read.
struct range_slice_case_t {
    long long start, stop, step, s_start, s_stop, s_step;
    bool fits;
    long long r_start, r_stop, r_step;
};

#include "slice_cases.h"

qx_obj_t bound(long long v) {
    return v == NONE_BOUND ? qx_const_none : I(v);
}

// Item i has the value i, so a printed slice shows directly which indices were picked.
qx_obj_t list_of_range(int n) {
    qx_obj_t l = L({});
    for (int i = 0; i < n; i++) {
        qx_obj_list_append(l, I(i));
    }
    return l;
}

qx_obj_t range_of(long long start, long long stop, long long step) {
    return call_type(&qx_type_range, {I(start), I(stop), I(step)});
}

class SliceTest : public TypesTest {};
class RangeTest : public TypesTest {};

TEST_F(SliceTest, IndicesAndListSlicesMatchCPython) {
    for (const slice_case_t& c : slice_cases) {
        qx_obj_t s = qx_obj_new_slice(bound(c.start), bound(c.stop), bound(c.step));
        std::string where = repr(s) + " over " + std::to_string(c.len);
        EXPECT_EQ(repr(call_method(s, QX_QSTR_indices, {I(c.len)})),
                  "(" + std::to_string(c.r_start) + ", " + std::to_string(c.r_stop) + ", " +
                      std::to_string(c.r_step) + ")")
            << where;
        // QX_OBJ_SENTINEL in the value position asks for a read; an object there, as in the
        // assignment test, is stored instead.
        EXPECT_EQ(repr(qx_obj_subscr(list_of_range(c.len), s, QX_OBJ_SENTINEL)), c.items) << where;
    }
}

TEST_F(SliceTest, StepOneAssignmentMatchesCPython) {
    for (const assign_case_t& c : assign_cases) {
        qx_obj_t l = list_of_range(c.len);
        qx_obj_t value = L({});
        for (int i = 0; i < c.n_new; i++) {
            qx_obj_list_append(value, I(100 + i));
        }
        qx_obj_subscr(l, qx_obj_new_slice(bound(c.start), bound(c.stop), qx_const_none), value);
        EXPECT_EQ(repr(l), c.result) << c.len << " [" << c.start << ":" << c.stop << "] = " << c.n_new;
    }
}

TEST_F(SliceTest, ObjectFormsAndFailures) {
    // A lone argument is the stop, not the start.
    EXPECT_EQ(repr(call_type(&qx_type_slice, {I(1)})), "slice(None, 1, None)");
    EXPECT_EQ(repr(call_type(&qx_type_slice, {I(1), I(10), I(2)})), "slice(1, 10, 2)");
    qx_obj_t s = call_type(&qx_type_slice, {I(1), I(10), I(2)});
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_load_method_maybe(s, QX_QSTR_step, dest);
    EXPECT_EQ(dest[0], I(2));
    EXPECT_RAISES(call_method(qx_obj_new_slice(I(0), I(1), I(0)), QX_QSTR_indices, {I(5)}), qx_type_ValueError,
                  "slice step cannot be zero");
    EXPECT_RAISES(qx_unary_op(QX_UNARY_OP_HASH, s), qx_type_TypeError, "unsupported type for __hash__: 'slice'");
    EXPECT_RAISES(call_type(&qx_type_slice, {}), qx_type_TypeError,
                  "function missing 1 required positional arguments");
}

TEST_F(RangeTest, LengthIndexingAndIterationMatchCPython) {
    for (const range_case_t& c : range_cases) {
        qx_obj_t r = range_of(c.start, c.stop, c.step);
        std::string where = repr(r);
        EXPECT_EQ(qx_obj_is_true(r), c.len > 0) << where;
        // The length comes back as a small int, so a range with more items than that can hold must
        // raise instead of returning a wrong count.
        if (c.len <= QX_SMALL_INT_MAX) {
            EXPECT_EQ(qx_obj_len(r), I(c.len)) << where;
        } else {
            EXPECT_RAISES(qx_obj_len(r), qx_type_OverflowError, "small int overflow");
        }
        if (c.len > 0) {
            EXPECT_EQ(qx_obj_get_int(qx_obj_subscr(r, I(0), QX_OBJ_SENTINEL)), c.first) << where;
            EXPECT_EQ(qx_obj_get_int(qx_obj_subscr(r, I(c.len / 2), QX_OBJ_SENTINEL)), c.mid) << where;
            EXPECT_EQ(qx_obj_get_int(qx_obj_subscr(r, I(-1), QX_OBJ_SENTINEL)), c.last) << where;
        }
        // The guard keeps the index one past the end within an int, so the error under test is the
        // index check and not a failed conversion.
        if (c.len < INT_MAX) {
            EXPECT_RAISES(qx_obj_subscr(r, I(c.len), QX_OBJ_SENTINEL), qx_type_IndexError, "index out of range");
        }
        // A row with an empty items text leaves out the listing.
        if (c.items[0] != 0) {
            EXPECT_EQ(repr(call_type(&qx_type_list, {r})), c.items) << where;
        }
    }
}

TEST_F(RangeTest, IterationStopsAtTheEndOfTheMachineWord) {
    // The last step of each would wrap cur + step: the loop must still end after the right count.
    struct {
        // For 0, INT_MAX, 1 << 30 the values are 0 and 1073741824; one more step would give
        // 2147483648, one above INT_MAX.
        long long start, stop, step, count;
    } cases[] = {{INT_MAX - 2, INT_MAX, 1, 2},      {-INT_MAX + 2, -INT_MAX, -1, 2},
                 {0, INT_MAX, 1 << 30, 2},          {-INT_MAX, INT_MAX, INT_MAX, 2},
                 {-INT_MAX, INT_MAX, 1 << 30, 4},   {-2, -INT_MAX, -(1 << 30), 2},
                 {INT_MAX, -INT_MAX, -INT_MAX, 2}};
    for (auto& c : cases) {
        qx_obj_iter_buf_t buf;
        qx_obj_t it = qx_getiter(range_of(c.start, c.stop, c.step), &buf);
        long long n = 0;
        // The bound on n ends the loop even if the iterator never does: with a count of 2, n stops
        // at 3 and the comparison fails.
        while (qx_iternext(it) != QX_OBJ_NULL && n <= c.count) {
            n++;
        }
        EXPECT_EQ(n, c.count) << c.start << " " << c.stop << " " << c.step;
    }
}

TEST_F(RangeTest, SlicesMatchCPython) {
    for (const range_slice_case_t& c : range_slice_cases) {
        qx_obj_t r = range_of(c.start, c.stop, c.step);
        qx_obj_t s = qx_obj_new_slice(bound(c.s_start), bound(c.s_stop), bound(c.s_step));
        std::string where = repr(r) + repr(s);
        if (!c.fits) {
            EXPECT_RAISES(qx_obj_subscr(r, s, QX_OBJ_SENTINEL), qx_type_OverflowError, "small int overflow");
            continue;
        }
        auto* got = static_cast<qx_obj_range_t*>(qx_obj_subscr(r, s, QX_OBJ_SENTINEL));
        // The fields are compared directly, so the stop must match exactly and not merely yield
        // the same items: range(0, 10, 2)[1:3] is start 2, stop 6, step 2.
        EXPECT_EQ(got->start, c.r_start) << where;
        EXPECT_EQ(got->stop, c.r_stop) << where;
        EXPECT_EQ(got->step, c.r_step) << where;
    }
}

TEST_F(RangeTest, FormsAndFailures) {
    struct {
        qx_obj_t r;
        const char* text;
    } forms[] = {{call_type(&qx_type_range, {I(3)}), "range(0, 3)"},
                 {range_of(0, 6, 2), "range(0, 6, 2)"},
                 {range_of(-INT_MAX, INT_MAX, 1), "range(-2147483647, 2147483647)"}};
    for (auto& f : forms) {
        EXPECT_EQ(repr(f.r), f.text);
    }
    EXPECT_RAISES(range_of(0, 10, 0), qx_type_ValueError, "range step cannot be zero");
    // INT_MIN is refused although -INT_MAX is accepted in the forms above, so the usable bounds
    // are symmetric around zero.
    EXPECT_RAISES(range_of(INT_MIN, 0, 1), qx_type_OverflowError, "overflow converting long int to machine word");
    EXPECT_RAISES(qx_unary_op(QX_UNARY_OP_HASH, range_of(0, 1, 1)), qx_type_TypeError,
                  "unsupported type for __hash__: 'range'");
    EXPECT_RAISES(qx_obj_subscr(range_of(0, 1, 1), S("a"), QX_OBJ_SENTINEL), qx_type_TypeError,
                  "range indices must be integers, not str");
    qx_obj_t r = range_of(0, 1, 1);
    // Calling the type's slot directly shows its own answer to a store, which is null.
    EXPECT_EQ(QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(r), subscr)(r, I(0), I(5)), QX_OBJ_NULL) << "ranges are read-only";
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_load_method_maybe(range_of(-INT_MAX, 0, 7), QX_QSTR_start, dest);
    EXPECT_EQ(qx_obj_get_int(dest[0]), -INT_MAX);
}

}  // namespace

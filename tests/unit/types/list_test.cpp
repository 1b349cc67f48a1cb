// list: methods, operators and printing, with CPython's results as the
// expectations, and the cases where user code changes the list while an
// operation holds its items.
#include <algorithm>
#include <random>
#include <vector>

#include "py/objlist.h"
#include "py/objslice.h"
#include "types_fixture.h"

namespace {

class ListTest : public TypesTest {};

// Serves as a sort key that turns ascending order into descending; it expects a small integer.
qx_obj_t negate(qx_obj_t x) {
    return I(-QX_OBJ_SMALL_INT_VALUE(x));
}
QX_DEFINE_CONST_FUN_OBJ_1(negate_obj, negate);

qx_obj_t list_of(const std::vector<int>& v) {
    qx_obj_t l = L({});
    for (int x : v) {
        qx_obj_list_append(l, I(x));
    }
    return l;
}

qx_obj_t slice(qx_obj_t start, qx_obj_t stop, qx_obj_t step = qx_const_none) {
    return qx_obj_new_slice(start, stop, step);
}

// An unchecked cast that opens up alloc, len and items, so the caller must pass a list.
qx_obj_list_t* as_list(qx_obj_t o) {
    return static_cast<qx_obj_list_t*>(o);
}

TEST_F(ListTest, MethodsGiveCPythonResults) {
    qx_obj_t x = L({});
    // Positions outside the list are clamped: -10 inserts at the front and 10 at the end.
    // Inserting 3 at 1 then gives 1, 3, 2.
    call_method(x, QX_QSTR_insert, {I(-10), I(1)});
    call_method(x, QX_QSTR_insert, {I(10), I(2)});
    call_method(x, QX_QSTR_insert, {I(1), I(3)});
    EXPECT_EQ(repr(x), "[1, 3, 2]");
    call_method(x, QX_QSTR_extend, {T({I(4), I(3)})});
    // The list is its own source here, so its length has to be settled before anything is
    // appended; otherwise the loop would chase its own end. Five items become ten.
    call_method(x, QX_QSTR_extend, {x});
    EXPECT_EQ(repr(x), "[1, 3, 2, 4, 3, 1, 3, 2, 4, 3]");
    EXPECT_EQ(call_method(x, QX_QSTR_count, {I(3)}), I(4));
    EXPECT_EQ(call_method(x, QX_QSTR_index, {I(3), I(2)}), I(4));
    // A negative start counts from the end: -8 in ten items is position 2, where the value 2
    // already stands.
    EXPECT_EQ(call_method(x, QX_QSTR_index, {I(2), I(-8)}), I(2));
    EXPECT_EQ(call_method(x, QX_QSTR_pop, {I(0)}), I(1));
    EXPECT_EQ(call_method(x, QX_QSTR_pop, {}), I(3));
    // Just the first 3 goes. After the two pops the list is 3, 2, 4, 3, 1, 3, 2, 4, and removing
    // and reversing leads to the order expected below.
    call_method(x, QX_QSTR_remove, {I(3)});
    call_method(x, QX_QSTR_reverse, {});
    EXPECT_EQ(repr(x), "[4, 2, 3, 1, 3, 4, 2]");
    qx_obj_t y = call_method(x, QX_QSTR_copy, {});
    call_method(x, QX_QSTR_clear, {});
    EXPECT_EQ(repr(x), "[]");
    EXPECT_EQ(repr(y), "[4, 2, 3, 1, 3, 4, 2]");
    EXPECT_EQ(repr(call_type(&qx_type_list, {T({I(1), S("a")})})), "[1, 'a']");
}

TEST_F(ListTest, FailuresNameWhatWentWrong) {
    qx_obj_t l = list_of({1, 2, 3});
    // The pop method without an index and qx_obj_list_pop with -1 both fail on an empty list, but
    // with different messages.
    EXPECT_RAISES(call_method(L({}), QX_QSTR_pop, {}), qx_type_IndexError, "index out of range");
    EXPECT_RAISES(qx_obj_list_pop(L({}), I(-1)), qx_type_IndexError, "pop from empty list");
    // The stop position is exclusive: the value 3 sits at index 2, just outside the range from 0
    // to 2.
    EXPECT_RAISES(call_method(l, QX_QSTR_index, {I(3), I(0), I(2)}), qx_type_ValueError, "object not in sequence");
    EXPECT_RAISES(call_method(l, QX_QSTR_remove, {I(9)}), qx_type_ValueError, "object not in sequence");
    EXPECT_RAISES(qx_obj_subscr(l, I(3), QX_OBJ_SENTINEL), qx_type_IndexError, "index out of range");
    EXPECT_RAISES(qx_obj_subscr(l, S("a"), QX_OBJ_SENTINEL), qx_type_TypeError,
                  "list indices must be integers, not str");
    // A slice with a step can be read, as the next test does, but not deleted.
    EXPECT_RAISES(qx_obj_subscr(l, slice(qx_const_none, qx_const_none, I(2)), QX_OBJ_NULL),
                  qx_type_NotImplementedError, "");
    EXPECT_RAISES(qx_obj_subscr(l, slice(I(0), I(1)), I(5)), qx_type_TypeError, "object 'int' isn't a tuple or list");
    EXPECT_RAISES(call_type(&qx_type_list, {I(1), I(2)}), qx_type_TypeError,
                  "function expected at most 1 arguments, got 2");
    // The same list went through the failures above, so this shows that none of them left it
    // partly changed.
    EXPECT_EQ(repr(l), "[1, 2, 3]");
}

TEST_F(ListTest, SubscriptionMatchesCPython) {
    qx_obj_t l = list_of({0, 1, 2, 3});
    // The replacement may differ in length from the slice: two items give way to one here, and one
    // gives way to two in the next assignment.
    qx_obj_subscr(l, slice(I(1), I(3)), L({I(9)}));
    EXPECT_EQ(repr(l), "[0, 9, 3]");
    qx_obj_subscr(l, slice(I(1), I(2)), T({I(7), I(8)}));
    EXPECT_EQ(repr(l), "[0, 7, 8, 3]");
    EXPECT_EQ(repr(qx_obj_subscr(l, slice(qx_const_none, qx_const_none, I(2)), QX_OBJ_SENTINEL)), "[0, 8]");
    // Setting the last item gives 0, 7, 8, 5; deleting the first leaves 7, 8, 5; and deleting the
    // slice of one leaves 8, 5.
    qx_obj_subscr(l, I(-1), I(5));
    qx_obj_subscr(l, I(0), QX_OBJ_NULL);
    qx_obj_subscr(l, slice(I(0), I(1)), QX_OBJ_NULL);
    EXPECT_EQ(repr(l), "[8, 5]");
}

TEST_F(ListTest, AssigningAListToItsOwnSlice) {
    // CPython 3.11: l = [0, 1, 2]; l[a:b] = l
    struct {
        qx_obj_t start, stop;
        const char* result;
    } cases[] = {{I(1), I(2), "[0, 0, 1, 2, 2]"},
                 {I(0), I(0), "[0, 1, 2, 0, 1, 2]"},
                 {qx_const_none, qx_const_none, "[0, 1, 2]"},
                 {I(1), qx_const_none, "[0, 0, 1, 2]"},
                 {I(3), qx_const_none, "[0, 1, 2, 0, 1, 2]"}};
    for (auto& c : cases) {
        qx_obj_t l = list_of({0, 1, 2});
        // Source and target share one item array, so moving the tail to make room would overwrite
        // items still to be copied unless the source is kept apart. With the slice from 1 to 2,
        // the middle item is replaced by 0, 1, 2 and the old last item follows, giving 0, 0, 1, 2,
        // 2.
        qx_obj_subscr(l, slice(c.start, c.stop), l);
        EXPECT_EQ(repr(l), c.result);
    }
}

TEST_F(ListTest, OperatorsMatchCPython) {
    qx_obj_t a = list_of({1, 2});
    // A list and a tuple with the same items are unequal, whereas two lists are compared item by
    // item.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, a, T({I(1), I(2)})), qx_const_false);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, a, list_of({1, 2})), qx_const_true);
    // When one list is the beginning of the other, the shorter one is less.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_LESS, a, list_of({1, 2, 0})), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_LESS_EQUAL, a, list_of({1, 2})), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_MORE, list_of({1, 3}), list_of({1, 2, 9})), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_MORE_EQUAL, a, list_of({1, 3})), qx_const_false);
    EXPECT_EQ(repr(qx_binary_op(QX_BINARY_OP_ADD, a, list_of({3}))), "[1, 2, 3]");
    // Addition demands a list on the right, while the in-place form below takes the tuple, because
    // it extends a and returns that same object.
    EXPECT_EQ(catch_raise([&] { qx_binary_op(QX_BINARY_OP_ADD, a, T({I(3)})); }).type, &qx_type_TypeError);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_INPLACE_ADD, a, T({I(3)})), a);
    EXPECT_EQ(repr(a), "[1, 2, 3]");
    EXPECT_EQ(repr(qx_binary_op(QX_BINARY_OP_MULTIPLY, list_of({1, 2}), I(2))), "[1, 2, 1, 2]");
    EXPECT_EQ(repr(qx_binary_op(QX_BINARY_OP_MULTIPLY, list_of({0}), I(-1))), "[]");
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, I(3), a), qx_const_true);
    EXPECT_EQ(qx_obj_is_true(L({})), false);
    EXPECT_RAISES(qx_unary_op(QX_UNARY_OP_HASH, a), qx_type_TypeError, "unsupported type for __hash__: 'list'");
}

TEST_F(ListTest, RepetitionSizesNeverWrap) {
    EXPECT_RAISES(qx_binary_op(QX_BINARY_OP_MULTIPLY, L({I(1), I(2)}), I(0x7fffffff)), qx_type_OverflowError,
                  "small int overflow");
    EXPECT_RAISES(qx_binary_op(QX_BINARY_OP_MULTIPLY, L({I(1)}), I(1 << 30)), qx_type_OverflowError,
                  "small int overflow");
    // This count passes the overflow checks and fails later, when the memory is requested. The two
    // larger requests above are refused before that, so a wrapped size cannot lead to a block that
    // is too small.
    raised_t r = catch_raise([] { qx_binary_op(QX_BINARY_OP_MULTIPLY, L({I(1)}), I(1 << 27)); });
    EXPECT_EQ(r.type, &qx_type_MemoryError) << r.message;
}

TEST_F(ListTest, CapacityFollowsItsRules) {
    qx_obj_t l = L({});
    for (int i = 0; i < 4; i++) {
        qx_obj_list_append(l, I(i));
    }
    // Four appends fit a capacity of 4 and the fifth doubles it to 8. Popping four leaves one
    // item, and the capacity falls back to 4.
    EXPECT_EQ(as_list(l)->alloc, 4u);
    qx_obj_list_append(l, I(4));
    EXPECT_EQ(as_list(l)->alloc, 8u);
    for (int i = 0; i < 4; i++) {
        call_method(l, QX_QSTR_pop, {});
    }
    EXPECT_EQ(as_list(l)->alloc, 4u);
    // Slots beyond the length must be null, so that a popped item is not still referenced from the
    // array.
    for (size_t i = as_list(l)->len; i < as_list(l)->alloc; i++) {
        EXPECT_EQ(as_list(l)->items[i], QX_OBJ_NULL) << "slot " << i << " past the end";
    }
}

TEST_F(ListTest, PrintsInEveryKind) {
    qx_obj_t l = L({I(1), S("a"), qx_const_none});
    EXPECT_EQ(str_of(l, PRINT_STR), "[1, 'a', None]");
    qx_print_ext_t ext{};
    std::string out;
    ext.base = {&out, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    ext.item_separator = ",";
    ext.key_separator = ":";
    // JSON output takes its separators from ext and writes None as null and strings in double
    // quotes, unlike the form checked above.
    qx_obj_print_helper(&ext.base, l, PRINT_JSON);
    EXPECT_EQ(out, "[1,\"a\",null]");
}

TEST_F(ListTest, SortOrdersLikeCPython) {
    // The fixed seed gives the same lists on every run. Values range from -10 to 9, so the longer
    // lists are bound to contain duplicates.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 7, 16, 100, 257}) {
        std::vector<int> v(n);
        for (int& x : v) {
            x = static_cast<int>(rng() % 20) - 10;
        }
        std::vector<int> up = v;
        std::sort(up.begin(), up.end());
        std::vector<int> down(up.rbegin(), up.rend());
        qx_obj_t a = list_of(v);
        call_method(a, QX_QSTR_sort, {});
        EXPECT_EQ(repr(a), repr(list_of(up)));
        qx_obj_t b = list_of(v);
        call_method(b, QX_QSTR_sort, {}, {S("reverse"), qx_const_true});
        EXPECT_EQ(repr(b), repr(list_of(down)));
        qx_obj_t c = list_of(v);
        // Sorting by the negated value must agree with the reversed reference, since equal
        // integers cannot be told apart when printed.
        call_method(c, QX_QSTR_sort, {}, {S("key"), QX_OBJ_FROM_PTR(&negate_obj)});
        EXPECT_EQ(repr(c), repr(list_of(down)));
    }
    // The key function is accepted by name alone, so passing it by position is an error.
    EXPECT_RAISES(call_method(L({I(2), I(1)}), QX_QSTR_sort, {QX_OBJ_FROM_PTR(&negate_obj)}), qx_type_TypeError,
                  "extra positional arguments given");
    qx_obj_t mixed = L({I(1), S("a")});
    // An integer and a string have no order, so the first comparison raises in the middle of the
    // sort.
    EXPECT_EQ(catch_raise([&] { call_method(mixed, QX_QSTR_sort, {}); }).type, &qx_type_TypeError);
    EXPECT_EQ(repr(mixed), "[1, 'a']") << "a failed sort keeps every item";
}

// User code that changes the list while an operation holds its items.

qx_obj_t& victim = test_roots[0];

// The hook changes the list while the sort is comparing, first by appending and then by clearing.
// In both runs the sort reports the change, yet the list ends up with its own items in sorted
// order. The appended zeros are gone and the cleared items are back, so the sort has to work on
// items held apart from the list and put them back before raising.
TEST_F(ListTest, SortSeesNoChangesMadeMeanwhile) {
    victim = L({P(3), P(1), P(2), P(5), P(4)});
    probe_hook = [](qx_obj_t, qx_obj_t) {
        for (int i = 0; i < 20; i++) {
            qx_obj_list_append(victim, I(0));
        }
    };
    EXPECT_RAISES(call_method(victim, QX_QSTR_sort, {}), qx_type_ValueError, "list modified during sort");
    // The hook is removed before the next list is put in victim, so it cannot act on it early.
    probe_hook = nullptr;
    EXPECT_EQ(repr(victim), "[P1, P2, P3, P4, P5]");

    victim = L({P(3), P(1), P(2)});
    probe_hook = [](qx_obj_t, qx_obj_t) { qx_obj_list_clear(victim); };
    EXPECT_RAISES(call_method(victim, QX_QSTR_sort, {}), qx_type_ValueError, "list modified during sort");
    probe_hook = nullptr;
    EXPECT_EQ(repr(victim), "[P1, P2, P3]");
}

TEST_F(ListTest, SearchesAndComparisonsSurviveAShrinkingList) {
    // The first comparison empties victim, so each operation must look at the length again before
    // it takes the next item.
    probe_hook = [](qx_obj_t, qx_obj_t) { qx_obj_list_clear(victim); };
    victim = L({P(1), P(2), P(3), P(4)});
    EXPECT_RAISES(call_method(victim, QX_QSTR_index, {I(4)}), qx_type_ValueError, "object not in sequence");
    victim = L({P(1), P(1), P(1), P(1)});
    // The first item had matched before the list was emptied, so the count stays at 1 and does not
    // reach 4.
    EXPECT_EQ(call_method(victim, QX_QSTR_count, {I(1)}), I(1));
    victim = L({P(1), P(2)});
    EXPECT_RAISES(call_method(victim, QX_QSTR_remove, {I(2)}), qx_type_ValueError, "object not in sequence");
    victim = L({P(1), P(2), P(3)});
    qx_obj_t other = L({P(1), P(2), P(3)});
    // The first pair is equal, but victim then has no items left against three in other, so the
    // lists differ. In the last check the cleared list is the shorter one, so the left side is not
    // less.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, other, victim), qx_const_false);
    victim = L({P(1), P(2), P(3)});
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_LESS, L({P(1), P(2), P(3)}), victim), qx_const_false);
}

TEST_F(ListTest, GrowingDuringASearchMovesNoItemUnderIt) {
    // Each comparison appends enough to move the item array; the walk must follow it.
    probe_hook = [](qx_obj_t, qx_obj_t) {
        for (int i = 0; i < 16; i++) {
            qx_obj_list_append(victim, I(-1));
        }
    };
    victim = L({P(1), P(2), P(3)});
    // The additions go to the end, so the item sought keeps its index 2 although the array may
    // have moved.
    EXPECT_EQ(call_method(victim, QX_QSTR_index, {I(3)}), I(2));
    victim = L({P(5), P(6)});
    qx_obj_t other = L({P(5), P(7)});
    // The second pair decides, as 6 is less than 7; the length that victim has gained by then
    // plays no part.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_LESS, victim, other), qx_const_true);
}

}  // namespace

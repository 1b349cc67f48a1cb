// set and frozenset: the algebra, subset tests, hashing and printing, with
// CPython's results (compared as sets, since iteration order is the table's).
#include "py/objlist.h"
#include "py/objset.h"
#include "types_fixture.h"

namespace {

// Builds sets and frozensets from short item lists, applies operators and methods to them, and
// compares the results by equality, type, length or printed text. Equality ignores both the order
// of the items and the difference between set and frozenset, so tests that care about the type
// check it separately. The last test installs a comparison hook that empties a set while it is
// being examined, and so depends on the fixture for collector roots and for resetting the hook.
class SetTest : public TypesTest {};

// The items pass through a list into the type's own constructor, so duplicates collapse just as
// they would in a script.
qx_obj_t SET(std::initializer_list<qx_obj_t> items, const qx_obj_type_t* type = &qx_type_set) {
    return call_type(type, {L(items)});
}
qx_obj_t FS(std::initializer_list<qx_obj_t> items) {
    return SET(items, &qx_type_frozenset);
}

bool equal(qx_obj_t a, qx_obj_t b) {
    return qx_obj_equal(a, b);
}

qx_obj_t op(qx_binary_op_t o, qx_obj_t a, qx_obj_t b) {
    return qx_binary_op(o, a, b);
}

// The strict operators are false for equal sets, a set can equal a frozenset, and a set is not
// equal to a list with the same items.
TEST_F(SetTest, ComparisonsMatchCPython) {
    struct {
        qx_binary_op_t op;
        qx_obj_t a, b;
        bool result;
    } cases[] = {
        {QX_BINARY_OP_LESS, SET({I(1), I(2)}), SET({I(1), I(2)}), false},
        {QX_BINARY_OP_LESS, SET({I(1)}), SET({I(1), I(2)}), true},
        {QX_BINARY_OP_LESS_EQUAL, SET({I(1), I(2)}), SET({I(1), I(2)}), true},
        {QX_BINARY_OP_MORE, SET({I(1), I(2)}), FS({I(2)}), true},
        {QX_BINARY_OP_MORE_EQUAL, SET({I(1)}), SET({I(1), I(2)}), false},
        {QX_BINARY_OP_EQUAL, SET({I(1), I(2)}), FS({I(2), I(1)}), true},
        {QX_BINARY_OP_EQUAL, FS({I(1), I(2)}), SET({I(1), I(2)}), true},
        {QX_BINARY_OP_EQUAL, SET({I(1)}), L({I(1)}), false},
        {QX_BINARY_OP_EQUAL, SET({I(1)}), SET({I(2)}), false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(op(c.op, c.a, c.b), qx_obj_new_bool(c.result)) << repr(c.a) << " op " << c.op << " " << repr(c.b);
    }
    EXPECT_EQ(call_method(SET({I(1), I(2)}), QX_QSTR_issubset, {L({I(1), I(2), I(3)})}), qx_const_true);
    EXPECT_EQ(call_method(SET({I(1), I(2)}), QX_QSTR_issuperset, {L({I(1)})}), qx_const_true);
    // An iterator can be walked only once, so isdisjoint has to reach its answer in a single pass
    // over the argument.
    qx_obj_t it = qx_getiter(L({I(2), I(3)}), nullptr);
    EXPECT_EQ(call_method(SET({I(1)}), QX_QSTR_isdisjoint, {it}), qx_const_true);
    EXPECT_EQ(call_method(SET({I(1)}), QX_QSTR_isdisjoint, {L({I(3), I(1)})}), qx_const_false);
}

// The expected type depends on the operation: OR and SUBTRACT on a frozenset keep its type, while
// AND and intersection give a plain set even from a frozenset.
TEST_F(SetTest, AlgebraKeepsTheLeftOperandsType) {
    struct {
        qx_obj_t result;
        qx_obj_t expected;
        const qx_obj_type_t* type;
    } cases[] = {
        {op(QX_BINARY_OP_AND, FS({I(1)}), FS({I(1), I(2)})), SET({I(1)}), &qx_type_set},
        {op(QX_BINARY_OP_OR, FS({I(1)}), SET({I(2)})), SET({I(1), I(2)}), &qx_type_frozenset},
        {op(QX_BINARY_OP_XOR, SET({I(1), I(2)}), SET({I(2), I(3)})), SET({I(1), I(3)}), &qx_type_set},
        {op(QX_BINARY_OP_SUBTRACT, FS({I(1), I(2)}), SET({I(2)})), SET({I(1)}), &qx_type_frozenset},
        {call_method(SET({I(1)}), QX_QSTR_union, {L({I(2)})}), SET({I(1), I(2)}), &qx_type_set},
        {call_method(SET({I(1), I(2)}), QX_QSTR_difference, {SET({I(1)}), SET({I(2)})}), SET({}), &qx_type_set},
        {call_method(FS({I(1), I(2), I(3)}), QX_QSTR_intersection, {L({I(3), I(1), I(9)})}), SET({I(1), I(3)}),
         &qx_type_set},
        {call_method(SET({I(1), I(2)}), QX_QSTR_symmetric_difference, {L({I(2), I(5)})}), SET({I(1), I(5)}),
         &qx_type_set},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(equal(c.result, c.expected)) << repr(c.result);
        // The equality check above would accept a set in place of a frozenset, so the type needs
        // its own check.
        EXPECT_EQ(qx_obj_get_type(c.result), c.type) << repr(c.result);
    }
    // The operator refuses a list on its right, whereas the union method above accepts one.
    EXPECT_EQ(catch_raise([] { op(QX_BINARY_OP_OR, SET({I(1)}), L({I(2)})); }).type, &qx_type_TypeError);
    // The counts in the message include the set itself: it and one argument are allowed, and two
    // arguments make three.
    EXPECT_RAISES(call_method(SET({I(1), I(2)}), QX_QSTR_intersection, {SET({I(2)}), SET({I(3)})}),
                  qx_type_TypeError, "function takes 2 positional arguments but 3 were given");
}

// The set goes from {1, 2} to {1, 2, 3}, {1, 3}, {3, 4} and finally {3}. The operators must hand
// back the same object, because other references to the set have to see the change.
TEST_F(SetTest, InPlaceOperatorsChangeOnlyMutableSets) {
    qx_obj_t s = SET({I(1), I(2)});
    EXPECT_EQ(op(QX_BINARY_OP_INPLACE_OR, s, SET({I(3)})), s);
    EXPECT_EQ(op(QX_BINARY_OP_INPLACE_AND, s, SET({I(3), I(1)})), s);
    EXPECT_EQ(op(QX_BINARY_OP_INPLACE_XOR, s, SET({I(1), I(4)})), s);
    EXPECT_EQ(op(QX_BINARY_OP_INPLACE_SUBTRACT, s, SET({I(4)})), s);
    EXPECT_TRUE(equal(s, SET({I(3)})));
    qx_obj_t f = FS({I(1)});
    // A frozenset cannot change, so the in-place operator yields a new object and f keeps its
    // single item.
    qx_obj_t g = op(QX_BINARY_OP_INPLACE_OR, f, SET({I(2)}));
    EXPECT_NE(g, f);
    EXPECT_TRUE(equal(f, SET({I(1)})));
    EXPECT_TRUE(equal(g, SET({I(1), I(2)})));
}

TEST_F(SetTest, MutatingMethods) {
    qx_obj_t s = SET({I(1), I(2), I(3)});
    call_method(s, QX_QSTR_add, {I(4)});
    // Discarding a missing item does nothing, while remove raises a KeyError that names the item,
    // as checked further down.
    call_method(s, QX_QSTR_discard, {I(9)});
    call_method(s, QX_QSTR_remove, {I(1)});
    // Several arguments are taken in one call: {2, 3, 4} gains 5 and 6 here, then loses 2 and 6 on
    // the next line.
    call_method(s, QX_QSTR_update, {L({I(5)}), T({I(6)})});
    call_method(s, QX_QSTR_difference_update, {L({I(2)}), L({I(6)})});
    EXPECT_TRUE(equal(s, SET({I(3), I(4), I(5)})));
    call_method(s, QX_QSTR_intersection_update, {L({I(4), I(5), I(7)})});
    call_method(s, QX_QSTR_symmetric_difference_update, {L({I(5), I(8)})});
    EXPECT_TRUE(equal(s, SET({I(4), I(8)})));
    // The set is its own argument, so the items being walked are the ones being removed; it must
    // still end up empty.
    call_method(s, QX_QSTR_difference_update, {s});
    EXPECT_EQ(qx_obj_len(s), I(0));
    EXPECT_RAISES(call_method(s, QX_QSTR_pop, {}), qx_type_KeyError, "pop from empty set");
    EXPECT_RAISES(call_method(SET({I(1)}), QX_QSTR_remove, {I(2)}), qx_type_KeyError, "2");
    EXPECT_EQ(call_method(SET({I(7)}), QX_QSTR_pop, {}), I(7));
    // dest is not initialised, so the null check below relies on the look-up writing a null when
    // the method is missing.
    qx_obj_t dest[2];
    qx_load_method_maybe(FS({I(1)}), QX_QSTR_add, dest);
    EXPECT_EQ(dest[0], QX_OBJ_NULL) << "frozenset has no add";
    EXPECT_EQ(call_method(FS({I(1)}), QX_QSTR___contains__, {I(1)}), qx_const_true);
}

TEST_F(SetTest, HashingAndPrinting) {
    // Equal frozensets must hash alike whatever order their items were given in, or look-ups that
    // use them as keys would miss.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, FS({I(1), I(2)})), qx_unary_op(QX_UNARY_OP_HASH, FS({I(2), I(1)})));
    EXPECT_RAISES(qx_unary_op(QX_UNARY_OP_HASH, SET({I(1)})), qx_type_TypeError,
                  "unsupported type for __hash__: 'set'");
    // A frozenset can key a set.
    qx_obj_t s = SET({FS({I(1)}), FS({I(1)})});
    EXPECT_EQ(qx_obj_len(s), I(1));
    // No form has more than one item, so the expected text does not depend on the table's order.
    struct {
        qx_obj_t o;
        const char* text;
    } forms[] = {{SET({}), "set()"}, {FS({}), "frozenset()"}, {SET({I(1)}), "{1}"},
                 {FS({I(1)}), "frozenset({1})"}};
    for (auto& f : forms) {
        EXPECT_EQ(repr(f.o), f.text);
    }
    EXPECT_EQ(qx_obj_is_true(SET({})), false);
}

TEST_F(SetTest, ManyItemsSurviveGrowthAndRemoval) {
    qx_obj_t s = SET({});
    for (int i = 0; i < 500; i++) {
        qx_obj_set_store(s, I(i * 13));
    }
    // Removes i = 0, 3, ... 498, which is 167 items, so 333 of the 500 remain.
    for (int i = 0; i < 500; i += 3) {
        call_method(s, QX_QSTR_remove, {I(i * 13)});
    }
    qx_obj_t c = call_method(s, QX_QSTR_copy, {});
    EXPECT_EQ(qx_obj_len(c), I(333));
    for (int i = 0; i < 500; i++) {
        // Looking up the removed values as well as the kept ones shows that removal neither hid a
        // remaining item nor left a removed one findable.
        EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, I(i * 13), c), qx_obj_new_bool(i % 3 != 0)) << i;
    }
}

}  // namespace

namespace {

// The hook is a plain function pointer and cannot capture a local, so the set lives in a static
// root, which the collector also scans.
qx_obj_t& victim = test_roots[0];

TEST_F(SetTest, SubsetTestSurvivesASetClearedByEquality) {
    // Looking victim's probes up in other compares them with other's equal probes.
    probe_hook = [](qx_obj_t, qx_obj_t) { call_method(victim, QX_QSTR_clear, {}); };
    victim = SET({I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8)});
    qx_obj_t other = SET({I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8)});
    // The two sets get separate probe objects of equal value, so a match cannot be settled by
    // identity and must call the probes' equality, which runs the hook.
    for (int i = 9; i < 13; i++) {
        qx_obj_set_store(other, P(i));
        qx_obj_set_store(victim, P(i));
    }
    raised_t r = catch_raise([&] { qx_binary_op(QX_BINARY_OP_LESS_EQUAL, victim, other); });
    EXPECT_EQ(r.type, nullptr) << r.message;
    // Without the hook victim would still hold 12 items, so a length of zero proves that the
    // comparison really was interrupted.
    EXPECT_EQ(qx_obj_len(victim), I(0)) << "the hook ran";
}

}  // namespace

// dict and OrderedDict: construction, methods, operators, views and
// printing, with CPython's results where the two agree (dict order is the
// table's here, so order-dependent results use OrderedDict or one key).
#include "py/objdict.h"
#include "py/objlist.h"
#include "types_fixture.h"

namespace {

class DictTest : public TypesTest {};

// Takes keys and values alternately in one flat list. The count must be even, because the loop
// steps by two and stops only on meeting end exactly. The dict is made by calling the type empty
// and then storing, so a repeated key keeps its last value.
qx_obj_t D(std::initializer_list<qx_obj_t> pairs, const qx_obj_type_t* type = &qx_type_dict) {
    qx_obj_t d = call_type(type, {});
    for (auto p = pairs.begin(); p != pairs.end(); p += 2) {
        qx_obj_dict_store(d, p[0], p[1]);
    }
    return d;
}

qx_obj_t OD(std::initializer_list<qx_obj_t> pairs) {
    return D(pairs, &qx_type_ordereddict);
}

// Compares the result with the true object itself, so an answer that is merely truthy would not
// pass.
bool equal(qx_obj_t a, qx_obj_t b) {
    return qx_binary_op(QX_BINARY_OP_EQUAL, a, b) == qx_const_true;
}

TEST_F(DictTest, ConstructionMatchesCPython) {
    EXPECT_TRUE(equal(call_type(&qx_type_dict, {}, {S("a"), I(1)}), D({S("a"), I(1)})));
    qx_obj_t d = call_type(&qx_type_dict, {L({T({I(1), I(2)})})}, {S("x"), I(3)});
    EXPECT_TRUE(equal(d, D({I(1), I(2), S("x"), I(3)})));
    // An item of the sequence must have exactly two elements; three here and one below are refused
    // with the same message.
    EXPECT_RAISES(call_type(&qx_type_dict, {L({T({I(1), I(2), I(3)})})}), qx_type_ValueError,
                  "dict update sequence has wrong length");
    EXPECT_RAISES(call_type(&qx_type_dict, {L({T({I(1)})})}), qx_type_ValueError,
                  "dict update sequence has wrong length");
    EXPECT_RAISES(call_type(&qx_type_dict, {D({I(1), I(2)}), D({I(3), I(4)})}), qx_type_TypeError,
                  "function expected at most 1 arguments, got 2");
    // fromkeys is called on the type object, and the result is an OrderedDict because that type is
    // the receiver.
    qx_obj_t fk = call_method(QX_OBJ_FROM_PTR(&qx_type_ordereddict), QX_QSTR_fromkeys, {L({I(1), I(2)}), I(0)});
    EXPECT_EQ(repr(fk), "OrderedDict({1: 0, 2: 0})");
}

TEST_F(DictTest, LookupMethodsMatchCPython) {
    qx_obj_t d = D({});
    EXPECT_RAISES(call_method(d, QX_QSTR_popitem, {}), qx_type_KeyError, "pop from empty dict");
    EXPECT_RAISES(call_method(d, QX_QSTR_pop, {I(1)}), qx_type_KeyError, "1");
    // The third argument selects the operation: QX_OBJ_SENTINEL reads, QX_OBJ_NULL deletes, and
    // another value is stored. Reading and deleting report a missing key alike.
    EXPECT_RAISES(qx_obj_subscr(d, S("k"), QX_OBJ_SENTINEL), qx_type_KeyError, "k");
    EXPECT_RAISES(qx_obj_subscr(d, S("k"), QX_OBJ_NULL), qx_type_KeyError, "k");
    // The steps from here build on one another. pop with a default returns 5 and stores nothing,
    // setdefault then adds 1 with None and 2 with 7, and the later default of 8 is ignored because
    // key 2 exists. The comparison after the two get calls shows that a failed get adds no key.
    EXPECT_EQ(call_method(d, QX_QSTR_pop, {I(1), I(5)}), I(5));
    EXPECT_EQ(call_method(d, QX_QSTR_setdefault, {I(1)}), qx_const_none);
    EXPECT_EQ(call_method(d, QX_QSTR_setdefault, {I(2), I(7)}), I(7));
    EXPECT_EQ(call_method(d, QX_QSTR_setdefault, {I(2), I(8)}), I(7));
    EXPECT_EQ(call_method(d, QX_QSTR_get, {I(3)}), qx_const_none);
    EXPECT_EQ(call_method(d, QX_QSTR_get, {I(2), I(0)}), I(7));
    EXPECT_TRUE(equal(d, D({I(1), qx_const_none, I(2), I(7)})));
    // A single entry makes the result certain, as a plain dict gives no promise about which pair
    // popitem takes.
    EXPECT_EQ(repr(call_method(D({I(9), I(8)}), QX_QSTR_popitem, {})), "(9, 8)");
    call_method(d, QX_QSTR_clear, {});
    EXPECT_EQ(qx_obj_len(d), I(0));
}

// The order goes from a, b, c to b, c, a, then back to a, b, c, then to b, a, c, with last given
// once by position and once by name. Storing to the existing key a changes its value but not its
// place, so popitem still takes c from the end.
TEST_F(DictTest, OrderedDictKeepsAndMovesOrder) {
    qx_obj_t o = OD({S("a"), I(1), S("b"), I(2), S("c"), I(3)});
    call_method(o, QX_QSTR_move_to_end, {S("a")});
    EXPECT_EQ(repr(o), "OrderedDict({'b': 2, 'c': 3, 'a': 1})");
    call_method(o, QX_QSTR_move_to_end, {S("a"), qx_const_false});
    EXPECT_EQ(repr(o), "OrderedDict({'a': 1, 'b': 2, 'c': 3})");
    call_method(o, QX_QSTR_move_to_end, {S("b")}, {S("last"), qx_const_false});
    EXPECT_EQ(repr(o), "OrderedDict({'b': 2, 'a': 1, 'c': 3})");
    qx_obj_dict_store(o, S("a"), I(9));
    EXPECT_EQ(repr(call_method(o, QX_QSTR_popitem, {})), "('c', 3)");
    EXPECT_EQ(repr(o), "OrderedDict({'b': 2, 'a': 9})");
    EXPECT_RAISES(call_method(o, QX_QSTR_move_to_end, {S("z")}), qx_type_KeyError, "z");
    // A plain dict finds the method too, so it is the check on the type of self that refuses the
    // call.
    EXPECT_RAISES(call_method(D({}), QX_QSTR_move_to_end, {I(1)}), qx_type_TypeError,
                  "self must be of type OrderedDict, not dict");
}

TEST_F(DictTest, EqualityFollowsOrderOnlyForOrderedDicts) {
    EXPECT_FALSE(equal(OD({S("a"), I(1), S("b"), I(2)}), OD({S("b"), I(2), S("a"), I(1)})));
    EXPECT_TRUE(equal(OD({S("a"), I(1), S("b"), I(2)}), OD({S("a"), I(1), S("b"), I(2)})));
    EXPECT_TRUE(equal(D({S("a"), I(1), S("b"), I(2)}), D({S("b"), I(2), S("a"), I(1)})));
    EXPECT_FALSE(equal(D({S("a"), I(1)}), D({S("a"), I(2)})));
    // Equal contents are not enough when one side is a dict and the other an OrderedDict. CPython
    // calls such a pair equal.
    EXPECT_FALSE(equal(D({I(1), I(2)}), OD({I(1), I(2)})));
    EXPECT_FALSE(equal(D({I(1), I(2)}), L({I(1)})));
}

TEST_F(DictTest, MergeOperators) {
    qx_obj_t a = D({I(1), I(2)});
    // The plain operator builds a new dict, and the check on a afterwards shows that the left
    // operand was not touched. The in-place form further down returns a itself and also accepts a
    // sequence of pairs.
    qx_obj_t m = qx_binary_op(QX_BINARY_OP_OR, a, D({I(3), I(4)}));
    EXPECT_TRUE(equal(m, D({I(1), I(2), I(3), I(4)})));
    EXPECT_TRUE(equal(a, D({I(1), I(2)})));
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_INPLACE_OR, a, L({T({I(5), I(6)})})), a);
    EXPECT_TRUE(equal(a, D({I(1), I(2), I(5), I(6)})));
    // Source and destination are the same table here, so the update must cope with storing into
    // what it is reading.
    call_method(a, QX_QSTR_update, {a});
    EXPECT_TRUE(equal(a, D({I(1), I(2), I(5), I(6)}))) << "updating a dict from itself changes nothing";
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, I(5), a), qx_const_true);
    // Membership looks at keys: 6 is present just as the value of 5.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, I(6), a), qx_const_false);
}

TEST_F(DictTest, ViewsAndPrinting) {
    qx_obj_t o = OD({S("a"), I(1), I(2), L({})});
    EXPECT_EQ(repr(call_method(o, QX_QSTR_keys, {})), "dict_keys(['a', 2])");
    EXPECT_EQ(repr(call_method(o, QX_QSTR_values, {})), "dict_values([1, []])");
    EXPECT_EQ(repr(call_method(o, QX_QSTR_items, {})), "dict_items([('a', 1), (2, [])])");
    EXPECT_EQ(repr(call_method(D({}), QX_QSTR_keys, {})), "dict_keys([])");
    EXPECT_EQ(repr(D({S("a"), I(1)})), "{'a': 1}");
    EXPECT_EQ(repr(call_type(&qx_type_list, {o})), "['a', 2]");
    qx_obj_t values = call_method(o, QX_QSTR_values, {});
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, I(1), values), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, S("a"), call_method(o, QX_QSTR_keys, {})), qx_const_true);
    EXPECT_EQ(qx_obj_len(values), I(2));
    // Hashing a view must not end in a TypeError, while hashing the dict it came from must.
    EXPECT_NE(catch_raise([&] { qx_unary_op(QX_UNARY_OP_HASH, values); }).type, &qx_type_TypeError);
    EXPECT_RAISES(qx_unary_op(QX_UNARY_OP_HASH, o), qx_type_TypeError, "unsupported type for __hash__: 'OrderedDict'");

    qx_print_ext_t ext{};
    std::string out;
    ext.base = {&out, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    ext.item_separator = ",";
    ext.key_separator = ":";
    // The helper receives the base printer alone, yet the output uses the separators stored in
    // ext, so the base has to be the one inside a full qx_print_ext_t. The integer key 2 is quoted
    // because JSON allows only strings as names.
    qx_obj_print_helper(&ext.base, OD({S("a"), I(1), I(2), qx_const_true}), PRINT_JSON);
    EXPECT_EQ(out, "{\"a\":1,\"2\":true}");
}

constexpr qx_rom_map_elem_t fixed_table[] = {{QX_ROM_QSTR(QX_QSTR_key), QX_ROM_INT(1)}};
QX_DEFINE_CONST_DICT(fixed_dict, fixed_table);

TEST_F(DictTest, ConstantDictsRefuseChangesButCopyWritable) {
    qx_obj_t d = QX_OBJ_FROM_PTR(&fixed_dict);
    EXPECT_EQ(qx_obj_subscr(d, S("key"), QX_OBJ_SENTINEL), I(1));
    EXPECT_RAISES(qx_obj_subscr(d, S("x"), I(2)), qx_type_TypeError, "");
    EXPECT_RAISES(call_method(d, QX_QSTR_pop, {S("key")}), qx_type_TypeError, "");
    EXPECT_RAISES(call_method(d, QX_QSTR_clear, {}), qx_type_TypeError, "");
    // The copy gets a table of its own that can be written, so the store on the next line succeeds
    // where the same store on d was refused.
    qx_obj_t c = call_method(d, QX_QSTR_copy, {});
    qx_obj_subscr(c, S("x"), I(2));
    EXPECT_TRUE(equal(c, D({S("key"), I(1), S("x"), I(2)})));
    EXPECT_EQ(qx_obj_len(QX_OBJ_FROM_PTR(&qx_const_empty_dict_obj)), I(0));
}

// Stores 300 multiples of 7, then deletes those with an even i, leaving 150. The copy is made
// after the deletions, so the lookups with odd i also check that no survivor was lost while
// copying a table that had entries removed.
TEST_F(DictTest, ManyKeysSurviveGrowthAndDeletion) {
    qx_obj_t d = D({});
    for (int i = 0; i < 300; i++) {
        qx_obj_subscr(d, I(i * 7), I(i));
    }
    for (int i = 0; i < 300; i += 2) {
        qx_obj_subscr(d, I(i * 7), QX_OBJ_NULL);
    }
    EXPECT_EQ(qx_obj_len(d), I(150));
    qx_obj_t c = qx_obj_dict_copy(d);
    for (int i = 1; i < 300; i += 2) {
        EXPECT_EQ(qx_obj_subscr(c, I(i * 7), QX_OBJ_SENTINEL), I(i));
    }
    EXPECT_TRUE(equal(c, d));
}

}  // namespace

namespace {

// The lambdas below capture nothing, so they reach the two dicts through these shared slots.
qx_obj_t* const victims = test_roots;

TEST_F(DictTest, ComparisonsSurviveDictsClearedByEquality) {
    // Empties both tables while the comparison is still walking them, so the comparison must not
    // rely on entries it located before the hook ran.
    probe_hook = [](qx_obj_t, qx_obj_t) {
        qx_obj_dict_t* a = static_cast<qx_obj_dict_t*>(victims[0]);
        qx_obj_dict_t* b = static_cast<qx_obj_dict_t*>(victims[1]);
        qx_map_clear(&a->map);
        qx_map_clear(&b->map);
    };
    for (const qx_obj_type_t* type : {&qx_type_dict, &qx_type_ordereddict}) {
        victims[0] = D({I(1), P(1), I(2), P(2), I(3), P(3)}, type);
        victims[1] = D({I(1), P(1), I(2), P(2), I(3), P(3)}, type);
        raised_t r = catch_raise([] { qx_binary_op(QX_BINARY_OP_EQUAL, victims[0], victims[1]); });
        // The test accepts either answer from the comparison and asks just that nothing is raised.
        // The length of 0 afterwards proves that the hook did run.
        EXPECT_EQ(r.type, nullptr) << r.message;
        EXPECT_EQ(qx_obj_len(victims[0]), I(0));
    }
}

}  // namespace

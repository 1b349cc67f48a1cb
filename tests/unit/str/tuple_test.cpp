// tuple construction, subscription and methods, attribute tuples and named
// tuples: CPython's answers, and the firmware's messages for its refusals.
#include <string>

#include "py/objlist.h"
#include "py/objnamedtuple.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "str_fixture.h"

namespace {

class Tuples : public StrTest {};

qx_obj_t tuple_of(const args_t& items) { return qx_obj_new_tuple(items.size(), items.data()); }

// Passes positional arguments only; the name is an interned string, so the table below can use the
// built-in QX_QSTR constants directly.
qx_obj_t call(qx_obj_t self, qstr name, const args_t& args) {
    return call_method(self, name, args.size(), args.data());
}

// Goes straight to the type's subscript slot, so the object's type must have one. The sentinel in
// the value's place asks for a read; the item or slice comes back as the result.
qx_obj_t subscr(qx_obj_t t, qx_obj_t index) {
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(t), subscr)(t, index, QX_OBJ_SENTINEL);
}

TEST_F(Tuples, ConstructionKeepsTheEmptyAndExactTuples) {
    // These checks compare object handles, so they ask for the very same object and not just an
    // equal one: no argument and an empty list both lead to the shared empty tuple, and an exact
    // tuple comes back uncopied.
    EXPECT_EQ(call_type(&qx_type_tuple, 0, nullptr), qx_const_empty_tuple);
    qx_obj_t empty_list[] = {qx_obj_new_list(0, nullptr)};
    EXPECT_EQ(call_type(&qx_type_tuple, 1, empty_list), qx_const_empty_tuple);
    qx_obj_t t = tuple_of({I(1), I(2)});
    EXPECT_EQ(call_type(&qx_type_tuple, 1, &t), t);
    // More items than the first block holds: the collecting array grows.
    args_t many;
    for (int i = 0; i < 9; ++i) {
        many.push(I(i));
    }
    qx_obj_t list[] = {qx_obj_new_list(many.n, many.v)};
    EXPECT_EQ(repr(call_type(&qx_type_tuple, 1, list)), "(0, 1, 2, 3, 4, 5, 6, 7, 8)");
    // Text is split by character, not by byte: "hé" is three bytes in UTF-8 but yields two items.
    qx_obj_t text[] = {S("hé")};
    EXPECT_EQ(repr(call_type(&qx_type_tuple, 1, text)), "('h', 'é')");
    EXPECT_EQ(repr(tuple_of({I(1)})), "(1,)");
    EXPECT_EQ(repr(qx_const_empty_tuple), "()");
}

TEST_F(Tuples, SubscriptionAndMethodsMatchCPython) {
    // The repeated 2 makes the rows tell more: count gives 2, index finds the first at 1, and
    // index from 2 on finds the other at 3. Index 4 is one past the end. A step of 2 is refused
    // here, where CPython would give (1, 3).
    qx_obj_t t = tuple_of({I(1), I(2), I(3), I(2)});
    const struct {
        // A plain function pointer, so the row lambdas capture nothing and take the tuple as their
        // parameter. The expected text is the result's repr, or "!" and the exception's type name.
        std::string (*run)(qx_obj_t);
        const char* expect;
    } cases[] = {
        {[](qx_obj_t t) { return outcome([&] { return subscr(t, I(-1)); }); }, "2"},
        {[](qx_obj_t t) { return outcome([&] { return subscr(t, I(4)); }); }, "!IndexError"},
        {[](qx_obj_t t) { return outcome([&] { return subscr(t, qx_obj_new_slice(I(1), qx_const_none, qx_const_none)); }); },
         "(2, 3, 2)"},
        {[](qx_obj_t t) { return outcome([&] { return subscr(t, qx_obj_new_slice(I(3), I(1), qx_const_none)); }); }, "()"},
        {[](qx_obj_t t) { return outcome([&] { return subscr(t, qx_obj_new_slice(qx_const_none, qx_const_none, I(2))); }); },
         "!NotImplementedError"},
        {[](qx_obj_t t) { return outcome([&] { return call(t, QX_QSTR_count, {I(2)}); }); }, "2"},
        {[](qx_obj_t t) { return outcome([&] { return call(t, QX_QSTR_index, {I(2)}); }); }, "1"},
        {[](qx_obj_t t) { return outcome([&] { return call(t, QX_QSTR_index, {I(2), I(2)}); }); }, "3"},
        {[](qx_obj_t t) { return outcome([&] { return call(t, QX_QSTR_index, {I(9)}); }); },
         "!ValueError"},
        {[](qx_obj_t t) { return outcome([&] { return qx_binary_op(QX_BINARY_OP_ADD, t, tuple_of({I(5)})); }); },
         "(1, 2, 3, 2, 5)"},
        {[](qx_obj_t t) { return outcome([&] { return qx_binary_op(QX_BINARY_OP_ADD, t, qx_obj_new_list(0, nullptr)); }); },
         "!TypeError"},
        {[](qx_obj_t t) { return outcome([&] { return qx_binary_op(QX_BINARY_OP_MULTIPLY, t, I(0)); }); }, "()"},
        {[](qx_obj_t t) { return outcome([&] { return qx_binary_op(QX_BINARY_OP_LESS, t, tuple_of({I(1), I(3)})); }); },
         "True"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(t), c.expect);
    }
}

// A named-tuple class as collections.namedtuple('P', 'x y') makes it.
struct NamedTuples : StrTest {
    qx_obj_t point = QX_OBJ_NULL;
    void SetUp() override {
        // The base set-up goes first, since making the class interns strings and builds an object.
        // Each test gets a class of its own.
        StrTest::SetUp();
        point = new_namedtuple_type(S("P"), S("x y"));
    }
    // args holds the positional values, then n_kw name and value pairs of two words each. For {1,
    // "y", 2} with n_kw 1, 3 - 2 leaves one positional value. args must hold at least 2 * n_kw
    // words, or the subtraction goes below zero.
    qx_obj_t make(const args_t& args, size_t n_kw = 0) {
        return call_type(static_cast<const qx_obj_type_t*>(point), args.size() - 2 * n_kw, args.data(), n_kw);
    }
};

TEST_F(NamedTuples, BuildPrintAndReadFields) {
    qx_obj_t p = make({I(1), I(2)});
    EXPECT_EQ(repr(p), "P(x=1, y=2)");
    // A null first word asks the attribute slot for a read, and the value found replaces it.
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(p), attr)(p, qstr_from_str("y"), dest);
    EXPECT_EQ(dest[0], I(2));
    // Position fills x and the keyword fills y; the next check gives both by keyword in reverse
    // order and still prints them in field order.
    EXPECT_EQ(repr(subscr(make({I(1), S("y"), I(2)}, 1), I(1))), "2");
    EXPECT_EQ(repr(make({S("y"), I(2), S("x"), I(1)}, 2)), "P(x=1, y=2)");
    // Equality looks at the items alone, so a plain tuple with the same values matches.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, p, tuple_of({I(1), I(2)})), qx_const_true);
    // Field names may also come as a list of strings in place of one string split at spaces.
    qx_obj_t ab[] = {S("a"), S("b")};
    qx_obj_t fields_list = qx_obj_new_list(2, ab);
    qx_obj_t q = new_namedtuple_type(S("Q"), fields_list);
    qx_obj_t qa[] = {I(3), I(4)};
    EXPECT_EQ(repr(call_type(static_cast<const qx_obj_type_t*>(q), 2, qa)), "Q(a=3, b=4)");
    // No fields: an instance of its own type, not the shared empty tuple.
    qx_obj_t e = new_namedtuple_type(S("E"), S(""));
    EXPECT_EQ(repr(call_type(static_cast<const qx_obj_type_t*>(e), 0, nullptr)), "E()");
}

TEST_F(NamedTuples, RefusalsNameTheirCause) {
    // The true argument makes outcome add the message to the type name. Two fields need two
    // values, and one is given.
    EXPECT_EQ(outcome([&] { return make({I(1)}); }, true), "!TypeError: function takes 2 positional arguments but 1 were given");
    // The position has already filled x when the keyword names it again.
    EXPECT_EQ(outcome([&] { return make({I(1), S("x"), I(2)}, 1); }, true),
              "!TypeError: function got multiple values for argument 'x'");
    EXPECT_EQ(outcome([&] { return make({I(1), S("z"), I(2)}, 1); }, true),
              "!TypeError: unexpected keyword argument 'z'");
    qx_obj_t p = make({I(1), I(2)});
    EXPECT_EQ(outcome([&] {
                  // The sentinel in the first word turns the slot call into a store of the second
                  // word. The lambda returns None only because outcome wants a value to print.
                  qx_obj_t dest[2] = {QX_OBJ_SENTINEL, I(3)};
                  QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(p), attr)(p, qstr_from_str("x"), dest);
                  return qx_const_none;
              }, true),
              "!AttributeError: can't set attribute");
    EXPECT_EQ(outcome([] { return new_namedtuple_type(I(1), S("x")); }), "!TypeError");
}

// An attribute tuple as the firmware keeps its constant records.
// Its word after the items points at the field names.
struct attr_record_t {
    // The record is handed over as a tuple object, so base, length and items must stand in the
    // order the tuple code reads them.
    qx_obj_base_t base;
    size_t len;
    // Two items and the pointer to their names; len counts the items only, so the names sit at
    // items[len].
    qx_obj_t items[3];
};

TEST_F(Tuples, AttributeTuplesReadByNameAndPrintPairs) {
    // Names run parallel to the items: fields[0] names items[0]. Both arrays live on this test's
    // stack and must outlast every use of t.
    const uint32_t fields[] = {static_cast<uint32_t>(qstr_from_str("name")), QX_QSTR_value};
    attr_record_t rec = {{&qx_type_attrtuple}, 2, {QX_OBJ_NEW_QSTR(QX_QSTR_str), I(7), QX_OBJ_FROM_PTR(fields)}};
    qx_obj_t t = QX_OBJ_FROM_PTR(&rec);
    EXPECT_EQ(repr(t), "(name='str', value=7)");
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(t), attr)(t, QX_QSTR_value, dest);  // the second field
    EXPECT_EQ(dest[0], I(7));
    // The word still holds 7 from the last read and must be null again to ask for another.
    dest[0] = QX_OBJ_NULL;
    // "str" is the first item's value, not a field name, so the lookup finds nothing and leaves
    // the word null without raising.
    QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(t), attr)(t, QX_QSTR_str, dest);
    EXPECT_EQ(dest[0], QX_OBJ_NULL);
    EXPECT_EQ(repr(subscr(t, I(0))), "'str'");
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, t, tuple_of({QX_OBJ_NEW_QSTR(QX_QSTR_str), I(7)})), qx_const_true);
}

}  // namespace

// str and bytes: repr against CPython, the interned-word rule, UTF-8
// checking, hashing, equality and the operators they answer themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "tests/unit/except/fixture.h"

namespace {

// Builds str, bytes and tuple objects and checks them by printed form, by object identity and
// through the operator dispatchers. Interning runs through most of it: text already in the string
// table comes back as a word, other text as a heap object, and both forms have to behave alike.
// Errors are compared as text through raised_text. The fixture restarts the runtime around each
// test, so objects must be built inside the test that uses them.
class Strings : public ::testing::Test {
protected:
    void SetUp() override { rt_start(); }
    void TearDown() override { rt_stop(); }
};

struct repr_case {
    const char* data;
    // Carried separately so that a zero byte inside data does not end the text early.
    size_t len;
    const char* repr;
    bool is_bytes;
};
const repr_case repr_cases[] = {
#include "repr_cases.inc"
};

qx_obj_t new_value(const char* data, size_t len, bool is_bytes) {
    return is_bytes ? qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(data), len) : qx_obj_new_str(data, len);
}

TEST_F(Strings, ReprMatchesCPython) {
    for (const repr_case& c : repr_cases) {
        qx_obj_t o = new_value(c.data, c.len, c.is_bytes);
        EXPECT_EQ(print_to_string(o, PRINT_REPR), c.repr);
        // The content must also come back unescaped, through PRINT_RAW for bytes and PRINT_STR for
        // str.
        EXPECT_EQ(print_to_string(o, c.is_bytes ? PRINT_RAW : PRINT_STR), std::string(c.data, c.len));
    }
}

TEST_F(Strings, InternedWordRuleAndUtf8Check) {
    // Comparing object words is enough here, because interned text is represented by its table
    // entry and not by a new object.
    EXPECT_EQ(qx_obj_new_str("str", 3), QX_OBJ_NEW_QSTR(QX_QSTR_str));
    EXPECT_EQ(qx_obj_new_str("", 0), QX_OBJ_NEW_QSTR(QX_QSTR_));
    qx_obj_t fresh = qx_obj_new_str("not interned yet", 16);
    // Creating a str looks the text up but does not add it to the table, so unknown text stays a
    // heap object.
    ASSERT_TRUE(qx_obj_is_type(fresh, &qx_type_str));
    // The hash must equal the string table's own, or a heap str and the word of the same text
    // would hash differently.
    EXPECT_EQ(qx_obj_str_get_hash(fresh), qstr_compute_hash(reinterpret_cast<const uint8_t*>("not interned yet"), 16));
    qx_obj_t bytes = qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("str"), 3);
    // The word rule is for str alone: bytes spelling an interned text stay a bytes object.
    EXPECT_TRUE(qx_obj_is_type(bytes, &qx_type_bytes));
    // Empty bytes share one constant object, and a null pointer is accepted when the length is 0.
    EXPECT_EQ(qx_obj_new_bytes(nullptr, 0), QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj));

    // Concatenation that lands on an interned text gives the word.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_ADD, qx_obj_new_str("st", 2), qx_obj_new_str("r", 1)),
              QX_OBJ_NEW_QSTR(QX_QSTR_str));

    // In order: a continuation byte with no lead, a two-byte lead cut off, a three-byte sequence
    // missing its last byte, a five-byte form, a lead followed by a plain character, and a byte
    // that UTF-8 never uses.
    const char* bad[] = {"\x80", "\xc3", "\xe2\x82", "\xf8\x80\x80\x80\x80", "a\xc3(", "\xff"};
    for (const char* b : bad) {
        EXPECT_EQ(raised_text([&] { qx_obj_new_str(b, strlen(b)); }), "UnicodeError: ") << b;
    }
    EXPECT_EQ(raised_text([] { qx_obj_str_get_data(QX_OBJ_NEW_SMALL_INT(1), nullptr); }),
              "TypeError: can't convert 'int' object to str implicitly");
}

TEST_F(Strings, FromGrowableStringsAndInterning) {
    struct row {
        const char* text;
        const qx_obj_type_t* type;
        bool fixed;
        const char* repr;
    };
    const row rows[] = {
        {"str", &qx_type_str, false, "'str'"},
        {"hello there", &qx_type_str, false, "'hello there'"},
        {"xyz", &qx_type_str, true, "'xyz'"},
        {"str", &qx_type_bytes, false, "b'str'"},
    };
    for (const row& r : rows) {
        char fixed[16];
        vstr_t v;
        // The fixed case writes into a stack array. The others start with room for 2 bytes, so
        // even "str" makes the buffer grow.
        if (r.fixed) {
            vstr_init_fixed_buf(&v, sizeof fixed, fixed);
        } else {
            vstr_init(&v, 2);
        }
        vstr_add_str(&v, r.text);
        qx_obj_t o = r.type == &qx_type_str ? qx_obj_new_str_from_vstr(&v) : qx_obj_new_bytes_from_vstr(&v);
        EXPECT_EQ(print_to_string(o, PRINT_REPR), r.repr);
        EXPECT_EQ(qx_obj_get_type(o), r.type);
        // Conversion leaves the vstr empty on each path, whether the result is a word or an
        // object, so the loop does not clear it.
        EXPECT_EQ(v.len, 0u);
        // Only the first row qualifies: its text is interned and it asks for a str. The last row
        // has the same text but asks for bytes.
        EXPECT_EQ(qx_obj_is_qstr(o), r.type == &qx_type_str && strcmp(r.text, "str") == 0) << r.text;
    }

    vstr_t bad;
    vstr_init(&bad, 4);
    vstr_add_strn(&bad, "a\xc3", 2);
    EXPECT_EQ(raised_text([&] { qx_obj_new_str_from_vstr(&bad); }), "UnicodeError: ");
    // The failed conversion produced no object to take over the text, so the vstr is cleared by
    // hand.
    vstr_clear(&bad);

    qx_obj_t fresh = qx_obj_new_str("spelt once", 10);
    ASSERT_FALSE(qx_obj_is_qstr(fresh));
    // Asking for the qstr is what adds the text to the table. From then on a new str with the same
    // spelling comes back as the word, as checked below.
    qstr q = qx_obj_str_get_qstr(fresh);
    EXPECT_STREQ(qstr_str(q), "spelt once");
    EXPECT_EQ(qx_obj_new_str("spelt once", 10), QX_OBJ_NEW_QSTR(q));
    // This call accepts bytes and gives the str word, whereas qx_obj_str_get_qstr refuses bytes
    // further down.
    EXPECT_EQ(qx_obj_str_intern_checked(qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("str"), 3)),
              QX_OBJ_NEW_QSTR(QX_QSTR_str));
    EXPECT_EQ(raised_text([] { qx_obj_str_get_qstr(QX_OBJ_NEW_SMALL_INT(5)); }),
              "TypeError: can't convert 'int' object to str implicitly");
    EXPECT_EQ(raised_text([] { qx_obj_str_get_qstr(qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("b"), 1)); }),
              "TypeError: can't convert 'bytes' object to str implicitly");
}

TEST_F(Strings, OperatorsOnStrAndBytes) {
    qx_obj_t abc = qx_obj_new_str("abc-def", 7);
    // Going through the string table yields words even for text not seen before, so the rows below
    // mix words with the heap str abc.
    qx_obj_t abc_word = qx_obj_new_str_via_qstr("abc", 3);
    qx_obj_t def_word = qx_obj_new_str_via_qstr("def", 3);
    qx_obj_t b = qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    struct row {
        qx_binary_op_t op;
        qx_obj_t lhs;
        qx_obj_t rhs;
        const char* result;
    };
    // "abc" is a prefix of "abc-def" and therefore sorts before it. Empty text is found in any
    // str. Equality of two separate heap objects goes by content, and a str compared with bytes is
    // unequal without raising.
    const row rows[] = {
        {QX_BINARY_OP_ADD, abc, QX_OBJ_NEW_QSTR(QX_QSTR_str), "'abc-defstr'"},
        {QX_BINARY_OP_INPLACE_ADD, b, b, "b'abcabc'"},
        {QX_BINARY_OP_IN, def_word, abc, "True"},
        {QX_BINARY_OP_IN, QX_OBJ_NEW_QSTR(QX_QSTR_str), abc, "False"},
        {QX_BINARY_OP_IN, QX_OBJ_NEW_QSTR(QX_QSTR_), abc, "True"},
        {QX_BINARY_OP_LESS, abc_word, abc, "True"},
        {QX_BINARY_OP_MORE_EQUAL, abc_word, abc, "False"},
        {QX_BINARY_OP_EQUAL, qx_obj_new_str("abc-def", 7), abc, "True"},
        {QX_BINARY_OP_NOT_EQUAL, abc_word, b, "True"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(print_to_string(qx_binary_op(r.op, r.lhs, r.rhs), PRINT_REPR), r.result);
    }
    // Adding empty text returns the very same object, not a copy.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_ADD, abc, QX_OBJ_NEW_QSTR(QX_QSTR_)), abc);
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_IN, QX_OBJ_NEW_SMALL_INT(1), abc); }),
              "TypeError: can't convert 'int' object to str implicitly");
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_ADD, abc, b); }),
              "TypeError: unsupported types for __add__: 'str', 'bytes'");
    // Length counts characters, not bytes: the first character takes three bytes and "!" one, so 4
    // bytes give 2.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_LEN, qx_obj_new_str("\xe2\x82\xac!", 4)), QX_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_BOOL, QX_OBJ_NEW_QSTR(QX_QSTR_)), qx_const_false);
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, b),
              QX_OBJ_NEW_SMALL_INT(qstr_compute_hash(reinterpret_cast<const uint8_t*>("abc"), 3)));
    // The hash covers the bytes alone, so 'abc' and b'abc' hash alike although they compare
    // unequal.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, abc_word), qx_unary_op(QX_UNARY_OP_HASH, b));
}

TEST_F(Strings, TupleBasics) {
    qx_obj_t items[2] = {QX_OBJ_NEW_SMALL_INT(1), qx_obj_new_str_via_qstr("abc", 3)};
    qx_obj_t t = qx_obj_new_tuple(2, items);
    qx_obj_t one = qx_obj_new_tuple(1, items);
    // Zero items give the shared empty tuple, and the items pointer may then be null.
    EXPECT_EQ(qx_obj_new_tuple(0, nullptr), qx_const_empty_tuple);
    EXPECT_EQ(print_to_string(qx_const_empty_tuple, PRINT_REPR), "()");
    EXPECT_EQ(print_to_string(one, PRINT_REPR), "(1,)");
    EXPECT_EQ(print_to_string(qx_binary_op(QX_BINARY_OP_ADD, t, one), PRINT_REPR), "(1, 'abc', 1)");
    EXPECT_EQ(print_to_string(t, PRINT_JSON), "[1, \"abc\"]");
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_LEN, t), QX_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_BOOL, qx_const_empty_tuple), qx_const_false);
    qx_obj_t swapped[2] = {items[1], items[0]};
    // The tuple hash does not depend on item order, so (1, 'abc') and ('abc', 1) collide. Equality
    // below still tells them apart.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, t), qx_unary_op(QX_UNARY_OP_HASH, qx_obj_new_tuple(2, swapped)));
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, t, qx_obj_new_tuple(2, items)), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, t, qx_obj_new_tuple(2, swapped)), qx_const_false);
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_ADD, t, QX_OBJ_NEW_SMALL_INT(1)); }),
              "TypeError: unsupported types for __add__: 'tuple', 'int'");
    // A list with the same items is not accepted as a tuple: adding it raises, while comparing it
    // for equality just gives False.
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_ADD, t, qx_obj_new_list(2, items)); }),
              "TypeError: unsupported types for __add__: 'tuple', 'list'");
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EQUAL, t, qx_obj_new_list(2, items)), qx_const_false);

    // Results against CPython: (1, 2) < (1, 3), (1, 2) >= (1,), (1, 2) * 2, (1,) * 0, 2 in (1, 2), 'ab' * 3.
    qx_obj_t small[3] = {QX_OBJ_NEW_SMALL_INT(1), QX_OBJ_NEW_SMALL_INT(2), QX_OBJ_NEW_SMALL_INT(3)};
    qx_obj_t one_three[2] = {QX_OBJ_NEW_SMALL_INT(1), QX_OBJ_NEW_SMALL_INT(3)};
    qx_obj_t t12 = qx_obj_new_tuple(2, small);
    struct row {
        qx_binary_op_t op;
        qx_obj_t lhs;
        qx_obj_t rhs;
        const char* result;
    };
    // (1, 2) < (1, 3) is decided by the second item, and (1, 2) >= (1,) by length once the shared
    // items are equal. A repeat count of 0 or below gives an empty result of the same type, so
    // b'ab' * -1 is b''.
    const row rows[] = {
        {QX_BINARY_OP_LESS, t12, qx_obj_new_tuple(2, one_three), "True"},
        {QX_BINARY_OP_MORE_EQUAL, t12, qx_obj_new_tuple(1, small), "True"},
        {QX_BINARY_OP_MULTIPLY, t12, QX_OBJ_NEW_SMALL_INT(2), "(1, 2, 1, 2)"},
        {QX_BINARY_OP_INPLACE_MULTIPLY, qx_obj_new_tuple(1, small), QX_OBJ_NEW_SMALL_INT(0), "()"},
        {QX_BINARY_OP_IN, QX_OBJ_NEW_SMALL_INT(2), t12, "True"},
        {QX_BINARY_OP_IN, QX_OBJ_NEW_SMALL_INT(3), t12, "False"},
        {QX_BINARY_OP_MULTIPLY, qx_obj_new_str("ab", 2), QX_OBJ_NEW_SMALL_INT(3), "'ababab'"},
        {QX_BINARY_OP_MULTIPLY, qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("ab"), 2), QX_OBJ_NEW_SMALL_INT(-1),
         "b''"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(print_to_string(qx_binary_op(r.op, r.lhs, r.rhs), PRINT_REPR), r.result);
    }
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_MULTIPLY, t12, qx_obj_new_str("ab", 2)); }),
              "TypeError: unsupported types for __mul__: 'tuple', 'str'");
}

}  // namespace

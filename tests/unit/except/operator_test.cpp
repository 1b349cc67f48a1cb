// The operator dispatchers: small-int results against CPython, the hand-over
// to big ints and floats, the fallback orders, membership, exception matching
// and the error messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/except/fixture.h"

namespace {

// Calls the unary and binary operator dispatchers directly and compares the returned object, its
// repr, or the text of what was raised. The runtime is restarted around each test, so objects
// cannot be carried from one to the next. The table-driven tests feed small ints through the
// dispatchers, while the later ones use the stub types to reach the fallback paths. Raises
// expected by a test are caught by run or raised_text, so the rows after them still execute.
class Operators : public ::testing::Test {
protected:
    void SetUp() override { rt_start(); }
    void TearDown() override { rt_stop(); }
};

struct op_case {
    qx_binary_op_t op;
    qx_int_t a;
    qx_int_t b;
    // In the form that run produces: a repr, a float's bits after "f:", or "!" and the name of the
    // raised type.
    const char* expect;
};
const op_case op_cases[] = {
#include "op_cases.inc"
};

// Floats are compared by bit pattern, so a wrong last bit or a zero of the wrong sign shows up.
// For example 0.5 becomes "f:0x3f000000", which with its terminator takes 13 of the 16 bytes.
std::string result_text(qx_obj_t r) {
    if (!qx_obj_is_float(r)) {
        return print_to_string(r, PRINT_REPR);
    }
    float f = qx_obj_float_get(r);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    char buf[16];
    snprintf(buf, sizeof buf, "f:0x%08x", bits);
    return buf;
}

// text is assigned only if the operator returns, so a raise is told apart by the "!" prefix:
// divmod of 7 and 0 gives "!ZeroDivisionError".
std::string run(const op_case& c) {
    std::string text;
    qx_obj_t e = catch_raise([&] {
        text = result_text(qx_binary_op(c.op, QX_OBJ_NEW_SMALL_INT(c.a), QX_OBJ_NEW_SMALL_INT(c.b)));
    });
    return e == nullptr ? text : "!" + std::string(qx_obj_get_type_str(e));
}

TEST_F(Operators, SmallIntResultsMatchCPython) {
    for (const op_case& c : op_cases) {
        EXPECT_EQ(run(c), c.expect) << "op " << c.op << " on " << c.a << ", " << c.b;
    }
}

TEST_F(Operators, OverflowBecomesBigIntAndErrorsAreTheRuntimes) {
    // The smallest small int is -1073741824, so 2 ** 30 and the negated minimum both come to
    // 1073741824, which no longer fits and has to become an int object.
    qx_obj_t r = qx_binary_op(QX_BINARY_OP_POWER, QX_OBJ_NEW_SMALL_INT(2), QX_OBJ_NEW_SMALL_INT(30));
    EXPECT_TRUE(is_big_int(r));
    r = qx_binary_op(QX_BINARY_OP_MULTIPLY, QX_OBJ_NEW_SMALL_INT(QX_SMALL_INT_MIN), QX_OBJ_NEW_SMALL_INT(-1));
    EXPECT_TRUE(is_big_int(r));
    EXPECT_TRUE(is_big_int(qx_unary_op(QX_UNARY_OP_NEGATIVE, QX_OBJ_NEW_SMALL_INT(QX_SMALL_INT_MIN))));

    struct row {
        qx_binary_op_t op;
        qx_int_t a;
        qx_int_t b;
        const char* text;
    };
    // An in-place operator is reported under its plain name, so both matrix rows say __matmul__.
    // Membership has no method name to report, which leaves the gap before the colon.
    const row rows[] = {
        {QX_BINARY_OP_LSHIFT, 1, -1, "ValueError: negative shift count"},
        {QX_BINARY_OP_RSHIFT, 1, -1, "ValueError: negative shift count"},
        {QX_BINARY_OP_DIVMOD, 7, 0, "ZeroDivisionError: division by zero"},
        {QX_BINARY_OP_INPLACE_MODULO, 7, 0, "ZeroDivisionError: division by zero"},
        {QX_BINARY_OP_TRUE_DIVIDE, 7, 0, "ZeroDivisionError: division by zero"},
        {QX_BINARY_OP_MAT_MULTIPLY, 1, 2, "TypeError: unsupported types for __matmul__: 'int', 'int'"},
        {QX_BINARY_OP_INPLACE_MAT_MULTIPLY, 1, 2, "TypeError: unsupported types for __matmul__: 'int', 'int'"},
        {QX_BINARY_OP_IN, 3, 4, "TypeError: unsupported types for : 'int', 'int'"},
    };
    for (const row& c : rows) {
        EXPECT_EQ(raised_text([&] { qx_binary_op(c.op, QX_OBJ_NEW_SMALL_INT(c.a), QX_OBJ_NEW_SMALL_INT(c.b)); }),
                  c.text);
    }
}

TEST_F(Operators, SmallIntHelpersFloorTowardMinusInfinity) {
    // Each row: a, b, a // b, a % b as CPython gives them.
    const qx_int_t rows[][4] = {{-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {7, 2, 3, 1}, {-8, 2, -4, 0},
                                {0, -3, 0, 0}};
    for (const auto& r : rows) {
        // C++ division truncates, giving -7 / 2 = -3 with remainder -1. The floored pair is -4 and
        // 1, since -4 * 2 + 1 = -7, and a nonzero remainder takes the sign of the divisor.
        EXPECT_EQ(qx_small_int_floor_divide(r[0], r[1]), r[2]);
        EXPECT_EQ(qx_small_int_modulo(r[0], r[1]), r[3]);
    }
}

TEST_F(Operators, UnaryOnSmallIntsAndOtherTypes) {
    struct row {
        qx_unary_op_t op;
        qx_int_t v;
        const char* result;
    };
    // Inverting x gives -x - 1, hence 5 to -6. The last row leaves the small-int range and checks
    // that the int object prints its full value.
    const row rows[] = {
        {QX_UNARY_OP_POSITIVE, -3, "-3"},   {QX_UNARY_OP_NEGATIVE, -3, "3"},      {QX_UNARY_OP_INVERT, 5, "-6"},
        {QX_UNARY_OP_ABS, -9, "9"},         {QX_UNARY_OP_BOOL, 0, "False"},       {QX_UNARY_OP_NOT, 0, "True"},
        {QX_UNARY_OP_HASH, -5, "-5"},       {QX_UNARY_OP_INT_MAYBE, 8, "8"},      {QX_UNARY_OP_ABS, 4, "4"},
        {QX_UNARY_OP_NEGATIVE, QX_SMALL_INT_MIN, "1073741824"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(print_to_string(qx_unary_op(r.op, QX_OBJ_NEW_SMALL_INT(r.v)), PRINT_REPR), r.result);
    }

    qx_obj_t plain = new_box(&stub_type_plain, 0);
    // With no unary slot, the hash falls back to the object's own word and the truth value to
    // true.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, plain), QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(plain))));
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_BOOL, plain), qx_const_true);
    // The _MAYBE conversions answer null for a type that cannot convert, where negation below
    // raises.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_FLOAT_MAYBE, plain), QX_OBJ_NULL);
    EXPECT_EQ(raised_text([&] { qx_unary_op(QX_UNARY_OP_NEGATIVE, plain); }),
              "TypeError: unsupported type for __neg__: 'object'");
    qx_obj_t list = new_box(&stub_type_unhashable, 0);
    // A slot that answers null to a hash request makes the object unhashable; there is no fall
    // back to the object word as for the plain type. The message says 'list' because that is the
    // name the stub type was given.
    EXPECT_EQ(raised_text([&] { qx_unary_op(QX_UNARY_OP_HASH, list); }),
              "TypeError: unsupported type for __hash__: 'list'");
    // The slot's null is not an error for truth: the object counts as true, so its negation is
    // False.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_NOT, list), qx_const_false);
}

TEST_F(Operators, FallbacksReverseFormsAndMembership) {
    qx_obj_t adder = new_box(&stub_type_adder, 40);
    qx_obj_t two = QX_OBJ_NEW_SMALL_INT(2);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_INPLACE_ADD, adder, two), QX_OBJ_NEW_SMALL_INT(42));  // += falls back to +
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_ADD, two, adder), QX_OBJ_NEW_SMALL_INT(42));         // reverse form
    // The adder refuses both the in-place and the plain form, and the error names the plain one.
    // Its type prints as 'range', the name given to the stub.
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_INPLACE_SUBTRACT, adder, two); }),
              "TypeError: unsupported types for __sub__: 'range', 'int'");
    // The reverse form is refused as well, yet the message keeps the operands in the order they
    // were written.
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_SUBTRACT, two, adder); }),
              "TypeError: unsupported types for __sub__: 'int', 'range'");
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_LESS, two, adder); }),
              "TypeError: unsupported types for __lt__: 'int', 'range'");

    qx_obj_t iterable = new_box(&stub_type_iterable, 0);
    // The type has no membership operator, so the dispatcher iterates over 1, 2, 3 and compares
    // items. 3 is found on the third step, while 4 runs to the end and gives False rather than an
    // error.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, QX_OBJ_NEW_SMALL_INT(3), iterable), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IN, QX_OBJ_NEW_SMALL_INT(4), iterable), qx_const_false);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_IS, iterable, iterable), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_NOT_EQUAL, two, QX_OBJ_NEW_SMALL_INT(3)), qx_const_true);
    // This compares object words, not numbers, so it needs equal floats to be represented by the
    // same word.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_TRUE_DIVIDE, QX_OBJ_NEW_SMALL_INT(1), two), qx_obj_new_float(0.5f));
}

TEST_F(Operators, ExceptionMatchAgainstTypesAndTuples) {
    qx_obj_t key = qx_obj_new_exception(&qx_type_KeyError);
    auto type_obj = [](const qx_obj_type_t* t) { return QX_OBJ_FROM_PTR(t); };
    // KeyError derives from LookupError, so the match has to follow base types and not just
    // compare the exact type.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EXCEPTION_MATCH, key, type_obj(&qx_type_LookupError)), qx_const_true);
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EXCEPTION_MATCH, key, type_obj(&qx_type_ValueError)), qx_const_false);
    qx_obj_t pair[2] = {type_obj(&qx_type_ValueError), type_obj(&qx_type_KeyError)};
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EXCEPTION_MATCH, key, qx_obj_new_tuple(2, pair)), qx_const_true);
    qx_obj_t bad[3] = {type_obj(&qx_type_KeyError), QX_OBJ_NEW_SMALL_INT(3), type_obj(&qx_type_ValueError)};
    // The first item matches before the bad one is reached; a non-matching exception reaches it.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_EXCEPTION_MATCH, key, qx_obj_new_tuple(3, bad)), qx_const_true);
    qx_obj_t type_error = qx_obj_new_exception(&qx_type_TypeError);
    // The error names the offending item, 'int', as the right operand and not the tuple that holds
    // it.
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_EXCEPTION_MATCH, type_error, qx_obj_new_tuple(3, bad)); }),
              "TypeError: unsupported types for : 'TypeError', 'int'");
    EXPECT_EQ(raised_text([&] { qx_binary_op(QX_BINARY_OP_EXCEPTION_MATCH, key, QX_OBJ_NEW_SMALL_INT(3)); }),
              "TypeError: unsupported types for : 'KeyError', 'int'");
}

TEST_F(Operators, InterpreterStartState) {
    // rt_start has already run qx_init once. Two values are made dirty so that the second call has
    // to reset them.
    QX_STATE_VM(qx_optimise_value) = 3;
    qx_sched_keyboard_interrupt();
    qx_init();
    EXPECT_EQ(QX_STATE_THREAD(qx_pending_exception).load(), nullptr);
    EXPECT_EQ(QX_STATE_VM(qx_optimise_value), 0u);
    EXPECT_EQ(print_to_string(QX_OBJ_FROM_PTR(QX_STATE_VM(dict_main)), PRINT_REPR), "{'__name__': '__main__'}");
    // At module level globals and locals are the same dict, so a name stored through one is
    // visible through the other.
    EXPECT_EQ(QX_STATE_THREAD(dict_globals), QX_STATE_VM(dict_main));
    EXPECT_EQ(QX_STATE_THREAD(dict_locals), QX_STATE_VM(dict_main));
    EXPECT_EQ(print_to_string(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict)), PRINT_REPR),
              "{'__main__': <module '__main__'>}");
    EXPECT_EQ(print_to_string(QX_STATE_VM(sys_mutable)[0], PRINT_REPR), "['']");
    EXPECT_EQ(print_to_string(QX_STATE_VM(qx_sys_argv_obj), PRINT_REPR), "[]");
    EXPECT_EQ(print_to_string(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception)), PRINT_REPR), "KeyboardInterrupt()");
    EXPECT_EQ(print_to_string(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception)), PRINT_REPR), "ReloadException()");
}

TEST_F(Operators, MethodNameTables) {
    EXPECT_STREQ(qstr_str(qx_unary_op_method_name[QX_UNARY_OP_HASH]), "__hash__");
    // A zero entry means the operator has no special method, so code that looks up names here must
    // check for it first.
    EXPECT_EQ(qx_unary_op_method_name[QX_UNARY_OP_NOT], 0);
    EXPECT_STREQ(qstr_str(qx_binary_op_method_name[QX_BINARY_OP_INPLACE_SUBTRACT]), "__isub__");
    EXPECT_STREQ(qstr_str(qx_binary_op_method_name[QX_BINARY_OP_DIVMOD]), "__divmod__");
    EXPECT_STREQ(qstr_str(qx_binary_op_method_name[QX_BINARY_OP_REVERSE_POWER]), "__rpow__");
    EXPECT_EQ(qx_binary_op_method_name[QX_BINARY_OP_INPLACE_MULTIPLY], 0);
    // Each plain operator's reverse name is its name with an r.
    for (int op = QX_BINARY_OP_OR; op <= QX_BINARY_OP_POWER; ++op) {
        std::string plain = qstr_str(qx_binary_op_method_name[op]);
        std::string reverse = qstr_str(qx_binary_op_method_name[op + QX_BINARY_OP_PLAIN_TO_REVERSE]);
        // Reverse entries lie at a fixed distance from the plain ones, so the two enum ranges must
        // keep the same order. "__sub__" without its first two characters is "sub__", which gives
        // "__rsub__".
        EXPECT_EQ(reverse, "__r" + plain.substr(2)) << op;
    }
}

}  // namespace

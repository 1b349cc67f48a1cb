// Truth, length and equality across the built-in types, checked against
// CPython evaluating the same values; and the messages of the conversions,
// indexing, subscription and buffer look-ups.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "num_fixture.h"
#include "py/objcomplex.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"

namespace {

// The comparison with CPython starts from values(), where each entry pairs a Python expression
// with a function that builds the matching object. cpython_table writes the expressions into a
// script and collects one line of output per value; tindral_line writes the same layout for the
// interpreter's objects, and the test compares the lines by position. The makers run inside the
// test, so the static list holds no built objects. The remaining tests check object words, printed
// text, or the error text that raised_by returns.
struct value_t {
    const char* python;
    std::function<qx_obj_t()> make;
};

qx_obj_t tuple_of(std::initializer_list<qx_obj_t> items) {
    return qx_obj_new_tuple(items.size(), items.begin());
}
qx_obj_t list_of(std::initializer_list<qx_obj_t> items) {
    return qx_obj_new_list(items.size(), const_cast<qx_obj_t*>(items.begin()));
}
qx_obj_t small(qx_int_t v) { return QX_OBJ_NEW_SMALL_INT(v); }

void append(void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }

// p carries a pointer to the local out, and append adds each chunk the printer sends, so the text
// may arrive in pieces.
std::string printed_as(qx_obj_t o, qx_print_kind_t kind) {
    std::string out;
    qx_print_t p = {&out, append};
    qx_obj_print_helper(&p, o, kind);
    return out;
}
void printed_json(qx_obj_t o) { printed_as(o, PRINT_JSON); }

const std::vector<value_t>& values() {
    // The order matters: row and column numbers on both sides are positions in this list. An entry
    // added here must use an expression that CPython evaluates to the same value as its maker
    // builds.
    static const std::vector<value_t> v = {
        {"None", [] { return qx_const_none; }},
        {"False", [] { return qx_const_false; }},
        {"True", [] { return qx_const_true; }},
        {"0", [] { return small(0); }},
        {"1", [] { return small(1); }},
        {"-1", [] { return small(-1); }},
        {"2**40", [] { return num("1099511627776"); }},
        {"2**40", [] { return num("1099511627776"); }},  // a second object, equal by value
        {"-(2**40)", [] { return num("-1099511627776"); }},
        {"0.0", [] { return qx_obj_new_float(0.0f); }},
        {"1.0", [] { return qx_obj_new_float(1.0f); }},
        {"1.5", [] { return qx_obj_new_float(1.5f); }},
        {"float('nan')", [] { return qx_obj_new_float(__builtin_nanf("")); }},
        {"0j", [] { return qx_obj_new_complex(0, 0); }},
        {"(1+0j)", [] { return qx_obj_new_complex(1, 0); }},
        {"''", [] { return str_obj(""); }},
        {"'a'", [] { return str_obj("a"); }},
        {"'long enough not to be interned'", [] { return str_obj("long enough not to be interned"); }},
        {"b''", [] { return bytes_obj(""); }},
        {"b'a'", [] { return bytes_obj("a"); }},
        {"()", [] { return tuple_of({}); }},
        {"(1,)", [] { return tuple_of({small(1)}); }},
        {"(1, 2)", [] { return tuple_of({small(1), small(2)}); }},
        {"[]", [] { return list_of({}); }},
        {"[1]", [] { return list_of({small(1)}); }},
        {"[1, 2]", [] { return list_of({small(1), small(2)}); }},
        {"{}", [] { return qx_obj_new_dict(0); }},
        {"...", [] { return qx_const_ellipsis; }},
    };
    return v;
}

// CPython's answers, one line per value: truth, len or '-', then '=' or '.'
// against every value in order.
std::vector<std::string> cpython_table() {
    std::string prog = "vals = [";
    for (const auto& v : values()) {
        prog += std::string(v.python) + ", ";
    }
    // For False the line reads 0 and -, then = at False, 0, 0.0 and 0j and dots elsewhere. The NaN
    // row has no = at all, because == is used rather than a membership test, which would accept
    // the same object.
    prog +=
        "]\n"
        "for a in vals:\n"
        "    try:\n"
        "        n = str(len(a))\n"
        "    except TypeError:\n"
        "        n = '-'\n"
        "    print(int(bool(a)), n, ''.join('=' if a == b else '.' for b in vals))\n";
    std::string path = testing::TempDir() + "objops_oracle.py";
    FILE* f = fopen(path.c_str(), "w");
    fputs(prog.c_str(), f);
    // Closing flushes the script to disk; Python must not start before that.
    fclose(f);
    std::vector<std::string> lines;
    FILE* p = popen(("/usr/bin/python3 " + path).c_str(), "r");
    char buf[512];
    // A row is 28 marks and a short prefix, so it fits the buffer; a longer one would be split and
    // change the line count.
    while (fgets(buf, sizeof buf, p) != nullptr) {
        std::string line(buf);
        line.pop_back();
        lines.push_back(line);
    }
    pclose(p);
    return lines;
}

std::string tindral_line(const std::vector<qx_obj_t>& objs, size_t i) {
    qx_obj_t a = objs[i];
    // Null means that the type has no length and becomes -, where CPython raised TypeError.
    qx_obj_t n = qx_obj_len_maybe(a);
    std::string line = std::to_string(qx_obj_is_true(a) ? 1 : 0) + " " +
                       (n == QX_OBJ_NULL ? "-" : std::to_string(QX_OBJ_SMALL_INT_VALUE(n))) + " ";
    for (qx_obj_t b : objs) {
        bool eq = qx_obj_equal(a, b);
        // The two forms must always disagree.
        EXPECT_EQ(qx_obj_equal_not_equal(QX_BINARY_OP_NOT_EQUAL, a, b), qx_obj_new_bool(!eq)) << i;
        line += eq ? '=' : '.';
    }
    return line;
}

class ObjOps : public NumTest {};

TEST_F(ObjOps, TruthLengthAndEqualityMatchCPython) {
    std::vector<std::string> expected = cpython_table();
    // A failed or partial Python run shows up here as a wrong count, and the assert stops the test
    // before expected[i] is read out of range.
    ASSERT_EQ(expected.size(), values().size());
    std::vector<qx_obj_t> objs;
    for (const auto& v : values()) {
        // Each maker runs once, so the diagonal compares an object with itself, while the two
        // 2**40 entries are built separately and must match by value.
        objs.push_back(v.make());
    }
    for (size_t i = 0; i < objs.size(); ++i) {
        EXPECT_EQ(tindral_line(objs, i), expected[i]) << values()[i].python;
    }
}

TEST_F(ObjOps, NanIsOneWordButNeverEqual) {
    qx_obj_t a = qx_obj_new_float(__builtin_nanf(""));
    // Sign and payload differ from those of a, yet both must end up as the same word. Equal words
    // would satisfy an identity shortcut, so the last check shows that NaN is exempt from it.
    qx_obj_t b = qx_obj_new_float(-__builtin_nanf("0x123"));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(qx_obj_equal(a, b));
}

TEST_F(ObjOps, Id) {
    // small(5) is the word 5 * 2 + 1 = 11. 0x80000010 must print as 2147483664, which a signed
    // 32-bit reading would make negative.
    struct {
        qx_obj_t word;
        const char* id;
    } cases[] = {
        {small(5), "11"},                                // the word's own value
        {qx_const_none, "14"},
        {qx_obj_from_word(0x20001000), "536875008"},     // an address below 2**31
        {qx_obj_from_word(0x80000010), "2147483664"},    // the top bit set: unsigned
    };
    for (auto& c : cases) {
        EXPECT_EQ(show(qx_obj_id(c.word)), c.id) << c.id;
    }
}

TEST_F(ObjOps, Messages) {
    qx_obj_t items3[3];
    qx_obj_t* items = items3;
    size_t len;
    qx_buffer_info_t info;
    struct {
        const char* what;
        std::function<void()> run;
        const char* error;
    } cases[] = {
        {"int(str)", [] { qx_obj_get_int(str_obj("a")); }, "TypeError: can't convert str to int"},
        {"int(big)", [] { qx_obj_get_int(num("1099511627776")); }, "OverflowError: overflow converting long int to machine word"},
        {"float(None)", [] { qx_obj_get_float(qx_const_none); }, "TypeError: can't convert NoneType to float"},
        {"complex([])", [&] { qx_float_t r, i; qx_obj_get_complex(list_of({}), &r, &i); }, "TypeError: can't convert list to complex"},
        {"array(7)", [&] { qx_obj_get_array(small(7), &len, &items); }, "TypeError: object 'int' isn't a tuple or list"},
        {"array_fixed_n", [&] { qx_obj_get_array_fixed_n(tuple_of({small(1), small(2)}), 3, &items); },
         "ValueError: requested length 3 but object has length 2"},
        {"index 3", [] { qx_get_index(&qx_type_list, 3, small(3), false); }, "IndexError: index out of range"},
        {"index str", [] { qx_get_index(&qx_type_tuple, 3, str_obj("x"), false); },
         "TypeError: tuple indices must be integers, not str"},
        {"len(5)", [] { qx_obj_len(small(5)); }, "TypeError: object of type 'int' has no len()"},
        {"5[0]", [] { qx_obj_subscr(small(5), small(0), QX_OBJ_SENTINEL); }, "TypeError: 'int' object isn't subscriptable"},
        {"t[0] = 1", [] { qx_obj_subscr(tuple_of({small(1)}), small(0), small(1)); },
         "TypeError: 'tuple' object doesn't support item assignment"},
        {"del t[0]", [] { qx_obj_subscr(tuple_of({small(1)}), small(0), QX_OBJ_NULL); },
         "TypeError: 'tuple' object doesn't support item deletion"},
        {"buffer", [&] { qx_get_buffer(small(1), &info, QX_BUFFER_READ | QX_BUFFER_RAISE_IF_UNSUPPORTED); },
         "TypeError: object with buffer protocol required"},
        {"protocol", [] { qx_proto_get_or_throw(QX_QSTR_index, small(1)); }, "TypeError: 'int' object does not support 'index'"},
        {"bool(1, 2)", [] { make(&qx_type_bool, {small(1), small(2)}); }, "TypeError: function expected at most 1 arguments, got 2"},
        {"bool(x=1)", [] {
             // One key and value pair, passed as zero positional and one keyword argument.
             qx_obj_t kw[] = {QX_OBJ_NEW_QSTR(QX_QSTR_index), small(1)};
             qx_call_function_n_kw(QX_OBJ_FROM_PTR(&qx_type_bool), 0, 1, kw);
         }, "TypeError: function doesn't take keyword arguments"},
        {"json bytes", [] { printed_json(bytes_obj("x")); }, "TypeError: can't convert bytes to json"},
    };
    for (auto& c : cases) {
        // raised_by gives an empty string when nothing is raised, so a case that fails to raise is
        // caught too.
        EXPECT_EQ(raised_by(c.run), c.error) << c.what;
    }
    // The same object as in the buffer case, now without the raise flag: the refusal comes back as
    // false.
    EXPECT_FALSE(qx_get_buffer(small(1), &info, QX_BUFFER_READ));
}

TEST_F(ObjOps, Printing) {
    // buf is handed over for the iterator to use, so it has to stay in scope as long as iter does.
    qx_obj_iter_buf_t buf;
    qx_obj_t iter = qx_obj_generic_subscript_getiter(list_of({}), &buf);
    struct {
        qx_obj_t o;
        qx_print_kind_t kind;
        const char* text;
    } cases[] = {
        {qx_const_true, PRINT_REPR, "True"},   {qx_const_false, PRINT_STR, "False"},
        {qx_const_true, PRINT_JSON, "true"},   {qx_const_false, PRINT_JSON, "false"},
        {qx_const_none, PRINT_REPR, "None"},   {qx_const_none, PRINT_JSON, "null"},
        {qx_const_ellipsis, PRINT_REPR, "Ellipsis"},
        {qx_const_notimplemented, PRINT_STR, "NotImplemented"},
        {QX_OBJ_NULL, PRINT_REPR, "(nil)"},
        {iter, PRINT_REPR, "<iterator>"},      // a type without a print slot
    };
    for (auto& c : cases) {
        EXPECT_EQ(printed_as(c.o, c.kind), c.text) << c.text;
    }
}

TEST_F(ObjOps, BoolWorksAsTheInts0And1) {
    // Small ints carry their value in the word, so comparing words compares numbers.
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_ADD, qx_const_true, small(1)), small(2));
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_NEGATIVE, qx_const_true), small(-1));
    EXPECT_EQ(qx_binary_op(QX_BINARY_OP_MULTIPLY, qx_const_false, small(5)), small(0));
    EXPECT_EQ(make(&qx_type_bool, {}), qx_const_false);
    // A list holding one item is true whatever the item is.
    EXPECT_EQ(make(&qx_type_bool, {list_of({small(0)})}), qx_const_true);
    EXPECT_EQ(make(&qx_type_bool, {str_obj("")}), qx_const_false);
    EXPECT_EQ(raised_by([] { qx_obj_len(qx_const_true); }), "TypeError: object of type 'bool' has no len()");
}

TEST_F(ObjOps, IndexNormalisation) {
    struct {
        qx_int_t index;
        bool is_slice;
        // With length 3, -1 becomes 3 - 1 = 2. In slice mode an index out of range is clamped: -5
        // becomes -2 and then 0, and 7 becomes 3, one past the last item.
        size_t result;
    } cases[] = {{-1, false, 2}, {0, false, 0}, {2, false, 2}, {-5, true, 0}, {7, true, 3}, {-1, true, 2}};
    for (auto& c : cases) {
        EXPECT_EQ(qx_get_index(&qx_type_list, 3, small(c.index), c.is_slice), c.result) << c.index;
    }
    EXPECT_EQ(qx_get_index(&qx_type_list, 3, qx_const_true, false), 1u);
    // -4 + 3 is -1, still before the start, so without slice mode it raises.
    EXPECT_EQ(raised_by([] { qx_get_index(&qx_type_list, 3, small(-4), false); }), "IndexError: index out of range");
}

// The length is asked on every step, so a list that shrinks ends the walk early.
TEST_F(ObjOps, SubscriptIteratorFollowsTheLength) {
    qx_obj_t l = list_of({small(10), small(20), small(30)});
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_obj_generic_subscript_getiter(l, &buf);
    EXPECT_EQ(qx_iternext(it), small(10));
    // Removes 30, leaving a length of 2 while the iterator stands at index 1: 20 is still
    // returned, and index 2 then equals the length and ends the walk.
    qx_obj_list_pop(l, small(-1));
    EXPECT_EQ(qx_iternext(it), small(20));
    EXPECT_EQ(qx_iternext(it), QX_OBJ_NULL);
}

}  // namespace

// Argument-count checks, table parsing and validators over the real heap,
// interned strings, maps and exceptions: each failure is the standard
// exception naming the argument and bounds; each success returns the value
// unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "tests/unit/except/fixture.h"

namespace {

// Runs each argument check inside raised_by, which turns a raise into its message text, or an
// empty string when the call returns, and leaves the exception's type in raised_type. The count
// and validator tests walk tables of calls and expected messages. The parsing tests share one
// argument table; parse builds the keyword map for them and fills an output array. Each test runs
// between rt_start and rt_stop.
class ArgCheck : public ::testing::Test {
protected:
    void SetUp() override { rt_start(); }
    void TearDown() override { rt_stop(); }
};

// Type of the exception the latest raised_by call caught, or null if it returned. The next call
// overwrites it, so compare it straight after the call it belongs to.
const qx_obj_type_t* raised_type;

// Runs f and answers the message of what it raised, or "" when it returned.
std::string raised_by(const std::function<void()>& f) {
    qx_obj_t e = catch_raise(f);
    raised_type = e == nullptr ? nullptr : qx_obj_get_type(e);
    return e == nullptr ? std::string() : print_to_string(e, PRINT_STR);
}

// An equal minimum and maximum gives a message with the exact count, while a range says how many
// are missing (3 needed, 1 given, so 2) or names the maximum.
TEST_F(ArgCheck, CountAgainstTheSignatureWord) {
    struct {
        size_t n_args, n_kw;
        // The last two cases give the word raw: 2 is 1 << 1 and reads as a maximum of 1, and
        // 0x1FFFE is 0xFFFF << 1 and reads as 65535.
        uint32_t sig;
        const char* expected;
    } cases[] = {
        {1, 0, qx_fun_sig(1, 1, false), ""},
        {2, 0, qx_fun_sig(1, 1, false), "function takes 1 positional arguments but 2 were given"},
        {0, 1, qx_fun_sig(0, 1, false), "function doesn't take keyword arguments"},
        {0, 1, qx_fun_sig(0, 1, true), ""},
        {1, 0, qx_fun_sig(3, 5, false), "function missing 2 required positional arguments"},
        {6, 0, qx_fun_sig(3, 5, false), "function expected at most 5 arguments, got 6"},
        {70000, 0, 0x1FFFE, "function expected at most 65535 arguments, got 70000"},
        {2, 0, 2, "function expected at most 1 arguments, got 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raised_by([&] { qx_arg_check_num_sig(c.n_args, c.n_kw, c.sig); }), c.expected) << c.n_args;
    }
}

TEST_F(ArgCheck, ValidatorsNameTheArgumentAndBounds) {
    const qstr q = QX_QSTR_value;
    struct {
        std::function<void()> call;
        // A bad index is an IndexError, with no bounds in its message, and a wrong type is a
        // TypeError.
        const qx_obj_type_t* type;
        const char* expected;
    } cases[] = {
        {[&] { qx_arg_validate_int(3, 4, q); }, &qx_type_ValueError, "value must be 4"},
        {[&] { qx_arg_validate_int_min(-1, 0, q); }, &qx_type_ValueError, "value must be >= 0"},
        {[&] { qx_arg_validate_int_max(9, 8, q); }, &qx_type_ValueError, "value must be <= 8"},
        {[&] { qx_arg_validate_int_range(256, 0, 255, q); }, &qx_type_ValueError, "value must be 0-255"},
        {[&] { qx_arg_validate_float_range(1.5f, 2, 3, q); }, &qx_type_ValueError, "value must be 2-3"},
        {[&] { qx_arg_validate_length(3, 4, q); }, &qx_type_ValueError, "value length must be 4"},
        {[&] { qx_arg_validate_length_range(9, 1, 8, q); }, &qx_type_ValueError, "value length must be 1-8"},
        {[&] { qx_arg_validate_index_range(5, 0, 4, q); }, &qx_type_IndexError, "value out of range"},
        {[&] { qx_arg_validate_type_int(qx_const_none, q); }, &qx_type_TypeError,
         "value must be of type int, not NoneType"},
        {[&] { qx_arg_validate_obj_float_non_negative(QX_OBJ_NEW_SMALL_INT(-2), 0, q); }, &qx_type_ValueError,
         "value must be >= 0"},
        {[&] { qx_arg_error_invalid(q); }, &qx_type_ValueError, "Invalid value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raised_by(c.call), c.expected);
        EXPECT_EQ(raised_type, c.type) << c.expected;
    }
}

TEST_F(ArgCheck, PassingValuesComeBackUnchanged) {
    // A raise skips the expectations after it, so the outer comparison with the empty string is
    // what makes it fail the test.
    EXPECT_EQ(raised_by([] {
                  EXPECT_EQ(qx_arg_validate_int_range(255, 0, 255, QX_QSTR_value), 255);
                  EXPECT_EQ(qx_arg_validate_length_min(0, 0, QX_QSTR_value), 0u);
                  // NaN compares false with either bound and so is not rejected; isnan is needed
                  // because NaN never equals itself.
                  EXPECT_TRUE(std::isnan(qx_arg_validate_float_range(NAN, 0, 1, QX_QSTR_value)));
                  // No object is given, so the default 2.5 comes back.
                  EXPECT_EQ(qx_arg_validate_obj_float_non_negative(QX_OBJ_NULL, 2.5f, QX_QSTR_value), 2.5f);
              }),
              "");
}

// A table (start, value=7, *, step=False, sep=None) with start required.
constexpr qx_arg_t table[] = {
    {QX_QSTR_start, QX_ARG_OBJ | QX_ARG_REQUIRED, {}},
    {QX_QSTR_value, QX_ARG_INT, qx_arg_val_t(qx_rom_obj_t{uintptr_t{7}})},
    {QX_QSTR_step, QX_ARG_BOOL | QX_ARG_KW_ONLY, {}},
    {QX_QSTR_sep, QX_ARG_OBJ | QX_ARG_KW_ONLY, qx_arg_val_t(QX_ROM_NONE)},
};
constexpr size_t n_table = sizeof table / sizeof table[0];

struct parse_case {
    std::vector<qx_obj_t> pos;
    std::vector<std::pair<qstr, qx_obj_t>> kws;
    const char* error;
};

std::string parse(const parse_case& c, qx_arg_val_t* out) {
    return raised_by([&] {
        qx_map_t kws;
        qx_map_init(&kws, c.kws.size());
        for (const auto& [name, value] : c.kws) {
            qx_map_lookup(&kws, QX_OBJ_NEW_QSTR(name), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
        }
        // Without keywords the parser gets a null map and not an empty one.
        qx_arg_parse_all(c.pos.size(), c.pos.data(), c.kws.empty() ? nullptr : &kws, n_table, table, out);
    });
}

TEST_F(ArgCheck, ParseAllAgainstATable) {
    const qx_obj_t one = QX_OBJ_NEW_SMALL_INT(1);
    // Only start and value can be filled by position, so a third positional argument is extra.
    // Giving start by position and by name is reported as an unexpected keyword, just like stop,
    // which the table lacks.
    const parse_case errors[] = {
        {{}, {}, "'start' argument required"},
        {{one, one, one}, {}, "extra positional arguments given"},
        {{one}, {{QX_QSTR_start, one}}, "unexpected keyword argument 'start'"},
        {{one}, {{QX_QSTR_stop, one}}, "unexpected keyword argument 'stop'"},
        {{one, qx_const_none}, {}, "can't convert NoneType to int"},
    };
    for (const parse_case& c : errors) {
        qx_arg_val_t out[n_table];
        EXPECT_EQ(parse(c, out), c.error);
        EXPECT_EQ(raised_type, &qx_type_TypeError) << c.error;
    }

    qx_arg_val_t out[n_table];
    // Only start is given, so the other slots must hold their defaults.
    ASSERT_EQ(parse({{one}, {}, nullptr}, out), "");
    EXPECT_EQ(out[0].u_obj, one);
    EXPECT_EQ(out[1].u_int, 7);  // defaults are stored as written
    EXPECT_FALSE(out[2].u_bool);
    EXPECT_EQ(out[3].u_obj, qx_const_none);

    const qx_obj_t label = QX_OBJ_NEW_QSTR(QX_QSTR_self);
    // The keywords come in a different order from the table and must still land in their own
    // slots; the integer 2 for step is stored as true.
    ASSERT_EQ(parse({{}, {{QX_QSTR_step, QX_OBJ_NEW_SMALL_INT(2)}, {QX_QSTR_start, one}, {QX_QSTR_value,
                      QX_OBJ_NEW_SMALL_INT(-3)}, {QX_QSTR_sep, label}}, nullptr}, out),
              "");
    EXPECT_EQ(out[0].u_obj, one);
    EXPECT_EQ(out[1].u_int, -3);
    EXPECT_TRUE(out[2].u_bool);
    EXPECT_EQ(out[3].u_obj, label);

    // The keyword-array form: name/value pairs after the positional arguments.
    qx_obj_t args[] = {one, QX_OBJ_NEW_QSTR(QX_QSTR_step), qx_const_true};
    // One positional argument and one pair make three array elements, 1 + 2 * 1.
    ASSERT_EQ(raised_by([&] { qx_arg_parse_all_kw_array(1, 1, args, n_table, table, out); }), "");
    EXPECT_TRUE(out[2].u_bool);
    // Read as three positional arguments the array fails, because step is third in the table but
    // keyword-only.
    qx_obj_t kw_only_positional[] = {one, one, qx_const_true};
    EXPECT_EQ(raised_by([&] { qx_arg_parse_all_kw_array(3, 0, kw_only_positional, n_table, table, out); }),
              "extra positional arguments given");
}

}  // namespace

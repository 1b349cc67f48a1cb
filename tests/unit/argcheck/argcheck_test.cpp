// Argument-count checks and validators: each failure names the argument and
// bounds in the standard message; each success returns the value unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "py/argcheck.h"
#include "py/runtime.h"
#include "raise_stub.h"

namespace {

// Runs f and answers the text of what it raised, or "" when it returned.
std::string raised_by(const std::function<void()>& f) {
    raised = {};
    if (setjmp(raise_target) == 0) {
        f();
        return "";
    }
    return raised.text;
}

TEST(ArgCheck, CountAgainstTheSignatureWord) {
    struct {
        size_t n_args, n_kw;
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

TEST(ArgCheck, ValidatorsNameTheArgumentAndBounds) {
    const qstr q = QX_QSTR_value;
    struct {
        std::function<void()> call;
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
        EXPECT_EQ(raised.type, c.type) << c.expected;
    }
}

TEST(ArgCheck, PassingValuesComeBackUnchanged) {
    EXPECT_EQ(raised_by([] {
                  EXPECT_EQ(qx_arg_validate_int_range(255, 0, 255, QX_QSTR_value), 255);
                  EXPECT_EQ(qx_arg_validate_length_min(0, 0, QX_QSTR_value), 0u);
                  EXPECT_TRUE(std::isnan(qx_arg_validate_float_range(NAN, 0, 1, QX_QSTR_value)));
                  EXPECT_EQ(qx_arg_validate_obj_float_non_negative(QX_OBJ_NULL, 2.5f, QX_QSTR_value), 2.5f);
              }),
              "");
}

}  // namespace

// What the builtins tests share: a heap and interpreter state per test, a
// handler that turns a raise into "Type: message", and calls through the
// function objects as the VM makes them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"

// Everything written to the console during the test.
extern std::string console_output;

class BuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// str() / repr() of a value.
std::string str_of(qx_obj_t o);
std::string repr_of(qx_obj_t o);

// "" when f returned, else "TypeName: str(exc)". Nothing with a destructor may be live inside f when it raises.
template <class F>
std::string raised_by(F&& f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return "";
    }
    return std::string(qstr_str(qx_obj_get_type(nlr.ret_val)->name)) + ": " + str_of(nlr.ret_val);
}

// fun(*args, **kw); kw holds name, value pairs.
qx_obj_t call(const void* fun, std::initializer_list<qx_obj_t> args, std::initializer_list<qx_obj_t> kw = {});
// A value of the module's globals.
qx_obj_t global_of(const void* module, qstr name);

qx_obj_t I(long long v);
qx_obj_t S(const char* text);
qx_obj_t F(float f);
qx_obj_t L(std::initializer_list<qx_obj_t> items);
qx_obj_t T(std::initializer_list<qx_obj_t> items);

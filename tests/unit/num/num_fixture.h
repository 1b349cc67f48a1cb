// Shared set-up for the number-type tests: a fresh collected heap and
// interned-string pools per test, and the stand-ins' observable records.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "py/nlr.h"
#include "py/obj.h"

// "TypeName: message" of an exception object.
std::string exception_text(qx_obj_t exc);

class NumTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Runs f inside a handler: "" when it returned, else "TypeName: text".
template <class F>
std::string raised_by(F&& f) {
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        f();
        nlr_pop();
        return "";
    }
    return exception_text(buf.ret_val);
}

// Starts the heap over again (between batches of cases; nothing is collected).
void heap_reset();

// "F:<hex>" is the float with those bits; anything else an int's text.
qx_obj_t num(const std::string& text);
// Ints in decimal, floats as F:<hex> of their bits, bools, divmod tuples.
std::string show(qx_obj_t o);
// What the type's print slot writes.
std::string printed(qx_obj_t o);
qx_obj_t str_obj(const std::string& s);
qx_obj_t bytes_obj(const std::string& s);
std::string bytes_of(qx_obj_t o);
// type(*args), and self.name(*args, **kw) for the int methods.
qx_obj_t make(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args);
qx_obj_t call_method(qx_obj_t self, qstr name, std::initializer_list<qx_obj_t> args,
                     std::initializer_list<std::pair<qstr, qx_obj_t>> kw = {});
uint32_t float_bits(qx_obj_t o);

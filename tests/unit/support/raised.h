// The text of values and a handler that turns a raise into (type, message),
// for tests that compare what the interpreter printed or raised.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "py/nlr.h"
#include "py/obj.h"

struct raised_t {
    const qx_obj_type_t* type;  // null: nothing was raised
    std::string message;
};

// The message text of an exception object: its str().
std::string exception_text(qx_obj_t exc);

// Runs f inside a handler. Nothing with a destructor may be live inside f when it raises.
template <class F>
raised_t catch_raise(F&& f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return raised_t{nullptr, ""};
    }
    return raised_t{qx_obj_get_type(nlr.ret_val), exception_text(nlr.ret_val)};
}

#define EXPECT_RAISES(expr, exc_type, text)                              \
    do {                                                                 \
        raised_t r_ = catch_raise([&] { (void)(expr); });                \
        EXPECT_EQ(r_.type, &(exc_type)) << #expr << " raised " << r_.message; \
        EXPECT_EQ(r_.message, text) << #expr;                            \
    } while (0)

// repr() of a value, as the printers write it.
std::string repr(qx_obj_t o);
std::string str_of(qx_obj_t o, qx_print_kind_t kind);

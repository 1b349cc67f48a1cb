// What the str, bytes and tuple tests share: a fresh heap and interned pools
// per test, values built from the generated tables, calls through a type's
// locals, and the text of what was printed or raised.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"

struct val_t {
    char kind;  // s str, b bytes, i int, f float, B bool, n None; L/T/D a list, tuple or dict of len items
    const char* data;
    size_t len;
};
struct case_t {
    val_t v[12];
    size_t n;
    const char* expect;  // CPython's repr, or "!" and the exception's type name
};

// A few object words without a destructor, so they may be live across a raise.
struct args_t {
    qx_obj_t v[16];
    size_t n = 0;
    args_t() = default;
    args_t(std::initializer_list<qx_obj_t> l) {
        for (qx_obj_t o : l) {
            v[n++] = o;
        }
    }
    void push(qx_obj_t o) { v[n++] = o; }
    const qx_obj_t* data() const { return v; }
    size_t size() const { return n; }
};

// The value at p, advancing p past it (and its items).
qx_obj_t build(const val_t*& p);
std::string repr(qx_obj_t o);
std::string printed(qx_obj_t o, qx_print_kind_t kind);
qx_obj_t S(const std::string& s);
qx_obj_t B(const std::string& s);
qx_obj_t I(qx_int_t v);

// self.name(*args, **kw), looked up in self's type's locals; kw holds key, value pairs.
qx_obj_t call_method(qx_obj_t self, qstr name, size_t n_args, const qx_obj_t* args, size_t n_kw = 0);
qx_obj_t call_type(const qx_obj_type_t* type, size_t n_args, const qx_obj_t* args, size_t n_kw = 0);

// Runs f inside a handler: the repr of its result, or "!" and the raised type's name.
// With message set, a raise also gives ": " and its message.
template <class F>
std::string outcome(F&& f, bool message = false) {
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        qx_obj_t r = f();
        nlr_pop();
        return repr(r);
    }
    std::string s = "!" + std::string(qstr_str(qx_obj_get_type(buf.ret_val)->name));
    return message ? s + ": " + printed(buf.ret_val, PRINT_STR) : s;
}

class StrTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The runtime's tests, and the text and argument units, run over the real
// collected heap, interned strings, exceptions and unwinding. What other
// layers will provide (the generic object operations, big ints, floats,
// iteration, the errno texts) is stood in for by fixture.cpp, just enough to
// reach the runtime's own rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "py/nlr.h"
#include "py/obj.h"
#include "py/print.h"

// A fresh heap of the given size and a clean interpreter (qx_init).
void rt_start(size_t heap_bytes = 32 * 1024);
void rt_stop();

// Text printed through a printer.
struct capture_t {
    std::string text;
    qx_print_t print;
    capture_t();
};
std::string print_to_string(qx_obj_t o, qx_print_kind_t kind);
std::string exception_text(qx_obj_t exc, qx_int_t limit = 0);

// Runs f inside a handler; answers the raised object or null.
template <class F>
qx_obj_t catch_raise(F&& f) {
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        f();
        nlr_pop();
        return nullptr;
    }
    return buf.ret_val;
}

// "Type: message" of what f raised, or "" when it returned.
template <class F>
std::string raised_text(F&& f) {
    qx_obj_t e = catch_raise(f);
    return e == nullptr ? std::string() : print_to_string(e, PRINT_EXC);
}

// True for an int object (a value outside the small-int range).
bool is_big_int(qx_obj_t o);

// A type with only __add__ answering (its value plus a small int), one whose
// unary_op answers nothing (unhashable), one without any operator slot, and
// an iterable over {1, 2, 3} with no membership operator.
struct stub_box_t {
    qx_obj_base_t base;
    qx_int_t value;
};
extern const qx_obj_type_t stub_type_adder;
extern const qx_obj_type_t stub_type_unhashable;
extern const qx_obj_type_t stub_type_plain;
extern const qx_obj_type_t stub_type_iterable;
qx_obj_t new_box(const qx_obj_type_t* type, qx_int_t value);

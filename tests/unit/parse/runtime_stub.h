// Records of the runtime stand-ins (runtime_stub.cpp), for the test harness.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// Each record begins with qx_obj_base_t, so a generic object pointer can be cast to the matching
// struct; text, data and items are flexible arrays whose storage has to be allocated beyond the
// struct.
struct stub_exception_t {
    qx_obj_base_t base;
    bool has_traceback;
    qstr file;
    size_t line;
    qstr block;
    char text[];
};

struct stub_int_t {
    qx_obj_base_t base;
    int64_t value;
};

struct stub_complex_t {
    qx_obj_base_t base;
    float real;
    float imag;
};

struct stub_str_t {
    qx_obj_base_t base;
    size_t len;
    char data[];
};

struct stub_tuple_t {
    qx_obj_base_t base;
    size_t len;
    qx_obj_t items[];
};

extern size_t stub_event_checks;
bool stub_int_value(qx_obj_t o, int64_t *v);

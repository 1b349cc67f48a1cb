// What the tests over the object and call layers share: the raise handler
// and printers (raised.h), and builders and calls for the values the tests
// compare. The builders allocate in the collected heap, so a test must
// have started the interpreter state (test_state.h) before calling them.
#pragma once

#include <initializer_list>

#include "py/obj.h"
#include "py/qstr.h"
#include "tests/unit/support/raised.h"

qx_obj_t I(long long v);
qx_obj_t S(const char* text);
qx_obj_t L(std::initializer_list<qx_obj_t> items);
qx_obj_t T(std::initializer_list<qx_obj_t> items);

// Calls a method found through the type's locals, as Python's obj.name(args) does.
qx_obj_t call_method(qx_obj_t obj, qstr name, std::initializer_list<qx_obj_t> args,
                     std::initializer_list<qx_obj_t> kw_pairs = {});
// Calls a type (its make_new) with positional arguments and keyword pairs.
qx_obj_t call_type(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args,
                   std::initializer_list<qx_obj_t> kw_pairs = {});

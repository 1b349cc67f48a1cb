// Records of the runtime stand-ins (runtime_stub.cpp, builtins_stub.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "py/obj.h"

const char* stub_type_name(const qx_obj_type_t* t);
const qx_obj_type_t* stub_type_by_name(const char* name);
[[noreturn]] void stub_raise(const qx_obj_type_t* type, const char* text);
// The built-in names the test programs use, or null.
qx_obj_t stub_builtin(const char* name);

// What print() wrote.
extern std::string stub_output;

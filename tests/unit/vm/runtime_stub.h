// Records of the runtime stand-ins (runtime_stub.cpp, builtins_stub.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "py/obj.h"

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

constexpr size_t STUB_TB_MAX = 8;
struct stub_tb_entry_t {
    qstr file;
    size_t line;
    qstr block;
};
struct stub_exc_t {
    qx_obj_base_t base;
    qx_obj_t args;
    qx_obj_t context;
    qx_obj_t cause;
    size_t n_tb;
    stub_tb_entry_t tb[STUB_TB_MAX];
};

extern const qx_obj_type_t qx_type_KeyboardInterrupt;
extern const qx_obj_type_t stub_type_ReloadException;

const char* stub_type_name(const qx_obj_type_t* t);
const qx_obj_type_t* stub_type_by_name(const char* name);
[[noreturn]] void stub_raise(const qx_obj_type_t* type, const char* text);
// The built-in names the test programs use, or null.
qx_obj_t stub_builtin(const char* name);

// What print() wrote.
extern std::string stub_output;

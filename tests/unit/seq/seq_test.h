// What the typed-buffer, deque and stream tests share beyond the container
// fixture: values of the generated tables, hex dumps, and builders.
#pragma once

#include <cstdint>
#include <string>

#include "py/objarray.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/stream.h"
#include "types_fixture.h"

struct value_t {
    enum kind_t { INT, UINT, FLOAT } kind;
    long long i;
    unsigned long long u;
    double f;
};
#define VI(v) (value_t{value_t::INT, (v), 0, 0})
#define VU(v) (value_t{value_t::UINT, 0, (v), 0})
#define VF(v) (value_t{value_t::FLOAT, 0, 0, (v)})
constexpr long long NONE = INT64_MIN;  // an omitted slice bound

struct pack_case_t {
    char struct_type;
    char code;
    value_t value;
    const char* hex;
};
struct multi_pack_case_t {
    char struct_type;
    const char* fmt;
    value_t values[4];
    const char* hex;
};
struct half_case_t {
    uint16_t half;
    double value;
};
struct element_case_t {
    char code;
    value_t value;
    const char* hex;  // null: OverflowError
};
struct slice_store_case_t {
    char code;  // 'B': bytearray(range(6)) = bytes(100..); 'h': array('h', range(-3, 3)) = array('h', 1000..)
    long long start;
    long long stop;
    int n;
    const char* hex;
};
struct compare_case_t {
    qx_binary_op_t op;
    char lcode;
    size_t ln;
    value_t lhs[2];
    char rcode;
    size_t rn;
    value_t rhs[3];
    bool result;
};

qx_obj_t obj_of(const value_t& v);
// The text repr() gives for the value (floats as the single-precision value).
std::string text_of(const value_t& v);
std::string hex_of(const void* data, size_t len);
// The buffer of any object with one, as hex.
std::string buffer_hex(qx_obj_t o);
qx_obj_t B(const std::string& bytes);          // bytes
qx_obj_t BA(const std::string& bytes);         // bytearray
qx_obj_t A(char code, std::initializer_list<qx_obj_t> items);  // array
qx_obj_t call(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args);
qx_obj_t op(qx_binary_op_t o, qx_obj_t lhs, qx_obj_t rhs);
qx_obj_t slice(long long start, long long stop);

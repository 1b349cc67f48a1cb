// Saves compiled code as a .qxy file: the test suite's stand-in for the
// offline cross-compiler, so that loader tests start from real files.
#pragma once

#include <cstdint>
#include <string>

#include "py/emitglue.h"

// The whole file for the module body rc and its context.
std::string qxy_write(const qx_raw_code_t* rc, const qx_module_context_t* context);

// The uint encoding of counts and indexes.
std::string qxy_uint(size_t v);

// The table sizes a tree of code records refers to (highest index + 1).
struct qxy_table_sizes_t {
    size_t n_qstr = 1;  // index 0, the source name, is always there
    size_t n_obj = 0;
};
qxy_table_sizes_t qxy_table_sizes(const qx_raw_code_t* rc);

// A hand-made code record: signature, sizes, name (string 0), no argument
// names beyond string 0, the given cell slots, then the instructions.
struct qxy_record_t {
    size_t n_state = 1;
    size_t n_exc_stack = 0;
    size_t n_pos_args = 0;
    std::string cells;
    std::string code;
    std::string children;  // whole child records (qxy_record_bytes), in order
    size_t n_children = 0;
};
std::string qxy_record_bytes(const qxy_record_t& r);

// A module of one string ("m") and no objects around a record tree.
std::string qxy_module(const qxy_record_t& body);

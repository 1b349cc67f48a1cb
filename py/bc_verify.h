/*
 * Load-time proof that a code record keeps its value stack and exception
 * blocks inside its frame on every path, so the virtual machine may run it
 * without checking depths itself.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct qx_bc_verify_code_t {
    const uint8_t* code;       // first instruction
    size_t len;                // bytes of instructions
    size_t n_state;            // locals plus stack slots of the frame
    size_t n_exc_stack;        // exception blocks of the frame
    size_t n_fixed_locals;     // slots the arguments and cells occupy
    const uint16_t* qstr_table;  // the module's interned-string numbers
};

// Raises ValueError "incompatible .qxy file" unless the record is safe to
// run. The instructions must already have been checked to decode inside the
// record, to name only existing table entries and locals, and to jump only
// to instruction starts.
void qx_bc_verify(const qx_bc_verify_code_t& code);

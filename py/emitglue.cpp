/*
 * Raw code records and their binding into function objects (see emitglue.h).
 */
#include "py/emitglue.h"

#include "py/bc.h"
#include "py/misc.h"

// Only the indicator and kind are set here, so check the kind before reading the other fields.
qx_raw_code_t* qx_emit_glue_new_raw_code() {
    qx_raw_code_t* rc = m_new<qx_raw_code_t>(1);
    rc->proto_fun_indicator = QX_PROTO_FUN_INDICATOR;
    rc->kind = QX_CODE_RESERVED;
    return rc;
}

// Fills the record in place, so references already held to it stay valid. Code and child array are
// stored by pointer and must outlive it.
void qx_emit_glue_assign_bytecode(qx_raw_code_t* rc, const uint8_t* code, size_t len, qx_raw_code_t** children,
                                  size_t n_children, unsigned scope_flags) {
    rc->kind = QX_CODE_BYTECODE;
    rc->is_generator = (scope_flags & QX_SCOPE_FLAG_GEN_BODY) != 0;
    rc->is_async = (scope_flags & QX_SCOPE_FLAG_ASYNC_BODY) != 0;
    rc->fun_data = code;
    rc->fun_data_len = len;
    rc->children = children;
    rc->n_children = n_children;
}

/*
 * io.StringIO and io.BytesIO: in-memory streams over a vstr_t.
 *
 * An initial str or bytes is borrowed, not copied: the vstr is a fixed buffer
 * over the object's data and ref_obj keeps the object alive; the first write
 * copies it into a heap block of its own. vstr null means closed. pos may lie
 * beyond the end; a write there zero-fills the gap.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"
#include "py/vstr.h"

struct qx_obj_stringio_t {
    qx_obj_base_t base;
    vstr_t* vstr;
    size_t pos;
    qx_obj_t ref_obj;
};

extern const qx_obj_type_t qx_type_stringio;
extern const qx_obj_type_t qx_type_bytesio;
// The globals of the `io` module.
extern const qx_obj_dict_t qx_module_io_globals;

/*
 * Entry points of the exception layer that the compiler calls and whose
 * owner's header does not exist yet. When py/objexcept.h lands, this file is
 * replaced by that include.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"
#include "py/raise.h"

extern const qx_obj_type_t qx_type_SyntaxError;
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg);
void qx_obj_exception_add_traceback(qx_obj_t self_in, qstr file, size_t line, qstr block);

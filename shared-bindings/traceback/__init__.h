// traceback: the module object and the printing that both functions share.
#pragma once

#include "py/obj.h"
#include "py/print.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_traceback;

void shared_module_traceback_print_exception(qx_obj_t exc, const qx_print_t* print, qx_int_t limit);

// atexit: the table of exit callbacks that the main loop keeps, scans and runs.
#pragma once

#include <cstddef>

#include "py/map.h"
#include "py/obj.h"
#include "shared/runtime/pyexec.h"
#include "shared/runtime/pyexec_deps.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_atexit;

// The table: a collected-heap array of records, and its entry count.
extern atexit_callback_t* atexit_callback;
extern size_t atexit_callback_len;

// Empties the table (when a VM ends).
void atexit_reset();
// Marks the table and everything it holds (part of the root scan).
void atexit_gc_collect();
// Runs the live callbacks, last registered first, printing what they raise;
// the run result of the program that ended is left as it is.
void shared_module_atexit_execute(pyexec_result_t* result);

void shared_module_atexit_register(qx_obj_t func, size_t n_pos, const qx_obj_t* pos_args, qx_map_t* kw_args);
void shared_module_atexit_unregister(qx_obj_t func);

// The supervisor module: the Python window onto the supervisor. The
// implementations keep nothing in the collected heap: the next-code choice
// lives in the port heap, so it outlives the run that made it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

extern const struct qx_obj_module_t supervisor_module;
extern const qx_obj_type_t supervisor_run_reason_type;
extern const qx_obj_type_t supervisor_runtime_type;
extern const qx_obj_type_t supervisor_status_bar_type;

// The RunReason member of the current run.
qx_obj_t supervisor_runtime_get_run_reason();

// Checks that the file (and the working directory, when not null) exist
// against the current directory, then keeps the choice with their absolute
// paths; filename "" with no options keeps nothing.
void common_hal_supervisor_set_next_code_file(const char* filename, size_t filename_len, const char* working_directory,
                                              size_t working_directory_len, uint8_t options);
// The previous run's traceback text, or None.
qx_obj_t common_hal_supervisor_get_previous_traceback();
uint32_t common_hal_supervisor_ticks_ms();
bool common_hal_supervisor_runtime_get_ble_workflow();
void common_hal_supervisor_runtime_set_ble_workflow(bool enabled);

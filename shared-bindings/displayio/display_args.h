/*
 * What the Python faces of the display kinds share: their argument checks
 * and the members that behave alike on every kind.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/objdeps.h"
#include "shared-module/displayio/legacy/display_core.h"

// "Display rotation must be in 90 degree increments" unless a multiple of 90.
void displayio_check_rotation_arg(qx_int_t rotation);
// 0 to 1 (NaN refused: it would reach an unsigned conversion).
float displayio_brightness_arg(qx_obj_t value);
// A root group: None (null) or a Group, else "Must be a Group subclass.".
displayio_group_t* displayio_root_group_arg(qx_obj_t value);
qx_obj_t displayio_root_group_obj(displayio_group_t* group);
// refresh(*, target_frames_per_second=None, minimum_frames_per_second=0) as
// milliseconds a frame; UINT32_MAX: no target / no limit.
void displayio_refresh_args(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args, uint32_t* target_ms,
                            uint32_t* maximum_ms);

// fill_row(y, buffer) of a display with a 16-bit colour space: checks, then
// the row drawn over the buffer; bytearray_only also refuses buffers that
// are not bytes.
qx_obj_t displayio_fill_row(displayio_display_core_t* core, qx_obj_t y_in, qx_obj_t buffer_in, bool bytearray_only);

// show(group): always AttributeError ".show(x) removed. Use .root_group = x".
extern const qx_obj_fun_builtin_fixed_t displayio_show_removed_obj;

// digitalio's three enum classes: member objects that hold only their type.
#pragma once

#include <cstdint>

#include "py/obj.h"

enum digitalio_direction_t : uint8_t { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 };
enum digitalio_drive_mode_t : uint8_t { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 };
enum digitalio_pull_t : uint8_t { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 };

struct digitalio_member_obj_t {
    qx_obj_base_t base;
};

extern const qx_obj_type_t digitalio_direction_type, digitalio_drive_mode_type, digitalio_pull_type;
extern const digitalio_member_obj_t digitalio_direction_input_obj, digitalio_direction_output_obj;
extern const digitalio_member_obj_t digitalio_drive_mode_push_pull_obj, digitalio_drive_mode_open_drain_obj;
extern const digitalio_member_obj_t digitalio_pull_up_obj, digitalio_pull_down_obj;

qx_obj_t digitalio_direction_obj(digitalio_direction_t direction);
qx_obj_t digitalio_drive_mode_obj(digitalio_drive_mode_t mode);
// None for PULL_NONE.
qx_obj_t digitalio_pull_obj(digitalio_pull_t pull);
// The checks and messages of the Python layer.
digitalio_drive_mode_t validate_drive_mode(qx_obj_t obj);
digitalio_pull_t validate_pull(qx_obj_t obj);

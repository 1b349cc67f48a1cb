// lvfontio: bitmap fonts in LVGL's binary format, read from the drive.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t lvfontio_module;

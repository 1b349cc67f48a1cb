// gifio: writing GIF files and playing them from the drive.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t gifio_module;

extern const qx_obj_type_t gifio_gifwriter_type;
extern const qx_obj_type_t gifio_ondiskgif_type;

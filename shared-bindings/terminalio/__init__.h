// terminalio: text terminals drawn by tile grids, and the console font.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t terminalio_module;

extern const qx_obj_type_t terminalio_terminal_type;

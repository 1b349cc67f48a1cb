// tilepalettemapper: per-tile colour tables in front of a TileGrid's shader.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t tilepalettemapper_module;

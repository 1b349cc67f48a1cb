// The epaperdisplay module: EPaperDisplay, an e-paper panel on a display bus.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t epaperdisplay_module;

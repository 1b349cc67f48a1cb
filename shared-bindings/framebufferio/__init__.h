// The framebufferio module: FramebufferDisplay, the layer tree on a framebuffer.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t framebufferio_module;

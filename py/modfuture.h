/*
 * The __future__ module object, for the module registry.
 */
#pragma once

extern const struct qx_obj_module_t qx_module___future__;

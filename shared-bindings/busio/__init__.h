/*
 * Declares the busio module object, whose struct stays incomplete for includers.
 */
#pragma once

extern const struct qx_obj_module_t busio_module;

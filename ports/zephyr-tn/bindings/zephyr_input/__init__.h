// zephyr_input: the latest synchronised touch report as Python sees it.
#pragma once

struct qx_obj_module_t;
extern const qx_obj_module_t zephyr_input_module;

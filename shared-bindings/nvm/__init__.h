// The nvm module: only the class of microcontroller.nvm.
#pragma once

struct qx_obj_module_t;
extern const qx_obj_module_t nvm_module;

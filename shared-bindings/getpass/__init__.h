// getpass: the module object and the line reader.
#pragma once

#include "py/obj.h"
#include "py/print.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_getpass;

// Writes the prompt through print (the console when null) and reads a line
// from the console without echo.
qx_obj_t shared_module_getpass_getpass(const char* prompt, const qx_print_t* print);

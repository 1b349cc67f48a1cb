/*
 * sys.stdin, sys.stdout and sys.stderr: constant text streams over the
 * console. Reads wait for console bytes (CR becomes LF); writes are cooked
 * console output, so they are converted and captured like any console text.
 */
#pragma once

#include "py/obj.h"

struct sys_stdio_obj_t {
    qx_obj_base_t base;
    int fd;
};

extern const qx_obj_type_t qx_type_sys_stdio;
extern const sys_stdio_obj_t qx_sys_stdin_obj;
extern const sys_stdio_obj_t qx_sys_stdout_obj;
extern const sys_stdio_obj_t qx_sys_stderr_obj;

/*
 * What the builtins and the small modules call: the runtime's headers, plus
 * the interfaces of layers not in this tree yet (attribute tuples, the
 * console's standard streams and line editor, the serial console, the array
 * types and the built-in open), declared under the names those layers use.
 */
#pragma once

#include "py/lexer.h"
#include "py/objcell.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/parse.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_exec.h"
#include "py/runtime_iter.h"
#include "py/stream.h"

#define QX_DEFINE_CONST_MODULE(name, globals_dict) \
    constinit const qx_obj_module_t name = {{&qx_type_module}, const_cast<qx_obj_dict_t*>(&(globals_dict))}

extern const qx_obj_type_t qx_type_attrtuple;

// The console's standard streams.
struct sys_stdio_obj_t {
    qx_obj_base_t base;
    int fd;
};
extern const sys_stdio_obj_t qx_sys_stdin_obj;
extern const sys_stdio_obj_t qx_sys_stdout_obj;
extern const sys_stdio_obj_t qx_sys_stderr_obj;

// Import and the line editor.
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);
int readline(vstr_t* line, const char* prompt);

// The built-in open, bound by the virtual filesystem.
extern const qx_obj_fun_builtin_var_t qx_vfs_open_obj;

// The serial console, written directly (never captured into boot_out.txt).
void serial_write(const char* text);

// Types of the array layer.
extern const qx_obj_type_t qx_type_bytearray;
extern const qx_obj_type_t qx_type_memoryview;

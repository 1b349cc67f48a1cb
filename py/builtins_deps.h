/*
 * The interfaces of neighbouring layers that the builtins and the small
 * modules call and whose headers are not in this tree yet: module objects,
 * attribute look-up, calls, iteration, classes, streams and the console's
 * standard streams. Declared under the names those layers use.
 */
#pragma once

#include "py/objdeps.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/parse.h"

struct qx_obj_module_t {
    qx_obj_base_t base;
    qx_obj_dict_t* globals;
};
extern const qx_obj_type_t qx_type_module;
#define QX_DEFINE_CONST_MODULE(name, globals_dict) \
    constinit const qx_obj_module_t name = {{&qx_type_module}, const_cast<qx_obj_dict_t*>(&(globals_dict))}

void qx_load_method_protected(qx_obj_t obj, qstr attr, qx_obj_t* dest, bool catch_all);
qx_obj_t qx_load_attr(qx_obj_t obj, qstr attr);
void qx_store_attr(qx_obj_t obj, qstr attr, qx_obj_t value);
qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t arg);
qx_obj_t qx_iternext_allow_raise(qx_obj_t iter);

extern const qx_obj_type_t qx_type_super;
extern const qx_obj_type_t qx_type_property;
extern const qx_obj_type_t qx_type_staticmethod;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_issubclass_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_isinstance_obj;

// Streams.
struct qx_stream_p_t;
constexpr unsigned QX_STREAM_OP_WRITE = 2;
constexpr qx_uint_t QX_STREAM_FLUSH = 1;
const qx_stream_p_t* qx_get_stream_raise(qx_obj_t obj, unsigned needs);
qx_obj_t qx_stream_write(qx_obj_t obj, const void* buf, size_t len, unsigned flags);
void qx_stream_write_adaptor(void* self, const char* buf, size_t len);
extern const qx_obj_fun_builtin_fixed_t qx_stream_flush_obj;

// The console's standard streams.
struct sys_stdio_obj_t {
    qx_obj_base_t base;
    int fd;
};
extern const sys_stdio_obj_t qx_sys_stdin_obj;
extern const sys_stdio_obj_t qx_sys_stdout_obj;
extern const sys_stdio_obj_t qx_sys_stderr_obj;

// Cells, for the class body's __class__ cell.
struct qx_obj_cell_t {
    qx_obj_base_t base;
    qx_obj_t obj;
};
extern const qx_obj_type_t qx_type_cell;

// Import and the line editor.
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);
struct vstr_t;
int readline(vstr_t* line, const char* prompt);

// Module attributes kept in a variable array, and attribute tuples.
void qx_module_generic_attr(qstr attr, qx_obj_t* dest, const uint16_t* keys, qx_obj_t* values);
extern const qx_obj_type_t qx_type_attrtuple;
extern const qx_map_t qx_builtin_module_map;
extern const qx_map_t qx_builtin_extensible_module_map;

// The built-in open, bound by the virtual filesystem.
extern const qx_obj_fun_builtin_var_t qx_vfs_open_obj;

// The serial console, written directly (never captured into boot_out.txt).
void serial_write(const char* text);

// Compiling and running text, and bytecode functions.
qx_obj_t qx_parse_compile_execute(qx_lexer_t* lex, qx_parse_input_kind_t input_kind, qx_obj_dict_t* globals,
                                  qx_obj_dict_t* locals);
struct qx_module_context_t;
struct qx_raw_code_t;
struct qx_obj_fun_bc_t {
    qx_obj_base_t base;
    const qx_module_context_t* context;
    qx_raw_code_t* const* child_table;
    const uint8_t* bytecode;
    qx_obj_t extra_args[];
};
extern const qx_obj_type_t qx_type_fun_bc;

// Types of the array layer.
extern const qx_obj_type_t qx_type_bytearray;
extern const qx_obj_type_t qx_type_memoryview;

// Test doubles around the real runtime: the console printers write into
// strings, and a builtins module with the few names the test programs use
// prints into program_output, records each import's arguments, and a sys and
// an ombrelang module let the tests watch path look-ups and __init__ calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls_fixture.h"
#include "py/lexer.h"
#include "py/objcell.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objrange.h"
#include "py/sequence.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// Surrounds the runtime with doubles whose effects tests can read back: console text goes into
// strings, and small constant modules supply the names that programs look up. Classes are made by
// build_class, which runs the class body with a fresh dict as its locals and then calls the
// metaclass on the result. What happened is left in globals such as program_output, last_import
// and ombrelang_inits. The fixture's set-up clears just plat_output, so a test reading one of the
// others should first give it a known value.
std::string plat_output;
const qx_print_t qx_plat_print = {nullptr, [](void*, const char* s, size_t n) { plat_output.append(s, n); }};
// Writes to the same string as qx_plat_print, so text from both printers appears in the order it
// was written.
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char* s, size_t n) { plat_output.append(s, n); }};

// builtins: the names the test programs use, a class builder and an
// importer that records its arguments; print writes to program_output.
std::string program_output;
static qx_obj_t builtin_print(size_t n_args, const qx_obj_t* args) {
    qx_print_t p{&program_output, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    for (size_t i = 0; i < n_args; ++i) {
        // The separator goes in front of each argument but the first, so the arguments 1 and 2
        // give "1 2" and a newline, and no arguments give the newline alone.
        qx_print_str(&p, i > 0 ? " " : "");
        qx_obj_print_helper(&p, args[i], PRINT_STR);
    }
    qx_print_str(&p, "\n");
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_VAR(builtin_print_obj, 0, builtin_print);

static qx_obj_t build_class(size_t n_args, const qx_obj_t* args) {
    qx_obj_dict_t* outer = QX_STATE_THREAD(dict_locals);
    qx_obj_t dict = qx_obj_new_dict(0);
    // The class body stores its names in the current locals, so swapping in the new dict collects
    // them as the class's members. The outer locals are put back before the metaclass is called.
    QX_STATE_THREAD(dict_locals) = static_cast<qx_obj_dict_t*>(dict);
    qx_obj_t cell = qx_call_function_0(args[0]);
    QX_STATE_THREAD(dict_locals) = outer;
    // The metaclass is the type of the first base, or plain type when there are no bases; later
    // bases are not consulted.
    qx_obj_t meta = n_args > 2 ? QX_OBJ_FROM_PTR(qx_obj_get_type(args[2])) : QX_OBJ_FROM_PTR(&qx_type_type);
    // The arguments are body, name, then bases, so four arguments give two bases and two give an
    // empty tuple. The minimum of 2 in the function object keeps the subtraction from wrapping.
    qx_obj_t type_args[3] = {args[1], qx_obj_new_tuple(n_args - 2, args + 2), dict};
    qx_obj_t cls = qx_call_function_n_kw(meta, 3, 0, type_args);
    // A body that returns a cell has the finished class stored in it. This has to wait until now,
    // because the class did not exist while the body ran; other results are ignored.
    if (qx_obj_is_type(cell, &qx_type_cell)) {
        qx_obj_cell_set(cell, cls);
    }
    return cls;
}
QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin___build_class___obj, 2, build_class);

static qx_obj_t builtin_repr(qx_obj_t o) {
    std::string text = str_of(o, PRINT_REPR);
    return qx_obj_new_str(text.data(), text.size());
}
static QX_DEFINE_CONST_FUN_OBJ_1(builtin_repr_obj, builtin_repr);
static qx_obj_t builtin_len(qx_obj_t o) { return qx_obj_len(o); }
static QX_DEFINE_CONST_FUN_OBJ_1(builtin_len_obj, builtin_len);
// No buffer is passed, because the iterator outlives this call and could not use one on its stack.
static qx_obj_t builtin_iter(qx_obj_t o) { return qx_getiter(o, nullptr); }
static QX_DEFINE_CONST_FUN_OBJ_1(builtin_iter_obj, builtin_iter);

// The name is pasted onto QX_QSTR_, so it must already be an interned string known to the build.
#define BUILTIN(name, obj) {QX_ROM_QSTR(QX_QSTR_##name), QX_ROM_PTR(obj)}
static const qx_rom_map_elem_t builtins_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_builtins)},
    BUILTIN(object, &qx_type_object),
    BUILTIN(type, &qx_type_type),
    BUILTIN(super, &qx_type_super),
    BUILTIN(property, &qx_type_property),
    BUILTIN(staticmethod, &qx_type_staticmethod),
    BUILTIN(classmethod, &qx_type_classmethod),
    BUILTIN(list, &qx_type_list),
    BUILTIN(dict, &qx_type_dict),
    BUILTIN(isinstance, &qx_builtin_isinstance_obj),
    BUILTIN(issubclass, &qx_builtin_issubclass_obj),
    BUILTIN(print, &builtin_print_obj),
    BUILTIN(len, &builtin_len_obj),
    BUILTIN(repr, &builtin_repr_obj),
    BUILTIN(iter, &builtin_iter_obj),
    BUILTIN(range, &qx_type_range),
    BUILTIN(__build_class__, &qx_builtin___build_class___obj),
    BUILTIN(Exception, &qx_type_Exception),
    BUILTIN(KeyError, &qx_type_KeyError),
    BUILTIN(TypeError, &qx_type_TypeError),
    BUILTIN(ValueError, &qx_type_ValueError),
    BUILTIN(AttributeError, &qx_type_AttributeError),
    BUILTIN(IndexError, &qx_type_IndexError),
    BUILTIN(StopIteration, &qx_type_StopIteration),
};
static QX_DEFINE_CONST_DICT(builtins_globals, builtins_table);
QX_DEFINE_CONST_MODULE(qx_module_builtins, builtins_globals);
qx_obj_t last_import;
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args) {
    // The argument tuple also serves as the imported module, so the importing program receives the
    // very object the test inspects.
    last_import = qx_obj_new_tuple(n_args, args);
    return last_import;
}


// The other built-in modules of the registry: sys answers `path` through its
// attribute function; ombrelang counts the calls of its __init__.
static const qx_rom_map_elem_t sys_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_sys)},
};
static QX_DEFINE_CONST_DICT(sys_globals, sys_table);
QX_DEFINE_CONST_MODULE(qx_module_sys, sys_globals);
qx_obj_t stub_sys_path;
void qx_module_sys_attr(qx_obj_t, qstr attr, qx_obj_t* dest) {
    // The 0 ends the key list for qx_module_generic_attr. The single key pairs with stub_sys_path
    // used as a one-element value array, so a store through the attribute replaces the global
    // itself.
    static const uint16_t keys[] = {QX_QSTR_keys, 0};
    qx_module_generic_attr(attr, dest, keys, &stub_sys_path);
}

int ombrelang_inits;
static qx_obj_t ombrelang_init() {
    // Counts every call, which lets a test tell whether importing the module again runs its
    // __init__ a second time.
    ++ombrelang_inits;
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_0(ombrelang_init_obj, ombrelang_init);
static const qx_rom_map_elem_t ombrelang_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ombrelang)},
    {QX_ROM_QSTR(QX_QSTR___init__), QX_ROM_PTR(&ombrelang_init_obj)},
};
static QX_DEFINE_CONST_DICT(ombrelang_globals, ombrelang_table);
QX_DEFINE_CONST_MODULE(qx_module_ombrelang, ombrelang_globals);

static const qx_rom_map_elem_t gc_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_gc)},
};
static QX_DEFINE_CONST_DICT(gc_globals, gc_table);
QX_DEFINE_CONST_MODULE(qx_module_gc, gc_globals);
static const qx_rom_map_elem_t errno_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_errno)},
};
static QX_DEFINE_CONST_DICT(errno_globals, errno_table);
QX_DEFINE_CONST_MODULE(qx_module_errno, errno_globals);

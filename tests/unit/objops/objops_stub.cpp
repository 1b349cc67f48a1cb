// Stand-ins for the pieces of other layers (builtins, the port, the console)
// that the linked interpreter refers to but these tests never reach.
#include "py/callsdeps.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/print.h"
#include "py/runtime.h"

// The operator functions do real work: they forward to qx_obj_subscr or qx_binary_op and are
// wrapped as function objects. The rest just satisfies references: output sinks drop their text,
// the builtins return None whatever they are given, and the modules hold a globals table with one
// entry.
static void discard(void*, const char*, size_t) {}
const qx_print_t qx_plat_print = {nullptr, discard};
const qx_print_t qx_sys_stdout_print = {nullptr, discard};

// The third argument of qx_obj_subscr selects the action: the sentinel reads, null deletes, and
// another value is stored.
static qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_SENTINEL); }
static qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) { return qx_obj_subscr(self, key, value); }
static qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_NULL); }
// The container is the left operand, the reverse of how "key in self" is written.
static qx_obj_t op_contains(qx_obj_t self, qx_obj_t key) { return qx_binary_op(QX_BINARY_OP_CONTAINS, self, key); }
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, op_getitem);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, op_setitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, op_delitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, op_contains);

static qx_obj_t unused(size_t, const qx_obj_t*) { return qx_const_none; }
QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin_next_obj, 1, unused);
QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin___build_class___obj, 2, unused);
qx_obj_t qx_builtin___import___default(size_t, const qx_obj_t*) { return qx_const_none; }

// Modules with nothing but their name.
#define NAMED_MODULE(sym, name)                                                                  \
    static const qx_rom_map_elem_t sym##_table[] = {                                             \
        {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(name)},                                      \
    };                                                                                           \
    static QX_DEFINE_CONST_DICT(sym##_globals, sym##_table);                                     \
    QX_DEFINE_CONST_MODULE(sym, sym##_globals)
// The table and globals names are built from sym, so several modules can be defined here without
// clashing.
NAMED_MODULE(qx_module_builtins, QX_QSTR_builtins);
NAMED_MODULE(qx_module_sys, QX_QSTR_sys);
NAMED_MODULE(qx_module_errno, QX_QSTR_errno);
NAMED_MODULE(qx_module_gc, QX_QSTR_gc);
NAMED_MODULE(qx_module_ombrelang, QX_QSTR_ombrelang);
// Leaves the caller's result array as it was.
void qx_module_sys_attr(qx_obj_t, qstr, qx_obj_t*) {}

const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) { return nullptr; }
bool qx_hal_is_interrupted() { return false; }

/*
 * gc: control of the collected heap. Free memory counts what the heap could
 * still obtain by adding areas, since that is what a program can allocate.
 */
#include "py/modgc.h"

#include "py/builtins_deps.h"
#include "py/gc.h"
#include "py/objint.h"
#include "py/state.h"

namespace {

// Exposes the collector to programs as functions without arguments, wrapped as constant function
// objects and listed in a constant globals table. Disable, enable and isenabled share one flag in
// the interpreter's state, while the two memory functions each take a new heap snapshot per call.
qx_obj_t gc_collect_fn() {
    gc_collect();
    return qx_const_none;
}

qx_obj_t gc_disable() {
    // Only the flag changes; gc_collect_fn does not look at it, so an explicit collect still calls
    // the collector.
    QX_STATE_MEM(gc_auto_collect_enabled) = 0;
    return qx_const_none;
}

qx_obj_t gc_enable() {
    QX_STATE_MEM(gc_auto_collect_enabled) = 1;
    return qx_const_none;
}

qx_obj_t gc_isenabled() {
    return qx_obj_new_bool(QX_STATE_MEM(gc_auto_collect_enabled) != 0);
}

qx_obj_t gc_mem_free() {
    gc_info_t info;
    gc_info(&info);
    // With 1000 free and a possible new area of 4000, the result is 5000, so it can exceed what
    // the present areas hold.
    return qx_obj_new_int_from_uint(info.free + info.max_new_split);
}

qx_obj_t gc_mem_alloc() {
    gc_info_t info;
    gc_info(&info);
    return qx_obj_new_int_from_uint(info.used);
}

QX_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_collect_fn);
QX_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_disable);
QX_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_enable);
QX_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_isenabled);
QX_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_mem_free);
QX_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_mem_alloc);

// The entries store addresses of the function objects, which must therefore be defined above.
constexpr qx_rom_map_elem_t gc_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_gc)},
    {QX_ROM_QSTR(QX_QSTR_collect), QX_ROM_PTR(&gc_collect_obj)},
    {QX_ROM_QSTR(QX_QSTR_disable), QX_ROM_PTR(&gc_disable_obj)},
    {QX_ROM_QSTR(QX_QSTR_enable), QX_ROM_PTR(&gc_enable_obj)},
    {QX_ROM_QSTR(QX_QSTR_isenabled), QX_ROM_PTR(&gc_isenabled_obj)},
    {QX_ROM_QSTR(QX_QSTR_mem_free), QX_ROM_PTR(&gc_mem_free_obj)},
    {QX_ROM_QSTR(QX_QSTR_mem_alloc), QX_ROM_PTR(&gc_mem_alloc_obj)},
};
QX_DEFINE_CONST_DICT(gc_globals, gc_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_gc, gc_globals);

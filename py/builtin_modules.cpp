/*
 * The two registries of built-in modules, looked up linearly by interned
 * name. A module joins by adding its entry to its table, in the order the
 * firmware fixes; modules this build does not have are simply absent.
 */
#include "py/callsdeps.h"
#include "py/objarray.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/objstringio.h"
#include "shared-bindings/os/__init__.h"
#include "shared-bindings/storage/__init__.h"
#include "shared-bindings/supervisor/__init__.h"
#include "shared-bindings/usb_cdc/__init__.h"

// Names are spelled out: the interned-string generator finds them in the text.
#define QX_MODULE_ENTRY(qst, module) {QX_ROM_QSTR(qst), QX_ROM_PTR(&module)}

static const qx_rom_map_elem_t qx_builtin_module_table[] = {
    QX_MODULE_ENTRY(QX_QSTR_builtins, qx_module_builtins),
    QX_MODULE_ENTRY(QX_QSTR_gc, qx_module_gc),
    QX_MODULE_ENTRY(QX_QSTR_ombrelang, qx_module_ombrelang),
    QX_MODULE_ENTRY(QX_QSTR_os, os_module),
    QX_MODULE_ENTRY(QX_QSTR_storage, storage_module),
    QX_MODULE_ENTRY(QX_QSTR_supervisor, supervisor_module),
    QX_MODULE_ENTRY(QX_QSTR_sys, qx_module_sys),
    QX_MODULE_ENTRY(QX_QSTR_usb_cdc, usb_cdc_module),
};
constinit const qx_map_t qx_builtin_module_map = qx_const_map(qx_builtin_module_table);

namespace {
QX_DEFINE_CONST_MODULE(array_module, qx_module_array_globals);
QX_DEFINE_CONST_MODULE(collections_module, qx_module_collections_globals);
QX_DEFINE_CONST_MODULE(io_module, qx_module_io_globals);
}  // namespace

static const qx_rom_map_elem_t qx_builtin_extensible_module_table[] = {
    QX_MODULE_ENTRY(QX_QSTR_array, array_module),
    QX_MODULE_ENTRY(QX_QSTR_collections, collections_module),
    QX_MODULE_ENTRY(QX_QSTR_errno, qx_module_errno),
    QX_MODULE_ENTRY(QX_QSTR_io, io_module),
};
constinit const qx_map_t qx_builtin_extensible_module_map = qx_const_map(qx_builtin_extensible_module_table);

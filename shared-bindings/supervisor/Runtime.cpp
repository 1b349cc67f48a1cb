/*
 * supervisor.runtime, supervisor.RunReason and supervisor.status_bar: single
 * constant objects whose attributes are answered by their types' attribute
 * slots from the supervisor's state, so nothing here lives in the heap.
 */
#include "py/argcheck.h"
#include "py/enum.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/__init__.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/shared/usb.h"

namespace {

// Answers attribute reads and writes on supervisor objects from live supervisor state. For
// runtime, one attribute handler splits loads from stores and passes them to two switches; the
// status bar handles both in one function. The run reasons are constant enum members, listed in
// their type's locals, and a numeric reason is turned into its member on request. Nothing is
// cached, so each read asks the owning piece again.
constinit const tn_enum_obj_t reason_startup = TN_ENUM_MEMBER(supervisor_run_reason_type, RUN_REASON_STARTUP,
                                                              QX_QSTR_STARTUP);
constinit const tn_enum_obj_t reason_auto_reload =
    TN_ENUM_MEMBER(supervisor_run_reason_type, RUN_REASON_AUTO_RELOAD, QX_QSTR_AUTO_RELOAD);
constinit const tn_enum_obj_t reason_supervisor_reload =
    TN_ENUM_MEMBER(supervisor_run_reason_type, RUN_REASON_SUPERVISOR_RELOAD, QX_QSTR_SUPERVISOR_RELOAD);
constinit const tn_enum_obj_t reason_repl_reload =
    TN_ENUM_MEMBER(supervisor_run_reason_type, RUN_REASON_REPL_RELOAD, QX_QSTR_REPL_RELOAD);

// Makes the members reachable as attributes of the type. A new reason needs a member above and a
// row here.
constexpr qx_rom_map_elem_t run_reason_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_STARTUP), QX_ROM_PTR(&reason_startup)},
    {QX_ROM_QSTR(QX_QSTR_AUTO_RELOAD), QX_ROM_PTR(&reason_auto_reload)},
    {QX_ROM_QSTR(QX_QSTR_SUPERVISOR_RELOAD), QX_ROM_PTR(&reason_supervisor_reload)},
    {QX_ROM_QSTR(QX_QSTR_REPL_RELOAD), QX_ROM_PTR(&reason_repl_reload)},
};
QX_DEFINE_CONST_DICT(run_reason_locals, run_reason_locals_table);

void run_reason_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    tn_enum_obj_print_helper(QX_QSTR_supervisor, print, o, kind);
}

// Answers true when `attr` was one of ours (dest[0] set).
bool runtime_load(qstr attr, qx_obj_t* dest) {
    // A name that matches no case leaves dest untouched, which the runtime takes as a missing
    // attribute.
    switch (attr) {
        case QX_QSTR_usb_connected:
            dest[0] = qx_obj_new_bool(usb_connected());
            return true;
        case QX_QSTR_serial_connected:
            dest[0] = qx_obj_new_bool(serial_connected());
            return true;
        case QX_QSTR_serial_bytes_available:
            dest[0] = qx_obj_new_int_from_uint(serial_bytes_available());
            return true;
        case QX_QSTR_run_reason:
            dest[0] = supervisor_runtime_get_run_reason();
            return true;
        case QX_QSTR_safe_mode_reason:
            qx_raise_msg(&qx_type_NotImplementedError, nullptr);
        case QX_QSTR_autoreload:
            dest[0] = qx_obj_new_bool(autoreload_is_enabled());
            return true;
        case QX_QSTR_ble_workflow:
            dest[0] = qx_obj_new_bool(common_hal_supervisor_runtime_get_ble_workflow());
            return true;
        case QX_QSTR_rgb_status_brightness:
            // Brightness is a byte, 0 to 255, so it always fits a small int and needs no
            // allocation.
            dest[0] = QX_OBJ_NEW_SMALL_INT(get_status_brightness());
            return true;
        case QX_QSTR_display:
            dest[0] = common_hal_displayio_get_primary_display();
            return true;
        case QX_QSTR_audio:
            dest[0] = qx_const_none;  // this board has no audio
            return true;
        default:
            return false;
    }
}

// Only these attributes can be written. False for any other name, including those that can only be
// read, makes the assignment fail in runtime_attr.
bool runtime_store(qstr attr, qx_obj_t value) {
    switch (attr) {
        case QX_QSTR_autoreload:
            if (qx_obj_is_true(value)) {
                autoreload_enable();
            } else {
                autoreload_disable();
            }
            return true;
        case QX_QSTR_ble_workflow:
            common_hal_supervisor_runtime_set_ble_workflow(qx_obj_is_true(value));
            return true;
        case QX_QSTR_rgb_status_brightness:
            // The range is checked before the narrowing cast; without that, 256 would become 0 and
            // turn the brightness to nothing instead of raising ValueError.
            set_status_brightness(
                static_cast<uint8_t>(qx_arg_validate_int_range(qx_obj_get_int(value), 0, 255, QX_QSTR_brightness)));
            return true;
        case QX_QSTR_display:
            common_hal_displayio_set_primary_display(value);
            return true;
        default:
            return false;
    }
}

void runtime_attr(qx_obj_t, qstr attr, qx_obj_t* dest) {
    // The sentinel in dest[0] marks a store or a delete; a load arrives without it. For a store
    // dest[1] holds the new value, for a delete it is null.
    if (dest[0] == QX_OBJ_SENTINEL) {
        if (dest[1] != QX_OBJ_NULL && runtime_store(attr, dest[1])) {
            // Clearing dest[0] reports success. When it keeps the sentinel, after a delete or an
            // unknown name, the runtime raises AttributeError.
            dest[0] = QX_OBJ_NULL;
        }
        return;
    }
    // The result can be ignored, because an unknown name has already left dest as it was.
    runtime_load(attr, dest);
}

void status_bar_attr(qx_obj_t, qstr attr, qx_obj_t* dest) {
    // Other names return with dest unchanged, so both reading and writing them fail. Past this
    // point the attribute is one of two, and a single flag tells them apart.
    if (attr != QX_QSTR_console && attr != QX_QSTR_display) {
        return;
    }
    bool console = attr == QX_QSTR_console;
    if (dest[0] != QX_OBJ_SENTINEL) {
        dest[0] = qx_obj_new_bool(console ? supervisor_status_bar_obj.console : supervisor_status_bar_obj.display);
        return;
    }
    // These attributes cannot be deleted: the sentinel is left in place and the runtime reports
    // the failure.
    if (dest[1] == QX_OBJ_NULL) {
        return;
    }
    // Truthiness is evaluated before either setter runs, so an object whose conversion raises
    // changes nothing.
    bool on = qx_obj_is_true(dest[1]);
    if (console) {
        supervisor_status_bar_set_console(on);
    } else {
        supervisor_status_bar_set_display(on);
    }
    dest[0] = QX_OBJ_NULL;
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, QX_QSTR_RunReason, 0, QX_SLOT(print, run_reason_print),
                         QX_SLOT(locals_dict, &run_reason_locals));
QX_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, QX_QSTR_Runtime, 0, QX_SLOT(attr, runtime_attr));
QX_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, QX_QSTR_StatusBar, 0, QX_SLOT(attr, status_bar_attr));

// The supervisor holds the reason as a plain value, while Python sees the enum member found for
// it. Each reason the supervisor can report therefore needs a member in the table above.
qx_obj_t supervisor_runtime_get_run_reason() {
    return tn_enum_find(&supervisor_run_reason_type, supervisor_get_run_reason());
}

/*
 * The usb_hid module. Its globals table lives in RAM: `devices` is None
 * until the device list is published (boot.py's enable, every program's
 * start), then the tuple of the enabled devices. The interface name is kept
 * in a port-heap block that this port's USB set-up does not use.
 */
#include "shared-bindings/usb_hid/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/usb_hid/Device.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Lets a script choose the HID devices and an interface name before USB starts. A device list is
// checked item by item, frozen into a tuple and offered to the port layer, whose refusal becomes a
// RuntimeError. The published list comes back by another route: usb_hid_set_devices_entry writes
// it into the globals table, so enabling devices does not itself touch that attribute here.
constexpr size_t name_block_size = 128;
// Row of `devices` in usb_hid_globals_table, after __name__ and Device; it must follow any
// reordering of the table.
constexpr size_t devices_entry = 2;

// Null until the first name is set; the block is then kept and overwritten by later names.
char* custom_usb_hid_interface_name = nullptr;

// Shared by enable and disable, so that both report a change made too late with the same
// exception.
void raise_if_refused(bool done) {
    if (!done) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Cannot change USB devices now"));
    }
}

qx_obj_t usb_hid_disable() {
    raise_if_refused(common_hal_usb_hid_disable());
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(usb_hid_disable_obj, usb_hid_disable);

qx_obj_t usb_hid_enable(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_devices, ARG_boot_device };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_devices, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_boot_device, QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t vals[2];
    qx_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_get_array(vals[ARG_devices].u_obj, &n, &items);
    // Each item must be a Device, and one wrong item raises before the port layer is called. An
    // empty sequence passes and gives an empty tuple.
    for (size_t i = 0; i < n; i++) {
        qx_arg_validate_type(items[i], &usb_hid_device_type, QX_QSTR___class__);
    }
    // Checked before the cast to uint8_t, which would otherwise turn 256 into 0.
    auto boot_device = static_cast<uint8_t>(qx_arg_validate_int_range(vals[ARG_boot_device].u_int, 0, 2,
                                                                      QX_QSTR_boot_device));
    // The new tuple is a snapshot: if the script later appends to the list it passed, the enabled
    // set does not change.
    raise_if_refused(common_hal_usb_hid_enable(qx_obj_new_tuple(n, items), boot_device));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(usb_hid_enable_obj, 1, usb_hid_enable);

qx_obj_t usb_hid_get_boot_device() {
    return QX_OBJ_NEW_SMALL_INT(common_hal_usb_hid_get_boot_device());
}
QX_DEFINE_CONST_FUN_OBJ_0(usb_hid_get_boot_device_obj, usb_hid_get_boot_device);

qx_obj_t usb_hid_set_interface_name(qx_obj_t name) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(name, &info, QX_BUFFER_READ);
    // The limit is 126 bytes, so the terminator lands at index 126 at the latest, inside the
    // 128-byte block. An empty name raises.
    qx_arg_validate_length_range(info.len, 1, name_block_size - 2, QX_QSTR_interface_name);
    if (custom_usb_hid_interface_name == nullptr) {
        custom_usb_hid_interface_name = static_cast<char*>(port_malloc(name_block_size, false));
        if (custom_usb_hid_interface_name == nullptr) {
            return qx_const_none;  // without port memory the name is not kept
        }
    }
    memcpy(custom_usb_hid_interface_name, info.buf, info.len);
    // The terminator also cuts off what a longer earlier name left in the block: after "abcdef",
    // setting "xy" reads back as "xy".
    custom_usb_hid_interface_name[info.len] = 0;
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(usb_hid_set_interface_name_obj, usb_hid_set_interface_name);

qx_rom_map_elem_t usb_hid_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_usb_hid)},
    {QX_ROM_QSTR(QX_QSTR_Device), QX_ROM_PTR(&usb_hid_device_type)},
    {QX_ROM_QSTR(QX_QSTR_devices), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_disable), QX_ROM_PTR(&usb_hid_disable_obj)},
    {QX_ROM_QSTR(QX_QSTR_enable), QX_ROM_PTR(&usb_hid_enable_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_boot_device), QX_ROM_PTR(&usb_hid_get_boot_device_obj)},
    {QX_ROM_QSTR(QX_QSTR_set_interface_name), QX_ROM_PTR(&usb_hid_set_interface_name_obj)},
};

}  // namespace

// The constant dict refers to the writable table, which is how a later change of `devices` reaches
// lookups.
constinit const qx_obj_dict_t usb_hid_module_globals = {{&qx_type_dict}, qx_const_map(usb_hid_globals_table)};
QX_DEFINE_CONST_MODULE(usb_hid_module, usb_hid_module_globals);

// Stores the caller's pointer without copying the tuple, so scripts see the very object that was
// passed in.
void usb_hid_set_devices_entry(qx_obj_t devices) {
    usb_hid_globals_table[devices_entry].value = devices == qx_const_none ? QX_ROM_NONE : QX_ROM_PTR(devices);
}

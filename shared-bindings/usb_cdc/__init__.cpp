/*
 * The usb_cdc module. Its globals table lives in RAM: the USB set-up
 * stores the port objects in the console and data entries once USB starts.
 * enable/disable only record the choice for the next USB set-up; set_names
 * keeps each name in its own port-heap block, which this port's USB set-up
 * does not use.
 */
#include "shared-bindings/usb_cdc/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "supervisor/port.h"

namespace {

// Turns the script's calls into settings for the port layer and makes the finished ports visible
// to scripts. Arguments are parsed against static tables and passed to the common_hal functions,
// or, for names, copied into four lazily allocated slots. In the other direction, the two setters
// at the end write a port object into a fixed row of the globals table, so a script sees the
// change through the module's attributes.
constexpr size_t name_block_size = 128;

// Row numbers in usb_cdc_globals_table, where __name__ is row 0 and Serial row 1. A row inserted
// above console or data means changing these values too, or set_entry overwrites the wrong
// attribute.
enum : size_t { console_entry = 2, data_entry = 3 };


// One slot for each set_names argument, in the order of its argument table. Null means no block
// has been allocated yet; a block is then reused for later names and not freed.
char* interface_names[4];

qx_obj_t usb_cdc_disable() {
    common_hal_usb_cdc_disable();
    return qx_const_none;
}

// Both flags are keyword-only, and a call without arguments asks for the console port alone.
qx_obj_t usb_cdc_enable(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_console, ARG_data };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_console, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_data, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t vals[2];
    qx_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    common_hal_usb_cdc_enable(vals[ARG_console].u_bool, vals[ARG_data].u_bool);
    return qx_const_none;
}

// The caller must have limited info.len to name_block_size - 2, since the copy itself does not
// check it.
void keep_name(size_t slot, const qx_buffer_info_t& info) {
    if (interface_names[slot] == nullptr) {
        interface_names[slot] = static_cast<char*>(port_malloc(name_block_size, false));
        if (interface_names[slot] == nullptr) {
            return;  // without port memory the name is not kept
        }
    }
    memcpy(interface_names[slot], info.buf, info.len);
    interface_names[slot][info.len] = 0;
}

qx_obj_t usb_cdc_set_names(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_console_control_interface_name, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_console_data_interface_name, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_data_control_interface_name, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_data_data_interface_name, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t vals[4];
    qx_arg_parse_all(n_args, args, kw_args, 4, allowed, vals);
    // Every name is checked before any is kept.
    qx_buffer_info_t infos[4] = {};
    for (size_t i = 0; i < 4; i++) {
        if (vals[i].u_obj != qx_const_none) {
            qx_get_buffer_raise(vals[i].u_obj, &infos[i], QX_BUFFER_READ);
            // Lengths 1 to 126 pass, so the longest name and its terminator fill 127 of the 128
            // bytes. An empty name raises, while None skips the check.
            qx_arg_validate_length_range(infos[i].len, 1, name_block_size - 2, allowed[i].qst);
        }
    }
    for (size_t i = 0; i < 4; i++) {
        // An argument left at None keeps the name stored by an earlier call.
        if (vals[i].u_obj != qx_const_none) {
            keep_name(i, infos[i]);
        }
    }
    return qx_const_none;
}

QX_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);
QX_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);
QX_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_set_names_obj, 0, usb_cdc_set_names);

qx_rom_map_elem_t usb_cdc_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_usb_cdc)},
    {QX_ROM_QSTR(QX_QSTR_Serial), QX_ROM_PTR(&usb_cdc_serial_type)},
    {QX_ROM_QSTR(QX_QSTR_console), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_data), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_disable), QX_ROM_PTR(&usb_cdc_disable_obj)},
    {QX_ROM_QSTR(QX_QSTR_enable), QX_ROM_PTR(&usb_cdc_enable_obj)},
    {QX_ROM_QSTR(QX_QSTR_set_names), QX_ROM_PTR(&usb_cdc_set_names_obj)},
};

// Passing null puts the attribute back to None.
void set_entry(size_t entry, usb_cdc_serial_obj_t* serial) {
    usb_cdc_globals_table[entry].value = serial == nullptr ? QX_ROM_NONE : QX_ROM_PTR(serial);
}

}  // namespace

// The dict itself is constant, but its map refers to the writable table, so set_entry's changes
// show up in lookups. constinit makes the compiler reject any initialiser that would have to run
// at start-up.
constinit const qx_obj_dict_t usb_cdc_module_globals = {{&qx_type_dict}, qx_const_map(usb_cdc_globals_table)};
QX_DEFINE_CONST_MODULE(usb_cdc_module, usb_cdc_module_globals);

void usb_cdc_set_console(usb_cdc_serial_obj_t* serial) {
    set_entry(console_entry, serial);
}

void usb_cdc_set_data(usb_cdc_serial_obj_t* serial) {
    set_entry(data_entry, serial);
}

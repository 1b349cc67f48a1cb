/*
 * I2CDevice's Python face and its submodule, i2c_device. The transfer
 * methods forward to the bus's own, with the device's address in front; an
 * end bound that was left at its default is left out of the call, so the
 * bus applies its own default.
 */
#include "shared-bindings/brindlex_bus_device/I2CDevice.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "shared-bindings/i2c_bus.h"

namespace {

// Wraps a bus and a device address in a Python object whose transfers run through the bus's own
// Python methods, looked up by name on each call. A transfer parses its arguments against tables
// shared through i2c_bus.h, then fills a bus_call with the address, the buffers and the bounds,
// and runs it. The transfer methods take no lock themselves: entering a `with` block locks and
// leaving it unlocks, so transfers belong inside one.
brindlex_bus_device_i2cdevice_obj_t* native(qx_obj_t self) {
    return static_cast<brindlex_bus_device_i2cdevice_obj_t*>(QX_OBJ_TO_PTR(self));
}

qx_obj_t i2cdevice_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    (void)type;
    // These indexes must keep the order of the table below, since they pick the parsed values out
    // of vals.
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_i2c, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_device_address, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_probe, QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    auto* self = qx_obj_malloc<brindlex_bus_device_i2cdevice_obj_t>(&brindlex_bus_device_i2cdevice_type);
    common_hal_brindlex_bus_device_i2cdevice_construct(self, vals[ARG_i2c].u_obj,
                                                       static_cast<uint8_t>(vals[ARG_device_address].u_int),
                                                       vals[ARG_probe].u_bool);
    return QX_OBJ_FROM_PTR(self);
}

// Returns the device itself, so `with device as d` binds d to the device and not to the bus.
qx_obj_t i2cdevice_enter(qx_obj_t self) {
    common_hal_brindlex_bus_device_i2cdevice_lock(native(self));
    return self;
}

// Takes one to four arguments: self alone in a direct call, or self and the three exception values
// of a with statement, which are ignored. Returning None lets an exception raised in the block
// carry on.
qx_obj_t i2cdevice_exit(size_t n_args, const qx_obj_t* args) {
    (void)n_args;
    common_hal_brindlex_bus_device_i2cdevice_unlock(native(args[0]));
    return qx_const_none;
}

// A call to the bus: the method, its positional values (the address first),
// then keyword bounds, each end bound only when it was given.
struct bus_call {
    // Two slots for the loaded method and its self, three for the address and up to two buffers,
    // eight for four name and value pairs. A write_then_readinto with both ends given fills all
    // 13, so any further argument needs a larger array.
    qx_obj_t args[2 + 3 + 8];
    size_t n_pos = 0;
    size_t n_kw = 0;

    bus_call(brindlex_bus_device_i2cdevice_obj_t* self, qstr method) {
        // Fills args[0] and args[1], which is why positional values start at index 2.
        qx_load_method(self->i2c, method, args);
        positional(QX_OBJ_NEW_SMALL_INT(self->device_address));
    }
    void positional(qx_obj_t value) { args[2 + n_pos++] = value; }
    // Must follow the last positional value, because a pair's place is worked out from n_pos. For
    // a write with start 2 and no end, the address and buffer sit in args[2] and args[3], start
    // takes args[4] and args[5], and n_kw stays at 1.
    void keyword(qstr name, qx_int_t value, bool always) {
        // An end passed explicitly with the default's value is left out too, as the two look the
        // same here.
        if (!always && value == i2c_bus_slice_end) {
            return;
        }
        args[2 + n_pos + 2 * n_kw] = QX_OBJ_NEW_QSTR(name);
        args[2 + n_pos + 2 * n_kw + 1] = qx_obj_new_int(value);
        n_kw++;
    }
    // The bus method's own result is dropped, so a transfer gives None.
    qx_obj_t run() {
        qx_call_method_n_kw(n_pos, n_kw, args);
        return qx_const_none;
    }
};

qx_obj_t one_buffer_call(qstr method, size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end };
    qx_arg_val_t vals[i2c_bus_one_buffer_arg_count - 1];
    // Self is skipped in the arguments and the first entry in the table, so the enum counts from
    // the buffer. The function objects ask for at least one argument, so n_args - 1 cannot wrap
    // below zero.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, i2c_bus_one_buffer_arg_count - 1, i2c_bus_one_buffer_args + 1,
                     vals);
    bus_call call(native(pos_args[0]), method);
    call.positional(vals[ARG_buffer].u_obj);
    call.keyword(QX_QSTR_start, vals[ARG_start].u_int, true);
    call.keyword(QX_QSTR_end, vals[ARG_end].u_int, false);
    return call.run();
}

qx_obj_t i2cdevice_readinto(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    return one_buffer_call(QX_QSTR_readfrom_into, n_args, pos_args, kw_args);
}

qx_obj_t i2cdevice_write(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    return one_buffer_call(QX_QSTR_writeto, n_args, pos_args, kw_args);
}

qx_obj_t i2cdevice_write_then_readinto(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    qx_arg_val_t vals[i2c_bus_write_read_arg_count - 1];
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, i2c_bus_write_read_arg_count - 1, i2c_bus_write_read_args + 1,
                     vals);
    bus_call call(native(pos_args[0]), QX_QSTR_writeto_then_readfrom);
    call.positional(vals[ARG_out_buffer].u_obj);
    // Both buffers go in before the first keyword, or the pairs would be overwritten.
    call.positional(vals[ARG_in_buffer].u_obj);
    call.keyword(QX_QSTR_out_start, vals[ARG_out_start].u_int, true);
    call.keyword(QX_QSTR_out_end, vals[ARG_out_end].u_int, false);
    call.keyword(QX_QSTR_in_start, vals[ARG_in_start].u_int, true);
    call.keyword(QX_QSTR_in_end, vals[ARG_in_end].u_int, false);
    return call.run();
}

QX_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 1, 4, i2cdevice_exit);
QX_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);
QX_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);
QX_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

const qx_rom_map_elem_t i2cdevice_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&i2cdevice_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&i2cdevice_exit_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&i2cdevice_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&i2cdevice_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_write_then_readinto), QX_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
QX_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_table);

const qx_rom_map_elem_t i2c_device_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_i2c_device)},
    {QX_ROM_QSTR(QX_QSTR_I2CDevice), QX_ROM_PTR(&brindlex_bus_device_i2cdevice_type)},
};
// With constinit the build fails if this dict cannot be set up at compile time.
constinit const qx_obj_dict_t i2c_device_globals = {{&qx_type_dict}, qx_const_map(i2c_device_globals_table)};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(brindlex_bus_device_i2cdevice_type, QX_QSTR_I2CDevice, 0,
                         QX_SLOT(make_new, i2cdevice_make_new), QX_SLOT(locals_dict, &i2cdevice_locals_dict));
QX_DEFINE_CONST_MODULE(brindlex_bus_device_i2c_device_module, i2c_device_globals);

// _bleio.Descriptor: kept in its characteristic's list; a local one is not
// served over GATT (only the user description the characteristic makes is).
#include "shared-bindings/_bleio/Descriptor.h"

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Attribute.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/_bleio/value_args.h"

namespace {

// Lets Python attach a descriptor to a characteristic and then read or replace its value.
// Descriptors are made only by the add_to_characteristic class method, as the type has no make_new
// slot. That method checks its arguments, constructs the object through the port and then appends
// it to the characteristic's list. The value getter copies out through a stack buffer, while the
// setter lends the caller's memory to the port for the call. There is no deinit, so the accessors
// make no state check.
bleio_descriptor_obj_t* self_of(qx_obj_t self_in) {
    return static_cast<bleio_descriptor_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

// Called on the class, so the first argument is cls. It is parsed to fill its place but not used:
// the result is a plain bleio_descriptor_type object even when called through a subclass.
qx_obj_t descriptor_add_to_characteristic(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    // These names index vals, so their order must match the table below, and a new entry also
    // means raising the two 8s.
    enum {
        ARG_cls, ARG_characteristic, ARG_uuid, ARG_read_perm, ARG_write_perm, ARG_max_length, ARG_fixed_length,
        ARG_initial_value
    };
    // Leaving out the keywords gives open read and write permission, a maximum of 20 bytes, a
    // variable length (the empty initialiser is false) and an empty value.
    static const qx_arg_t allowed[] = {
        {QX_QSTR_cls, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_characteristic, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_uuid, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_read_perm, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(SECURITY_MODE_OPEN)},
        {QX_QSTR_write_perm, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(SECURITY_MODE_OPEN)},
        {QX_QSTR_max_length, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(20)},
        {QX_QSTR_fixed_length, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
        {QX_QSTR_initial_value, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_PTR(&qx_const_empty_bytes_obj)}},
    };
    qx_arg_val_t vals[8];
    qx_arg_parse_all(n_args, args, kw_args, 8, allowed, vals);
    // The type must be checked before the cast, which would otherwise reinterpret any object as a
    // characteristic.
    auto* characteristic = static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(
        qx_arg_validate_type(vals[ARG_characteristic].u_obj, &bleio_characteristic_type, QX_QSTR_characteristic)));
    auto* uuid = static_cast<bleio_uuid_obj_t*>(
        QX_OBJ_TO_PTR(qx_arg_validate_type(vals[ARG_uuid].u_obj, &bleio_uuid_type, QX_QSTR_uuid)));
    // Permissions, lengths and initial value are checked together, before anything is allocated.
    // Only the checked copies in value are used from here on.
    bleio_value_args_t value = bleio_value_args_check(vals[ARG_read_perm].u_int, vals[ARG_write_perm].u_int,
                                                      vals[ARG_max_length].u_int, vals[ARG_fixed_length].u_bool,
                                                      vals[ARG_initial_value].u_obj);
    // Allocated without a finaliser, which fits a type that has no __del__ entry.
    auto* self = qx_obj_malloc<bleio_descriptor_obj_t>(&bleio_descriptor_type);
    common_hal_bleio_descriptor_construct(self, characteristic, uuid, value.read_perm, value.write_perm,
                                          value.max_length, value.fixed_length, value.initial.buf, value.initial.len);
    // A characteristic can be without a list; the descriptor is then still built and returned,
    // just not listed. Appending after construction means the list does not hold an unfinished
    // object.
    if (characteristic->descriptor_list != QX_OBJ_NULL) {
        qx_obj_list_append(characteristic->descriptor_list, QX_OBJ_FROM_PTR(self));
    }
    return QX_OBJ_FROM_PTR(self);
}
// The minimum of 3 counts cls, characteristic and uuid.
QX_DEFINE_CONST_FUN_OBJ_KW(descriptor_add_to_characteristic_fun_obj, 3, descriptor_add_to_characteristic);
// The wrapper is what supplies the class as first argument; without it the positions would be off
// by one.
QX_DEFINE_CONST_CLASSMETHOD_OBJ(descriptor_add_to_characteristic_obj, &descriptor_add_to_characteristic_fun_obj);

qx_obj_t descriptor_get_uuid(qx_obj_t self_in) {
    return bleio_obj_or_none(self_of(self_in)->uuid);
}
QX_DEFINE_CONST_FUN_OBJ_1(descriptor_get_uuid_obj, descriptor_get_uuid);
QX_DEFINE_CONST_PROPERTY(descriptor_uuid_obj, QX_ROM_PTR(&descriptor_get_uuid_obj), QX_ROM_NONE);

qx_obj_t descriptor_get_characteristic(qx_obj_t self_in) {
    return bleio_obj_or_none(self_of(self_in)->characteristic);
}
QX_DEFINE_CONST_FUN_OBJ_1(descriptor_get_characteristic_obj, descriptor_get_characteristic);
QX_DEFINE_CONST_PROPERTY(descriptor_characteristic_obj, QX_ROM_PTR(&descriptor_get_characteristic_obj), QX_ROM_NONE);

// Takes 512 bytes of stack and returns at most that much of the value. The bytearray is a copy cut
// to the n bytes reported, so changing it in Python leaves the descriptor as it was.
qx_obj_t descriptor_get_value(qx_obj_t self_in) {
    uint8_t buf[BLEIO_VALUE_READ_MAX];
    size_t n = common_hal_bleio_descriptor_get_value(self_of(self_in), buf, sizeof buf);
    return qx_obj_new_bytearray(n, buf);
}
QX_DEFINE_CONST_FUN_OBJ_1(descriptor_get_value_obj, descriptor_get_value);

// Accepts any object with a readable buffer and raises for others. info.buf points into that
// object's own memory, and the length is not compared with max_length here.
qx_obj_t descriptor_set_value(qx_obj_t self_in, qx_obj_t value) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(value, &info, QX_BUFFER_READ);
    common_hal_bleio_descriptor_set_value(self_of(self_in), static_cast<const uint8_t*>(info.buf), info.len);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(descriptor_set_value_obj, descriptor_set_value);
QX_DEFINE_CONST_PROPERTY(descriptor_value_obj, QX_ROM_PTR(&descriptor_get_value_obj),
                         QX_ROM_PTR(&descriptor_set_value_obj));

void descriptor_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    bleio_print_with_uuid(print, "Descriptor", self_of(self_in)->uuid, kind);
}

constexpr qx_rom_map_elem_t descriptor_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_add_to_characteristic), QX_ROM_PTR(&descriptor_add_to_characteristic_obj)},
    {QX_ROM_QSTR(QX_QSTR_uuid), QX_ROM_PTR(&descriptor_uuid_obj)},
    {QX_ROM_QSTR(QX_QSTR_characteristic), QX_ROM_PTR(&descriptor_characteristic_obj)},
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&descriptor_value_obj)},
};
QX_DEFINE_CONST_DICT(descriptor_locals, descriptor_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(bleio_descriptor_type, QX_QSTR_Descriptor, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(print, descriptor_print), QX_SLOT(locals_dict, &descriptor_locals));

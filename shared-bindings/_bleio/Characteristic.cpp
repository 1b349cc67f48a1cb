// _bleio.Characteristic: made only by add_to_service on a local service, or
// by discovery for a remote one.
#include "shared-bindings/_bleio/Characteristic.h"

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Attribute.h"
#include "shared-bindings/_bleio/Service.h"
#include "shared-bindings/_bleio/value_args.h"

namespace {

// The gate for the properties and set_cccd: a deinitialised characteristic raises here before its
// fields are used. New accessors should start with it too; only deinit and printing go round it.
bleio_characteristic_obj_t* live(qx_obj_t self_in) {
    auto* self = static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(self_in));
    if (common_hal_bleio_characteristic_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A class method that checks its arguments, allocates the object and has the port construct it on
// the given service. Nothing is allocated until the checks shown here have passed.
qx_obj_t characteristic_add_to_service(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    // The class itself is the first entry, so the arguments are parsed from the start with no
    // offset. The order must match the table below.
    enum {
        ARG_cls, ARG_service, ARG_uuid, ARG_properties, ARG_read_perm, ARG_write_perm, ARG_max_length,
        ARG_fixed_length, ARG_initial_value, ARG_user_description
    };
    // Properties and fixed_length have empty defaults, which read as 0 and false. Permissions
    // default to open and the maximum length to 20.
    static const qx_arg_t allowed[] = {
        {QX_QSTR_cls, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_service, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_uuid, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_properties, QX_ARG_KW_ONLY | QX_ARG_INT, {}},
        {QX_QSTR_read_perm, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(SECURITY_MODE_OPEN)},
        {QX_QSTR_write_perm, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(SECURITY_MODE_OPEN)},
        {QX_QSTR_max_length, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(20)},
        {QX_QSTR_fixed_length, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
        {QX_QSTR_initial_value, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_user_description, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    // The size 10 is written here and again in the parse call; both must grow with the table and
    // the enum.
    qx_arg_val_t vals[10];
    qx_arg_parse_all(n_args, args, kw_args, 10, allowed, vals);
    // The validator returns the object it checked, so the cast is applied only to a real Service;
    // the UUID below is handled the same way.
    auto* service = static_cast<bleio_service_obj_t*>(
        QX_OBJ_TO_PTR(qx_arg_validate_type(vals[ARG_service].u_obj, &bleio_service_type, QX_QSTR_service)));
    auto* uuid = static_cast<bleio_uuid_obj_t*>(
        QX_OBJ_TO_PTR(qx_arg_validate_type(vals[ARG_uuid].u_obj, &bleio_uuid_type, QX_QSTR_uuid)));
    // Tested at full integer width, because the later cast to uint8_t alone would turn 258 into 2.
    if (vals[ARG_properties].u_int < 0 || vals[ARG_properties].u_int > BLEIO_CHAR_PROP_ALL) {
        qx_arg_error_invalid(QX_QSTR_properties);
    }
    // The permissions, lengths and initial value are checked together by one helper, and
    // construction below uses its result, not the raw arguments.
    bleio_value_args_t value = bleio_value_args_check(vals[ARG_read_perm].u_int, vals[ARG_write_perm].u_int,
                                                      vals[ARG_max_length].u_int, vals[ARG_fixed_length].u_bool,
                                                      vals[ARG_initial_value].u_obj);
    qx_obj_t description = vals[ARG_user_description].u_obj;
    // None means no description and is passed on as it is; anything else must be a string.
    if (description != qx_const_none) {
        qx_arg_validate_type_string(description, QX_QSTR_user_description);
    }
    // The finaliser makes the collector call __del__, which the table below maps to deinit, so an
    // object that is merely dropped is still cleaned up.
    auto* self = qx_obj_malloc_with_finaliser<bleio_characteristic_obj_t>(&bleio_characteristic_type);
    common_hal_bleio_characteristic_construct(self, service, 0, uuid, static_cast<uint8_t>(vals[ARG_properties].u_int),
                                              value.read_perm, value.write_perm, value.max_length,
                                              value.fixed_length, value.initial.buf, value.initial.len,
                                              description);
    return QX_OBJ_FROM_PTR(self);
}
// The minimum of three covers the class, the service and the UUID; everything after them is
// keyword-only.
QX_DEFINE_CONST_FUN_OBJ_KW(characteristic_add_to_service_fun_obj, 3, characteristic_add_to_service);
QX_DEFINE_CONST_CLASSMETHOD_OBJ(characteristic_add_to_service_obj, &characteristic_add_to_service_fun_obj);

// Does not go through live, since it can run twice on one object: once when the program calls it
// and again from __del__ at collection. The port's deinit therefore has to accept an object that
// is already deinitialised.
qx_obj_t characteristic_deinit(qx_obj_t self_in) {
    common_hal_bleio_characteristic_deinit(static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_deinit_obj, characteristic_deinit);

qx_obj_t characteristic_get_properties(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(live(self_in)->props);
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_get_properties_obj, characteristic_get_properties);
QX_DEFINE_CONST_PROPERTY(characteristic_properties_obj, QX_ROM_PTR(&characteristic_get_properties_obj), QX_ROM_NONE);

qx_obj_t characteristic_get_uuid(qx_obj_t self_in) {
    return bleio_obj_or_none(live(self_in)->uuid);
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_get_uuid_obj, characteristic_get_uuid);
QX_DEFINE_CONST_PROPERTY(characteristic_uuid_obj, QX_ROM_PTR(&characteristic_get_uuid_obj), QX_ROM_NONE);

// Hands out a tuple, not the internal list, so a program cannot add or remove descriptors through
// the result.
qx_obj_t characteristic_get_descriptors(qx_obj_t self_in) {
    qx_obj_t list = live(self_in)->descriptor_list;
    // The list may be null, and then the shared empty tuple is returned without allocating.
    if (list == QX_OBJ_NULL) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_tuple_obj);
    }
    size_t len = 0;
    qx_obj_t* items = nullptr;
    qx_obj_list_get(list, &len, &items);
    return qx_obj_new_tuple(len, items);
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_get_descriptors_obj, characteristic_get_descriptors);
QX_DEFINE_CONST_PROPERTY(characteristic_descriptors_obj, QX_ROM_PTR(&characteristic_get_descriptors_obj), QX_ROM_NONE);

// The value is read into a stack buffer and copied to a new bytearray, as the buffer is gone on
// return. Changing that bytearray does not write the characteristic; only assigning to value does.
// A read is limited to BLEIO_VALUE_READ_MAX bytes.
qx_obj_t characteristic_get_value(qx_obj_t self_in) {
    uint8_t buf[BLEIO_VALUE_READ_MAX];
    size_t n = common_hal_bleio_characteristic_get_value(live(self_in), buf, sizeof buf);
    return qx_obj_new_bytearray(n, buf);
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_get_value_obj, characteristic_get_value);

qx_obj_t characteristic_set_value(qx_obj_t self_in, qx_obj_t value) {
    // Checked before the buffer is taken, so a deinitialised characteristic raises its own error
    // even if the value is also of a wrong type.
    bleio_characteristic_obj_t* self = live(self_in);
    qx_buffer_info_t info;
    qx_get_buffer_raise(value, &info, QX_BUFFER_READ);
    common_hal_bleio_characteristic_set_value(self, static_cast<const uint8_t*>(info.buf), info.len);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(characteristic_set_value_obj, characteristic_set_value);
QX_DEFINE_CONST_PROPERTY(characteristic_value_obj, QX_ROM_PTR(&characteristic_get_value_obj),
                         QX_ROM_PTR(&characteristic_set_value_obj));

// Self is the first row of the table, so all arguments are parsed together and live runs
// afterwards. Both flags default to false, so a call without them passes false for each.
qx_obj_t characteristic_set_cccd(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_self, ARG_notify, ARG_indicate };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_self, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_notify, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
        {QX_QSTR_indicate, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    common_hal_bleio_characteristic_set_cccd(live(vals[ARG_self].u_obj), vals[ARG_notify].u_bool,
                                             vals[ARG_indicate].u_bool);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(characteristic_set_cccd_obj, 1, characteristic_set_cccd);

// Reads the uuid without live, so a deinitialised characteristic can still be printed, which helps
// when debugging.
void characteristic_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    bleio_uuid_obj_t* uuid = static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(self_in))->uuid;
    bleio_print_with_uuid(print, "Characteristic", uuid, kind);
}

// __del__ and deinit share one function object. The integer constants are the values for the
// properties argument of add_to_service, in the same encoding that the properties attribute
// returns.
constexpr qx_rom_map_elem_t characteristic_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&characteristic_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_add_to_service), QX_ROM_PTR(&characteristic_add_to_service_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&characteristic_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_descriptors), QX_ROM_PTR(&characteristic_descriptors_obj)},
    {QX_ROM_QSTR(QX_QSTR_properties), QX_ROM_PTR(&characteristic_properties_obj)},
    {QX_ROM_QSTR(QX_QSTR_uuid), QX_ROM_PTR(&characteristic_uuid_obj)},
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&characteristic_value_obj)},
    {QX_ROM_QSTR(QX_QSTR_set_cccd), QX_ROM_PTR(&characteristic_set_cccd_obj)},
    {QX_ROM_QSTR(QX_QSTR_BROADCAST), QX_ROM_INT(BLEIO_CHAR_PROP_BROADCAST)},
    {QX_ROM_QSTR(QX_QSTR_INDICATE), QX_ROM_INT(BLEIO_CHAR_PROP_INDICATE)},
    {QX_ROM_QSTR(QX_QSTR_NOTIFY), QX_ROM_INT(BLEIO_CHAR_PROP_NOTIFY)},
    {QX_ROM_QSTR(QX_QSTR_READ), QX_ROM_INT(BLEIO_CHAR_PROP_READ)},
    {QX_ROM_QSTR(QX_QSTR_WRITE), QX_ROM_INT(BLEIO_CHAR_PROP_WRITE)},
    {QX_ROM_QSTR(QX_QSTR_WRITE_NO_RESPONSE), QX_ROM_INT(BLEIO_CHAR_PROP_WRITE_NO_RESPONSE)},
};
QX_DEFINE_CONST_DICT(characteristic_locals, characteristic_locals_table);

}  // namespace

// Without a make_new slot, calling the class creates nothing; Python code goes through
// add_to_service. The flag is needed for the property objects in the table.
QX_DEFINE_CONST_OBJ_TYPE(bleio_characteristic_type, QX_QSTR_Characteristic, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(print, characteristic_print), QX_SLOT(locals_dict, &characteristic_locals));

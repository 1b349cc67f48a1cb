/*
 * _bleio.Address's Python face: printed most significant byte first, as
 * addresses are written, while address_bytes keep the air's order.
 */
#include <cstring>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "shared-bindings/_bleio/value_ops.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"

namespace {

// An unchecked cast: self must already be an Address.
bleio_address_obj_t* address_of(qx_obj_t obj) {
    return static_cast<bleio_address_obj_t*>(QX_OBJ_TO_PTR(obj));
}

// Checks everything before allocating, so a wrong length or type raises without leaving an object
// behind.
qx_obj_t address_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_address, ARG_address_type };
    // The type may be given by position or by name, and is public when omitted.
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_address, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_address_type, QX_ARG_INT, qx_arg_default_int(BLEIO_ADDRESS_TYPE_PUBLIC)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    // No self precedes the arguments of a constructor, so parsing starts at the first one.
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[ARG_address].u_obj, &info, QX_BUFFER_READ);
    // The length must match exactly, because the construct call below gets only a pointer and no
    // length.
    qx_arg_validate_length(info.len, BLEIO_ADDRESS_BYTES, QX_QSTR_address);
    // A plain range check works only while the type constants are consecutive between these two
    // ends; a new type outside them needs a new bound.
    auto address_type = static_cast<uint8_t>(qx_arg_validate_int_range(
        args[ARG_address_type].u_int, BLEIO_ADDRESS_TYPE_PUBLIC, BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_NON_RESOLVABLE,
        QX_QSTR_address_type));
    auto* self = qx_obj_malloc<bleio_address_obj_t>(type);
    common_hal_bleio_address_construct(self, static_cast<const uint8_t*>(info.buf), address_type);
    return self;
}

void address_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    const uint8_t* b = common_hal_bleio_address_get_bytes(address_of(self_in));
    // The bytes 1, 2, 3, 4, 5, 6 print as 06:05:04:03:02:01. The type is not shown, so two unequal
    // addresses can print alike.
    qx_printf(print, "<Address %02x:%02x:%02x:%02x:%02x:%02x>", b[5], b[4], b[3], b[2], b[1], b[0]);
}

// The same bytes with a different type make a different address.
bool address_equal(const bleio_address_obj_t* a, const bleio_address_obj_t* b) {
    return a->type == b->type && memcmp(a->bytes, b->bytes, BLEIO_ADDRESS_BYTES) == 0;
}

// Uses the same two fields as address_equal, so equal addresses hash alike, as dict and set
// lookups require. Change the two functions together.
qx_int_t address_hash(const bleio_address_obj_t* self) {
    return qstr_compute_hash(self->bytes, BLEIO_ADDRESS_BYTES) ^ self->type;
}

// Gives the stored order, the reverse of the printed one, which is also the order the constructor
// takes.
qx_obj_t address_get_address_bytes(qx_obj_t self_in) {
    return qx_obj_new_bytes(common_hal_bleio_address_get_bytes(address_of(self_in)), BLEIO_ADDRESS_BYTES);
}
QX_DEFINE_CONST_FUN_OBJ_1(address_get_address_bytes_obj, address_get_address_bytes);
QX_DEFINE_CONST_PROPERTY(address_address_bytes_obj, QX_ROM_PTR(&address_get_address_bytes_obj), QX_ROM_NONE);

qx_obj_t address_get_type(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_bleio_address_get_type(address_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(address_get_type_obj, address_get_type);
QX_DEFINE_CONST_PROPERTY(address_type_obj, QX_ROM_PTR(&address_get_type_obj), QX_ROM_NONE);

// The type constants sit beside the properties, and the type property returns one of these
// numbers.
const qx_rom_map_elem_t address_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_address_bytes), QX_ROM_PTR(&address_address_bytes_obj)},
    {QX_ROM_QSTR(QX_QSTR_type), QX_ROM_PTR(&address_type_obj)},
    {QX_ROM_QSTR(QX_QSTR_PUBLIC), QX_ROM_INT(BLEIO_ADDRESS_TYPE_PUBLIC)},
    {QX_ROM_QSTR(QX_QSTR_RANDOM_STATIC), QX_ROM_INT(BLEIO_ADDRESS_TYPE_RANDOM_STATIC)},
    {QX_ROM_QSTR(QX_QSTR_RANDOM_PRIVATE_RESOLVABLE), QX_ROM_INT(BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_RESOLVABLE)},
    {QX_ROM_QSTR(QX_QSTR_RANDOM_PRIVATE_NON_RESOLVABLE),
     QX_ROM_INT(BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_NON_RESOLVABLE)},
};
QX_DEFINE_CONST_DICT(address_locals_dict, address_locals_table);

}  // namespace

// The shared operator templates are instantiated with address_equal and address_hash. The equality
// flag lets a comparison reach binary_op even when the other operand is of another type.
QX_DEFINE_CONST_OBJ_TYPE(bleio_address_type, QX_QSTR_Address,
                         QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE | QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, address_make_new), QX_SLOT(print, address_print),
                         QX_SLOT(binary_op, (bleio_value_binary_op<bleio_address_obj_t, address_equal>)),
                         QX_SLOT(unary_op, (bleio_value_unary_op<bleio_address_obj_t, address_hash>)),
                         QX_SLOT(locals_dict, &address_locals_dict));

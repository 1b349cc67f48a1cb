/*
 * _bleio.UUID's Python face. The text form is read most significant byte
 * first, the buffer form is taken as it stands (already little-endian).
 */
#include <cstring>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "shared-bindings/_bleio/value_ops.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/argcheck.h"
#include "py/charclass.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Builds UUID objects from an int, a string or a 16-byte buffer, and prints, compares, hashes and
// packs them. The string and buffer forms are brought to one layout, 16 bytes with the least
// significant first, from which uuid16_of_bytes takes the short value; an int supplies only the
// short value. Later methods branch on the record's size field, where 2 marks the 16-bit form.
constexpr size_t uuid_text_length = 36;

// A bare cast; callers must already know that the object is a UUID.
bleio_uuid_obj_t* uuid_of(qx_obj_t obj) {
    return static_cast<bleio_uuid_obj_t*>(QX_OBJ_TO_PTR(obj));
}

// The groups have 8, 4, 4, 4 and 12 digits, so the dashes fall at 8, 8+1+4 = 13, 18 and 23.
bool is_dash_position(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// The text's 32 digits as 16 bytes, the first pair landing in byte 15; false when malformed.
bool parse_uuid_text(const char* text, size_t len, uint8_t uuid128[16]) {
    // 36 characters are 32 digits plus 4 dashes. Checking this first keeps the loop's byte index
    // within 0 to 15.
    if (len != uuid_text_length) {
        return false;
    }
    size_t digits = 0;
    for (size_t i = 0; i < len; i++) {
        unichar c = static_cast<unsigned char>(text[i]);
        if (is_dash_position(i)) {
            if (c != '-') {
                return false;
            }
            continue;
        }
        if (!unichar_isxdigit(c)) {
            return false;
        }
        // Digits 0 and 1 go to byte 15, digits 30 and 31 to byte 0. The first digit of a pair
        // overwrites the byte with its high half and the second is merged in: "1" then "8" gives
        // 0x10, then 0x18.
        uint8_t* byte = &uuid128[15 - digits / 2];
        *byte = static_cast<uint8_t>(digits % 2 == 0 ? unichar_xdigit_value(c) << 4
                                                      : *byte | unichar_xdigit_value(c));
        digits++;
    }
    // 36 positions less 4 dashes leave 32 digits, so a loop that runs to its end meets this.
    return digits == 32;
}

// Bytes 13 and 12 hold the fifth to eighth digits of the text. For "0000180d-..." they are 0x18
// and 0x0d, giving 0x180d.
uint32_t uuid16_of_bytes(const uint8_t* uuid128) {
    return uuid128[12] | static_cast<uint32_t>(uuid128[13]) << 8;
}

qx_obj_t uuid_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // Exactly one positional argument and no keywords, so args[0] exists.
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    auto* self = qx_obj_malloc<bleio_uuid_obj_t>(type);
    qx_obj_t value = args[0];
    if (qx_obj_is_int(value)) {
        qx_int_t uuid16 = qx_arg_validate_int_range(qx_obj_get_int(value), 0, 0xffff, QX_QSTR_value);
        // The null pointer says that there are no 128-bit bytes, only the short value.
        common_hal_bleio_uuid_construct(self, static_cast<uint32_t>(uuid16), nullptr);
        return self;
    }
    uint8_t uuid128[16] = {};
    // Tested ahead of the buffer case, so text is parsed as digits and not taken as raw bytes even
    // if strings also offer a buffer.
    if (qx_obj_is_str(value)) {
        size_t len = 0;
        const char* text = qx_obj_str_get_data(value, &len);
        if (!parse_uuid_text(text, len, uuid128)) {
            qx_raise_ValueError(QX_ERROR_TEXT("UUID string not 'xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx'"));
        }
        common_hal_bleio_uuid_construct(self, uuid16_of_bytes(uuid128), uuid128);
        return self;
    }
    qx_buffer_info_t info;
    // This variant reports failure by its result, which lets the error name all three accepted
    // forms.
    if (!qx_get_buffer(value, &info, QX_BUFFER_READ)) {
        qx_raise_ValueError(QX_ERROR_TEXT("UUID value is not str, int or byte buffer"));
    }
    // The length must be exactly 16; a shorter buffer would make the copy below read past its end.
    qx_arg_validate_length(info.len, sizeof(uuid128), QX_QSTR_value);
    memcpy(uuid128, info.buf, sizeof(uuid128));
    common_hal_bleio_uuid_construct(self, uuid16_of_bytes(uuid128), uuid128);
    return self;
}

void uuid_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    const bleio_uuid_obj_t* self = uuid_of(self_in);
    // The field counts bytes, unlike common_hal_bleio_uuid_get_size, whose result pack_into
    // divides by 8.
    if (self->size == 2) {
        qx_printf(print, "UUID(0x%04x)", self->uuid16);
        return;
    }
    // Runs from byte 15 down to byte 0, the reverse of the placement in parse_uuid_text, so the
    // text comes out most significant digit first.
    const uint8_t* b = self->uuid128;
    qx_printf(print,
              "UUID('%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x')",
              b[15], b[14], b[13], b[12], b[11], b[10], b[9], b[8], b[7], b[6], b[5], b[4], b[3], b[2], b[1],
              b[0]);
}

// A 128-bit UUID hashes to the sum of its eight little-endian halves.
qx_int_t uuid_hash(const bleio_uuid_obj_t* self) {
    if (self->size == 2) {
        return self->uuid16;
    }
    qx_int_t sum = 0;
    for (size_t i = 0; i < sizeof(self->uuid128); i += 2) {
        // The bytes 0x0d, 0x18 add 0x180d. Eight halves come to at most 8 * 0xffff = 524280, so
        // the sum cannot overflow.
        sum += self->uuid128[i] | self->uuid128[i + 1] << 8;
    }
    return sum;
}

qx_obj_t uuid_get_uuid16(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_bleio_uuid_get_uuid16(uuid_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(uuid_get_uuid16_obj, uuid_get_uuid16);
QX_DEFINE_CONST_PROPERTY(uuid_uuid16_obj, QX_ROM_PTR(&uuid_get_uuid16_obj), QX_ROM_NONE);

qx_obj_t uuid_get_uuid128(qx_obj_t self_in) {
    const bleio_uuid_obj_t* self = uuid_of(self_in);
    // AttributeError makes the attribute look absent on a 16-bit UUID, as hasattr would see it.
    if (self->size == 2) {
        qx_raise_msg(&qx_type_AttributeError, QX_ERROR_TEXT("not a 128-bit UUID"));
    }
    // Filled by the port and then copied into a new bytes object, so the result does not alias the
    // record.
    uint8_t uuid128[16];
    common_hal_bleio_uuid_get_uuid128(self, uuid128);
    return qx_obj_new_bytes(uuid128, sizeof(uuid128));
}
QX_DEFINE_CONST_FUN_OBJ_1(uuid_get_uuid128_obj, uuid_get_uuid128);
QX_DEFINE_CONST_PROPERTY(uuid_uuid128_obj, QX_ROM_PTR(&uuid_get_uuid128_obj), QX_ROM_NONE);

qx_obj_t uuid_get_size(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_bleio_uuid_get_size(uuid_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(uuid_get_size_obj, uuid_get_size);
QX_DEFINE_CONST_PROPERTY(uuid_size_obj, QX_ROM_PTR(&uuid_get_size_obj), QX_ROM_NONE);

qx_obj_t uuid_pack_into(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_buffer, ARG_offset };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_offset, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    const bleio_uuid_obj_t* self = uuid_of(pos_args[0]);
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[ARG_buffer].u_obj, &info, QX_BUFFER_WRITE);
    // The offset may equal the buffer length here; the next check then finds 0 bytes left and
    // raises. Bounding it first keeps info.len - offset from wrapping.
    auto offset = static_cast<size_t>(
        qx_arg_validate_int_range(args[ARG_offset].u_int, 0, static_cast<qx_int_t>(info.len), QX_QSTR_offset));
    // Bits become bytes: a 128-bit UUID needs 16. In a 20-byte buffer offset 4 leaves 16 and
    // passes, while offset 5 leaves 15 and raises.
    qx_arg_validate_length_min(info.len - offset, common_hal_bleio_uuid_get_size(self) / 8, QX_QSTR_buffer);
    common_hal_bleio_uuid_pack_into(self, static_cast<uint8_t*>(info.buf) + offset);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(uuid_pack_into_obj, 1, uuid_pack_into);

const qx_rom_map_elem_t uuid_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_uuid16), QX_ROM_PTR(&uuid_uuid16_obj)},
    {QX_ROM_QSTR(QX_QSTR_uuid128), QX_ROM_PTR(&uuid_uuid128_obj)},
    {QX_ROM_QSTR(QX_QSTR_size), QX_ROM_PTR(&uuid_size_obj)},
    {QX_ROM_QSTR(QX_QSTR_pack_into), QX_ROM_PTR(&uuid_pack_into_obj)},
};
QX_DEFINE_CONST_DICT(uuid_locals_dict, uuid_locals_table);

}  // namespace

// The equality flag lets comparisons with other types reach the shared operator, which answers
// False for them. Equality and hash come as a pair so that UUIDs can be dictionary keys; equal
// UUIDs must keep equal hashes.
QX_DEFINE_CONST_OBJ_TYPE(bleio_uuid_type, QX_QSTR_UUID,
                         QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE | QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, uuid_make_new), QX_SLOT(print, uuid_print),
                         QX_SLOT(binary_op, (bleio_value_binary_op<bleio_uuid_obj_t, bleio_uuid_equal>)),
                         QX_SLOT(unary_op, (bleio_value_unary_op<bleio_uuid_obj_t, uuid_hash>)),
                         QX_SLOT(locals_dict, &uuid_locals_dict));

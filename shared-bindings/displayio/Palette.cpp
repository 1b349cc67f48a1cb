/*
 * displayio.Palette: a fixed number of colours read and written by index,
 * each an int 0xRRGGBB or three (or four, with a pad) bytes R, G, B.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/binary.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A plain cast with no type check or subclass lookup: self_in must already be a palette object
// laid out as displayio_palette_t.
displayio_palette_t* native(qx_obj_t self_in) {
    return static_cast<displayio_palette_t*>(QX_OBJ_TO_PTR(self_in));
}

// The colour count is checked before anything is allocated, so a refused count leaves no
// half-built palette. The count is positional or keyword, while dither can only be given by name.
qx_obj_t palette_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_color_count, ARG_dither };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_color_count, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_dither, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // The lower bound of 1 means a palette has at least one entry, so the "length - 1" used as the
    // upper bound in entry_index and palette_index_arg does not drop below 0. It also makes the
    // cast to uint32_t below lossless.
    qx_int_t count = qx_arg_validate_int_range(args[ARG_color_count].u_int, 1, 32767, QX_QSTR_color_count);
    auto* self = qx_obj_malloc<displayio_palette_t>(type);
    common_hal_displayio_palette_construct(self, static_cast<uint32_t>(count), args[ARG_dither].u_bool);
    return self;
}

// Truth is answered as a constant without asking for the length. Operators other than bool and len
// give QX_OBJ_NULL, which marks them as not handled here.
qx_obj_t palette_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_const_true;
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(common_hal_displayio_palette_get_len(native(self_in)));
        default:
            return QX_OBJ_NULL;
    }
}

// Signed 'b' arrays are accepted alongside unsigned ones because color_from reads the raw bytes as
// uint8_t: a stored -1 is read as 0xff.
bool is_byte_code(int typecode) {
    return typecode == 'B' || typecode == 'b' || typecode == QX_BYTEARRAY_TYPECODE;
}

// The colour an item assignment stores, in the order the forms are tried.
uint32_t color_from(qx_obj_t value) {
    // Tuples and lists are turned into a bytes object first, so they share the buffer path and its
    // length check below. An item that does not fit in a byte fails in that conversion. For
    // example, (255, 128, 0) becomes the bytes ff 80 00.
    if (qx_obj_is_type(value, &qx_type_tuple) || qx_obj_is_type(value, &qx_type_list)) {
        value = qx_call_function_1(QX_OBJ_FROM_PTR(&qx_type_bytes), value);
    }
    qx_buffer_info_t info;
    // Buffers are tried before ints, so an object offering a buffer is judged only by the buffer
    // rules and does not fall through to the int path.
    if (qx_get_buffer(value, &info, QX_BUFFER_READ)) {
        if (!is_byte_code(info.typecode)) {
            qx_raise_ValueError(QX_ERROR_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
        }
        if (info.len != 3 && info.len != 4) {
            qx_raise_ValueError(QX_ERROR_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
        }
        // Red lands in the highest byte: ff 80 00 gives 0xff0000 | 0x008000 | 0x00 = 0xff8000. A
        // fourth byte is accepted but not read.
        const auto* b = static_cast<const uint8_t*>(info.buf);
        return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    }
    // Ints beyond the machine word are out of range too, not an overflow.
    qx_int_t color = -1;
    // A value for which the type test is true skips the conversion, so color keeps its starting -1
    // and is refused by the range check below. Other values must convert, or they raise the "must
    // be a buffer, tuple, list, or int" error.
    if (!qx_obj_is_type(value, &qx_type_int) && !qx_obj_get_int_maybe(value, &color)) {
        qx_raise_TypeError(QX_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
    }
    if (color < 0 || color > 0xffffff) {
        qx_raise_TypeError(QX_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
    }
    return static_cast<uint32_t>(color);
}

// Resolves a subscript the way Python sequences do, with negatives counting from the end. With 4
// entries, -1 becomes 3, while -5 becomes -1 and is refused, as is 4. The length is added only
// once, so there is no wrapping round several times.
uint32_t entry_index(displayio_palette_t* self, qx_obj_t index) {
    qx_int_t len = static_cast<qx_int_t>(common_hal_displayio_palette_get_len(self));
    qx_int_t i = qx_obj_get_int(index);
    if (i < 0) {
        i += len;
    }
    return static_cast<uint32_t>(qx_arg_validate_index_range(i, 0, len - 1, QX_QSTR_index));
}

// One entry point for three operations, told apart by value: QX_OBJ_NULL means delete,
// QX_OBJ_SENTINEL means read, and anything else is the colour to store. Deletes and slices are
// turned away before the index is converted.
qx_obj_t palette_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value == QX_OBJ_NULL || qx_obj_is_slice(index)) {
        return QX_OBJ_NULL;
    }
    displayio_palette_t* self = native(self_in);
    uint32_t i = entry_index(self, index);
    if (value == QX_OBJ_SENTINEL) {
        return qx_obj_new_int_from_uint(common_hal_displayio_palette_get_color(self, i));
    }
    // The index has been checked by now, so a bad index is reported before a bad colour, and
    // color_from raises before the palette is touched.
    common_hal_displayio_palette_set_color(self, i, color_from(value));
    return qx_const_none;
}

DISPLAYIO_BOOL_PROPERTY(palette_dither, common_hal_displayio_palette_get_dither,
                        common_hal_displayio_palette_set_dither);

// Index check for the three transparency methods. Unlike entry_index it does not count from the
// end: with 4 entries 0 to 3 pass, and -1 is refused.
uint32_t palette_index_arg(displayio_palette_t* self, qx_obj_t index) {
    qx_int_t i = qx_arg_validate_type_int(index, QX_QSTR_palette_index);
    qx_int_t last = static_cast<qx_int_t>(common_hal_displayio_palette_get_len(self)) - 1;
    return static_cast<uint32_t>(qx_arg_validate_int_range(i, 0, last, QX_QSTR_palette_index));
}

// The index is checked while the arguments are being evaluated, so a bad one raises before the
// palette changes. The two methods below follow the same pattern.
qx_obj_t palette_make_transparent(qx_obj_t self_in, qx_obj_t index) {
    common_hal_displayio_palette_make_transparent(native(self_in), palette_index_arg(native(self_in), index));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

qx_obj_t palette_make_opaque(qx_obj_t self_in, qx_obj_t index) {
    common_hal_displayio_palette_make_opaque(native(self_in), palette_index_arg(native(self_in), index));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

qx_obj_t palette_is_transparent(qx_obj_t self_in, qx_obj_t index) {
    return qx_obj_new_bool(
        common_hal_displayio_palette_is_transparent(native(self_in), palette_index_arg(native(self_in), index)));
}
QX_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

const qx_rom_map_elem_t palette_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_dither), QX_ROM_PTR(&palette_dither_obj)},
    {QX_ROM_QSTR(QX_QSTR_make_transparent), QX_ROM_PTR(&palette_make_transparent_obj)},
    {QX_ROM_QSTR(QX_QSTR_make_opaque), QX_ROM_PTR(&palette_make_opaque_obj)},
    {QX_ROM_QSTR(QX_QSTR_is_transparent), QX_ROM_PTR(&palette_is_transparent_obj)},
};
QX_DEFINE_CONST_DICT(palette_locals_dict, palette_locals_table);

}  // namespace

// Placed outside the anonymous namespace because the module table and the tile grid's shader check
// refer to this type. Iteration is built on subscripting, so it depends on palette_subscr raising
// once the index passes the last entry.
QX_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, QX_QSTR_Palette, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, palette_make_new),
                         QX_SLOT(unary_op, palette_unary_op), QX_SLOT(subscr, palette_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_generic_subscript_getiter),
                         QX_SLOT(locals_dict, &palette_locals_dict));

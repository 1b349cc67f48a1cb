/*
 * brindlex_pixelbuf.PixelBuf's Python face. Members take the Python object
 * and find the native part from it, so a subclass (which supplies
 * `_transmit`) works through every member, the subscript included.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/brindlex_pixelbuf/PixelBuf.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = pixelbuf_pixelbuf_obj_t;

// A buffer's bytes, or none for an object that has no buffer.
void bytes_of(qx_obj_t obj, const uint8_t** data, size_t* len) {
    qx_buffer_info_t info;
    // An object without a buffer, such as an int, is treated like None and raises no error here.
    // On success only the pointer and length are taken, so the bytes still belong to the caller's
    // object.
    if (obj != qx_const_none && qx_get_buffer(obj, &info, QX_BUFFER_READ)) {
        *data = static_cast<const uint8_t*>(info.buf);
        *len = info.len;
        return;
    }
    *data = nullptr;
    *len = 0;
}

// None stands for full brightness, 1.0. Other values are converted to float and passed on with no
// range check at this point.
qx_float_t brightness_of(qx_obj_t b) {
    if (b == qx_const_none) {
        return 1.0f;
    }
    return qx_obj_get_float(b);
}

qx_obj_t pixelbuf_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // The order must match the table below, as these index the parsed values.
    enum { ARG_size, ARG_byteorder, ARG_brightness, ARG_auto_write, ARG_header, ARG_trailer };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_size, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_byteorder, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_QSTR(QX_QSTR_BGR)}},
        {QX_QSTR_brightness, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_auto_write, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_header, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_trailer, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Zero is accepted and gives an empty buffer. A negative size is refused before the cast,
    // which would otherwise turn it into a huge count.
    auto size = static_cast<size_t>(qx_arg_validate_int_min(args[ARG_size].u_int, 0, QX_QSTR_size));
    pixelbuf_byteorder_details_t order;
    pixelbuf_parse_byteorder(args[ARG_byteorder].u_obj, &order);
    qx_float_t brightness = brightness_of(args[ARG_brightness].u_obj);
    const uint8_t* header;
    const uint8_t* trailer;
    size_t header_len, trailer_len;
    bytes_of(args[ARG_header].u_obj, &header, &header_len);
    bytes_of(args[ARG_trailer].u_obj, &trailer, &trailer_len);
    // Allocation comes after the size, byte order and brightness have been checked or converted,
    // so an argument refused there leaves no half-built object behind.
    auto* self = qx_obj_malloc<self_t>(type);
    common_hal_brindlex_pixelbuf_pixelbuf_construct(self, size, &order, args[ARG_auto_write].u_bool, brightness,
                                                    header, header_len, trailer, trailer_len);
    return self;
}

qx_obj_t pixelbuf_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    switch (op) {
        case QX_UNARY_OP_BOOL:
            // Answered apart from the length, so a PixelBuf of size 0 is still true although its
            // len is 0.
            return qx_const_true;
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(common_hal_brindlex_pixelbuf_pixelbuf_get_len(self_in)));
        default:
            // Null tells the runtime that the operator is not supported.
            return QX_OBJ_NULL;
    }
}

// Builds a tuple with one entry per selected pixel, each read through the same getter as a single
// index. When n is 0 the loop does not run and the tuple is empty.
qx_obj_t get_slice(qx_obj_t self_in, size_t start, qx_int_t step, size_t n) {
    qx_obj_t tuple = qx_obj_new_tuple(n, nullptr);
    qx_obj_t* items = static_cast<qx_obj_tuple_t*>(QX_OBJ_TO_PTR(tuple))->items;
    for (size_t k = 0; k < n; ++k) {
        // A negative step becomes a large unsigned number, and the sum wraps back to the right
        // index. With start 4, step -2 and n 3, the pixels read are 4, 2 and 0.
        items[k] = common_hal_brindlex_pixelbuf_pixelbuf_get_pixel(self_in, start + k * static_cast<size_t>(step));
    }
    return tuple;
}

// Accepts either one colour per pixel or a flat run of components, told apart by length alone. For
// 2 pixels of 3 bytes, 2 values are colours and 6 are components; a length of 3 is an error. The
// values must therefore have a length, so a bare generator will not do.
void set_slice(qx_obj_t self_in, size_t start, qx_int_t step, size_t n, qx_obj_t values) {
    size_t given = static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(qx_obj_len(values)));
    size_t flat = n * common_hal_brindlex_pixelbuf_pixelbuf_get_bpp(self_in);
    if (given != n && given != flat) {
        pixelbuf_raise_unmatched(n, given);
    }
    // The last argument marks flat input: past the check above, a count other than n can only be n
    // times bpp.
    common_hal_brindlex_pixelbuf_pixelbuf_set_pixels(self_in, start, step, values, given != n);
}

// Serves load, store and delete through one entry point, told apart by value: null means delete,
// the sentinel means load, and anything else is the value to store.
qx_obj_t pixelbuf_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    // Deleting is refused first, so that the null never reaches the store paths below as if it
    // were a colour.
    if (value == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    size_t len = common_hal_brindlex_pixelbuf_pixelbuf_get_len(self_in);
    if (qx_obj_is_slice(index)) {
        size_t start;
        qx_int_t step;
        // Turns the slice into a first index, a signed step and a pixel count, which both slice
        // helpers work from.
        size_t n = pixelbuf_slice_len(len, index, &start, &step);
        if (value == QX_OBJ_SENTINEL) {
            return get_slice(self_in, start, step, n);
        }
        set_slice(self_in, start, step, n, value);
        return qx_const_none;
    }
    // Checks the index against the current length, so the pixel calls below get a plain position.
    size_t at = qx_get_index(qx_obj_get_type(self_in), len, index, false);
    if (value == QX_OBJ_SENTINEL) {
        return common_hal_brindlex_pixelbuf_pixelbuf_get_pixel(self_in, at);
    }
    common_hal_brindlex_pixelbuf_pixelbuf_set_pixel(self_in, at, value);
    // Shown only after the store, so the new colour is part of what goes out. With auto_write off,
    // the change waits for a call to show.
    if (common_hal_brindlex_pixelbuf_pixelbuf_get_auto_write(self_in)) {
        common_hal_brindlex_pixelbuf_pixelbuf_show(self_in);
    }
    return qx_const_none;
}

qx_obj_t pixelbuf_get_bpp(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_brindlex_pixelbuf_pixelbuf_get_bpp(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelbuf_get_bpp_obj, pixelbuf_get_bpp);
// No setter is given, so bpp is read-only from Python.
QX_DEFINE_CONST_PROPERTY(pixelbuf_bpp_obj, QX_ROM_PTR(&pixelbuf_get_bpp_obj), QX_ROM_NONE);

qx_obj_t pixelbuf_get_brightness(qx_obj_t self_in) {
    return qx_obj_new_float(common_hal_brindlex_pixelbuf_pixelbuf_get_brightness(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelbuf_get_brightness_obj, pixelbuf_get_brightness);

// Needs a number: the constructor's reading of None as 1.0 does not apply here.
qx_obj_t pixelbuf_set_brightness(qx_obj_t self_in, qx_obj_t value) {
    common_hal_brindlex_pixelbuf_pixelbuf_set_brightness(self_in, qx_obj_get_float(value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pixelbuf_set_brightness_obj, pixelbuf_set_brightness);
QX_DEFINE_CONST_PROPERTY(pixelbuf_brightness_obj, QX_ROM_PTR(&pixelbuf_get_brightness_obj),
                         QX_ROM_PTR(&pixelbuf_set_brightness_obj));

qx_obj_t pixelbuf_get_auto_write(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_brindlex_pixelbuf_pixelbuf_get_auto_write(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelbuf_get_auto_write_obj, pixelbuf_get_auto_write);

// Goes by truth value, so any object will do: 1 turns auto_write on, and 0 or None turns it off.
qx_obj_t pixelbuf_set_auto_write(qx_obj_t self_in, qx_obj_t value) {
    common_hal_brindlex_pixelbuf_pixelbuf_set_auto_write(self_in, qx_obj_is_true(value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pixelbuf_set_auto_write_obj, pixelbuf_set_auto_write);
QX_DEFINE_CONST_PROPERTY(pixelbuf_auto_write_obj, QX_ROM_PTR(&pixelbuf_get_auto_write_obj),
                         QX_ROM_PTR(&pixelbuf_set_auto_write_obj));

qx_obj_t pixelbuf_get_byteorder(qx_obj_t self_in) {
    return common_hal_brindlex_pixelbuf_pixelbuf_get_byteorder_string(self_in);
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelbuf_get_byteorder_obj, pixelbuf_get_byteorder);
// Read-only as well: the byte order is chosen in the constructor and has no setter here.
QX_DEFINE_CONST_PROPERTY(pixelbuf_byteorder_obj, QX_ROM_PTR(&pixelbuf_get_byteorder_obj), QX_ROM_NONE);

qx_obj_t pixelbuf_show(qx_obj_t self_in) {
    common_hal_brindlex_pixelbuf_pixelbuf_show(self_in);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelbuf_show_obj, pixelbuf_show);

// The colour is handed over unparsed, so its accepted forms are decided in the shared module.
qx_obj_t pixelbuf_fill(qx_obj_t self_in, qx_obj_t color) {
    common_hal_brindlex_pixelbuf_pixelbuf_fill(self_in, color);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pixelbuf_fill_obj, pixelbuf_fill);

// Properties and methods share this one table; a property's entry is an object holding its getter
// and, where there is one, its setter.
const qx_rom_map_elem_t pixelbuf_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_auto_write), QX_ROM_PTR(&pixelbuf_auto_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_bpp), QX_ROM_PTR(&pixelbuf_bpp_obj)},
    {QX_ROM_QSTR(QX_QSTR_brightness), QX_ROM_PTR(&pixelbuf_brightness_obj)},
    {QX_ROM_QSTR(QX_QSTR_byteorder), QX_ROM_PTR(&pixelbuf_byteorder_obj)},
    {QX_ROM_QSTR(QX_QSTR_show), QX_ROM_PTR(&pixelbuf_show_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill), QX_ROM_PTR(&pixelbuf_fill_obj)},
};
QX_DEFINE_CONST_DICT(pixelbuf_locals_dict, pixelbuf_locals_table);

}  // namespace

// The special accessors flag is needed because the locals table holds properties, whose getters
// and setters must run on attribute access. The generic getiter makes a for loop read through
// pixelbuf_subscr, so a change to single-index loads affects iteration too.
QX_DEFINE_CONST_OBJ_TYPE(pixelbuf_pixelbuf_type, QX_QSTR_PixelBuf, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, pixelbuf_make_new), QX_SLOT(unary_op, pixelbuf_unary_op),
                         QX_SLOT(subscr, pixelbuf_subscr), QX_SLOT_ITER_GETITER(qx_obj_generic_subscript_getiter),
                         QX_SLOT(locals_dict, &pixelbuf_locals_dict));

/*
 * displayio.Bitmap: a bitmap sized from the number of values it must hold,
 * addressed by linear index or (x, y). Every member but deinit refuses a
 * deinitialised bitmap; the buffer protocol offers none.
 */
#include <algorithm>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Checks the Python arguments of a bitmap and hands them to the common_hal functions that work on
// its pixels. Construction turns the number of values into a bit depth, and that depth later
// bounds what a subscript store or fill accepts. Subscripting, fill and dirty go through live()
// first, which returns the native struct or raises; deinit and the buffer slot skip it. A
// subscript is resolved by point_of into an (x, y) point before the pixel is read or written.
displayio_bitmap_t* live(qx_obj_t self_in) {
    auto* self = static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(self_in));
    if (common_hal_displayio_bitmap_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// 1, 2, 4, 8 then 16 bits: the least depth that holds value_count values.
uint32_t depth_for(qx_int_t value_count) {
    // The largest value to store is value_count - 1, and the depth grows until shifting by it
    // leaves nothing. For 5 values, 4 >> 1 is 2 and 4 >> 2 is 1, but 4 >> 4 is 0, so the depth is
    // 4. For 257 values, 256 >> 8 is still 1, so the depth is 16.
    uint32_t bits = 1;
    // The subtraction needs a count of at least 1, or it would wrap round; bitmap_make_new checks
    // this before the call.
    while ((static_cast<uint32_t>(value_count) - 1) >> bits != 0) {
        bits = bits < 8 ? bits * 2 : bits + 8;
    }
    return bits;
}

qx_obj_t bitmap_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(3, 3, false));
    // The limit of 32767 on each side keeps every coordinate within int16_t, the type point_t
    // uses. A side of 0 is accepted and gives an empty bitmap.
    qx_int_t width = qx_arg_validate_int_range(qx_obj_get_int(args[0]), 0, 32767, QX_QSTR_width);
    qx_int_t height = qx_arg_validate_int_range(qx_obj_get_int(args[1]), 0, 32767, QX_QSTR_height);
    qx_int_t value_count = qx_arg_validate_int_range(qx_obj_get_int(args[2]), 1, 65536, QX_QSTR_value_count);
    // Allocation waits until all three arguments have passed, so a refused argument never leaves
    // an unconstructed object with a finaliser.
    auto* self = qx_obj_malloc_with_finaliser<displayio_bitmap_t>(type);
    common_hal_displayio_bitmap_construct(self, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                          depth_for(value_count));
    return self;
}

qx_int_t max_value(const displayio_bitmap_t* self) {
    // The shift is done in 64 bits so that a depth of 32 would not overflow, and the result is
    // capped to fit a signed 32-bit integer. A depth of 4 gives 15 and a depth of 16 gives 65535.
    return static_cast<qx_int_t>(std::min<int64_t>((int64_t{1} << self->bits_per_value) - 1, INT32_MAX));
}

[[noreturn]] void raise_index_range(qstr name, int64_t max) {
    qx_raise_IndexError_varg(QX_ERROR_TEXT("%q must be %d-%d"), name, 0, static_cast<int>(max));
}

// Negative coordinates are refused, not counted from the far edge. A size of 0 refuses every
// coordinate.
qx_int_t coordinate(qx_obj_t v, uint16_t size, qstr name) {
    qx_int_t c = qx_obj_get_int(v);
    if (c < 0 || c >= size) {
        raise_index_range(name, int64_t{size} - 1);
    }
    return c;
}

struct point_t {
    int16_t x;
    int16_t y;
};

point_t point_of(const displayio_bitmap_t* self, qx_obj_t index) {
    qx_int_t i;
    // An integer is taken as a linear index; anything else must be a sequence of exactly two
    // items, x then y.
    if (qx_obj_get_int_maybe(index, &i)) {
        // For an empty bitmap count is 0, so every index is refused here and the division by width
        // below never sees a zero.
        int64_t count = int64_t{self->width} * self->height;
        if (i < 0 || i >= count) {
            raise_index_range(QX_QSTR_index, count - 1);
        }
        // Pixels are numbered row by row from the top left: in a bitmap 10 wide, index 23 is x =
        // 3, y = 2.
        return {static_cast<int16_t>(i % self->width), static_cast<int16_t>(i / self->width)};
    }
    qx_obj_t* items;
    qx_obj_get_array_fixed_n(index, 2, &items);
    qx_int_t x = coordinate(items[0], self->width, QX_QSTR_x);
    qx_int_t y = coordinate(items[1], self->height, QX_QSTR_y);
    return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

qx_obj_t bitmap_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    // One slot serves all three forms of subscript: QX_OBJ_NULL means delete, QX_OBJ_SENTINEL
    // means read, and anything else is a value to store. Storing None is refused with the same
    // message as a delete, and this check comes even before the one for a deinitialised bitmap.
    if (value == QX_OBJ_NULL || value == qx_const_none) {
        qx_raise_AttributeError(QX_ERROR_TEXT("Cannot delete values"));
    }
    displayio_bitmap_t* self = live(self_in);
    if (qx_obj_is_slice(index)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("Slices not supported"));
    }
    point_t p = point_of(self, index);
    if (value == QX_OBJ_SENTINEL) {
        return qx_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, p.x, p.y));
    }
    // The bound comes from the depth and not from the value_count given at construction: a bitmap
    // made for 5 values has 4 bits, so 15 is accepted.
    qx_int_t v = qx_arg_validate_int_range(qx_obj_get_int(value), 0, max_value(self), QX_QSTR_value);
    common_hal_displayio_bitmap_set_pixel(self, p.x, p.y, static_cast<uint32_t>(v));
    return qx_const_none;
}

DISPLAYIO_READ_ONLY_PROPERTY(bitmap_width, QX_OBJ_NEW_SMALL_INT, common_hal_displayio_bitmap_get_width);
DISPLAYIO_READ_ONLY_PROPERTY(bitmap_height, QX_OBJ_NEW_SMALL_INT, common_hal_displayio_bitmap_get_height);
DISPLAYIO_READ_ONLY_PROPERTY(bitmap_bits_per_value, QX_OBJ_NEW_SMALL_INT,
                             common_hal_displayio_bitmap_get_bits_per_value);

qx_obj_t bitmap_fill(qx_obj_t self_in, qx_obj_t value_in) {
    displayio_bitmap_t* self = live(self_in);
    qx_int_t v = qx_arg_validate_int_range(qx_obj_get_int(value_in), 0, max_value(self), QX_QSTR_value);
    common_hal_displayio_bitmap_fill(self, static_cast<uint32_t>(v));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

// Coordinates beyond 16 bits lie outside every bitmap: clamping keeps them so.
int16_t clamp16(qx_int_t v) {
    // A plain cast would turn 65536 into 0, a real column. The clamp gives 32767, while the last
    // possible column is 32766.
    return static_cast<int16_t>(std::clamp<qx_int_t>(v, INT16_MIN, INT16_MAX));
}

qx_obj_t bitmap_dirty(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_self, ARG_x1, ARG_y1, ARG_x2, ARG_y2 };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x1, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y1, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_x2, QX_ARG_INT, qx_arg_default_int(-1)},
        {QX_QSTR_y2, QX_ARG_INT, qx_arg_default_int(-1)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* self = live(args[ARG_self].u_obj);
    // An x2 or y2 of -1, also the default, stands for the far edge: on a bitmap 100 wide, x2
    // becomes 100, one past the last column.
    qx_int_t x2 = args[ARG_x2].u_int == -1 ? self->width : args[ARG_x2].u_int;
    qx_int_t y2 = args[ARG_y2].u_int == -1 ? self->height : args[ARG_y2].u_int;
    displayio_bitmap_set_dirty(self, clamp16(args[ARG_x1].u_int), clamp16(args[ARG_y1].u_int), clamp16(x2),
                               clamp16(y2));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

// Does not go through live(), so a second call, as when __del__ follows an explicit deinit, is not
// refused here. The locals table uses this one function for both names.
qx_obj_t bitmap_deinit(qx_obj_t self_in) {
    common_hal_displayio_bitmap_deinit(static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

// Skips live() as well: the common_hal result goes back to the caller unchanged instead of an
// exception being raised here.
int bitmap_get_buffer(qx_obj_t self_in, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    return common_hal_displayio_bitmap_get_buffer(static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(self_in)), bufinfo,
                                                  flags);
}

const qx_rom_map_elem_t bitmap_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&bitmap_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&bitmap_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_bits_per_value), QX_ROM_PTR(&bitmap_bits_per_value_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill), QX_ROM_PTR(&bitmap_fill_obj)},
    {QX_ROM_QSTR(QX_QSTR_dirty), QX_ROM_PTR(&bitmap_dirty_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&bitmap_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&bitmap_deinit_obj)},
};
QX_DEFINE_CONST_DICT(bitmap_locals_dict, bitmap_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, QX_QSTR_Bitmap, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, bitmap_make_new),
                         QX_SLOT(subscr, bitmap_subscr), QX_SLOT(buffer, bitmap_get_buffer),
                         QX_SLOT(locals_dict, &bitmap_locals_dict));

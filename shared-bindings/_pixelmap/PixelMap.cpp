// _pixelmap.PixelMap's Python face: a view of a PixelBuf by item.
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/_pixelmap/PixelMap.h"
#include "shared-module/brindlex_pixelbuf/PixelBuf.h"

namespace {

using self_t = pixelmap_pixelmap_obj_t;

// Lets Python treat chosen pixels of a PixelBuf as a sequence of items that can be indexed,
// sliced, filled and iterated. Construction ties a pixel buffer to a tuple of indices; item, slice
// and fill operations then go to the shared module with positions counted in map items. The bpp,
// byteorder and show members bypass the map and act on the underlying buffer. Every method reaches
// its record through native, an unchecked cast.
self_t* native(qx_obj_t self_in) {
    return static_cast<self_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_obj_t pixelmap_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_pixelbuf, ARG_indices };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_pixelbuf, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_indices, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t pixelbuf = args[ARG_pixelbuf].u_obj;
    // The cast to the native base also accepts instances of Python subclasses. When it fails, the
    // validator is called just for its standard type error, since an exact PixelBuf would have
    // passed the cast.
    if (qx_obj_cast_to_native_base(pixelbuf, &pixelbuf_pixelbuf_type) == QX_OBJ_NULL) {
        qx_arg_validate_type(pixelbuf, &pixelbuf_pixelbuf_type, QX_QSTR_pixelbuf);
    }
    // Lists are refused; a tuple cannot be resized or have its entries replaced after the map is
    // built.
    qx_obj_t indices = qx_arg_validate_type(args[ARG_indices].u_obj, &qx_type_tuple, QX_QSTR_indices);
    auto* self = qx_obj_malloc<self_t>(type);
    // The object passed on is the one the caller gave, which may be a subclass instance, not the
    // result of the cast.
    shared_module_pixelmap_pixelmap_construct(self, pixelbuf, indices);
    return self;
}

qx_obj_t pixelmap_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    switch (op) {
        case QX_UNARY_OP_BOOL:
            // A map is true even with no items, where Python would otherwise fall back on its
            // length.
            return qx_const_true;
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(native(self_in)->len));
        default:
            return QX_OBJ_NULL;
    }
}

// One slot serves three operations, told apart by value: null means delete, the sentinel means
// read, and anything else is the value to store.
qx_obj_t pixelmap_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value == QX_OBJ_NULL) {
        // A null result reports the operation as unsupported, so del map[i] fails.
        return QX_OBJ_NULL;
    }
    self_t* self = native(self_in);
    if (qx_obj_is_slice(index)) {
        size_t start;
        qx_int_t step;
        // The slice is resolved against the map's length, not the buffer's. With 10 items, [2:8:2]
        // gives start 2, step 2 and n 3, for items 2, 4 and 6.
        size_t n = pixelbuf_slice_len(self->len, index, &start, &step);
        if (value == QX_OBJ_SENTINEL) {
            return shared_module_pixelmap_pixelmap_getslice(self, start, step, n);
        }
        shared_module_pixelmap_pixelmap_setslice(self, start, step, n, value);
        return qx_const_none;
    }
    // The index goes on exactly as given, negative or too large; no range check happens at this
    // level.
    qx_int_t i = qx_obj_get_int(index);
    if (value == QX_OBJ_SENTINEL) {
        return shared_module_pixelmap_pixelmap_getitem(self, i);
    }
    shared_module_pixelmap_pixelmap_setitem(self, i, value);
    return qx_const_none;
}

qx_obj_t pixelmap_get_auto_write(qx_obj_t self_in) {
    return qx_obj_new_bool(shared_module_pixelmap_pixelmap_auto_write_get(native(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelmap_get_auto_write_obj, pixelmap_get_auto_write);

qx_obj_t pixelmap_set_auto_write(qx_obj_t self_in, qx_obj_t value) {
    // Any Python value is accepted and judged by its truth, so 0 and None turn the setting off.
    shared_module_pixelmap_pixelmap_auto_write_set(native(self_in), qx_obj_is_true(value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pixelmap_set_auto_write_obj, pixelmap_set_auto_write);
// The one property here with a setter; bpp and byteorder have None in that place.
QX_DEFINE_CONST_PROPERTY(pixelmap_auto_write_obj, QX_ROM_PTR(&pixelmap_get_auto_write_obj),
                         QX_ROM_PTR(&pixelmap_set_auto_write_obj));

qx_obj_t pixelmap_get_bpp(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_brindlex_pixelbuf_pixelbuf_get_bpp(native(self_in)->pixelbuf));
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelmap_get_bpp_obj, pixelmap_get_bpp);
QX_DEFINE_CONST_PROPERTY(pixelmap_bpp_obj, QX_ROM_PTR(&pixelmap_get_bpp_obj), QX_ROM_NONE);

qx_obj_t pixelmap_get_byteorder(qx_obj_t self_in) {
    return common_hal_brindlex_pixelbuf_pixelbuf_get_byteorder_string(native(self_in)->pixelbuf);
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelmap_get_byteorder_obj, pixelmap_get_byteorder);
QX_DEFINE_CONST_PROPERTY(pixelmap_byteorder_obj, QX_ROM_PTR(&pixelmap_get_byteorder_obj), QX_ROM_NONE);

qx_obj_t pixelmap_fill(qx_obj_t self_in, qx_obj_t color) {
    shared_module_pixelmap_pixelmap_fill(native(self_in), color);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pixelmap_fill_obj, pixelmap_fill);

// Takes a position in the map, converted as in item access, so a non-integer raises before the
// lookup.
qx_obj_t pixelmap_indices(qx_obj_t self_in, qx_obj_t index) {
    return shared_module_pixelmap_pixelmap_indices(native(self_in), qx_obj_get_int(index));
}
QX_DEFINE_CONST_FUN_OBJ_2(pixelmap_indices_obj, pixelmap_indices);

qx_obj_t pixelmap_show(qx_obj_t self_in) {
    // Called on the pixel buffer itself, so it is not limited to the pixels this map covers.
    common_hal_brindlex_pixelbuf_pixelbuf_show(native(self_in)->pixelbuf);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(pixelmap_show_obj, pixelmap_show);

const qx_rom_map_elem_t pixelmap_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_auto_write), QX_ROM_PTR(&pixelmap_auto_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_bpp), QX_ROM_PTR(&pixelmap_bpp_obj)},
    {QX_ROM_QSTR(QX_QSTR_byteorder), QX_ROM_PTR(&pixelmap_byteorder_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill), QX_ROM_PTR(&pixelmap_fill_obj)},
    {QX_ROM_QSTR(QX_QSTR_indices), QX_ROM_PTR(&pixelmap_indices_obj)},
    {QX_ROM_QSTR(QX_QSTR_show), QX_ROM_PTR(&pixelmap_show_obj)},
};
QX_DEFINE_CONST_DICT(pixelmap_locals_dict, pixelmap_locals_table);

}  // namespace

// Iteration has no iterator of its own: the generic one calls pixelmap_subscr with 0, 1, 2 and so
// on until an IndexError ends it. Item reads must therefore keep raising IndexError past the last
// item.
QX_DEFINE_CONST_OBJ_TYPE(pixelmap_pixelmap_type, QX_QSTR_PixelMap, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, pixelmap_make_new), QX_SLOT(unary_op, pixelmap_unary_op),
                         QX_SLOT(subscr, pixelmap_subscr), QX_SLOT_ITER_GETITER(qx_obj_generic_subscript_getiter),
                         QX_SLOT(locals_dict, &pixelmap_locals_dict));

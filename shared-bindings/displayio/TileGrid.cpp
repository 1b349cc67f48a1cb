/*
 * displayio.TileGrid: a grid of tiles from a bitmap through a pixel shader.
 * Every member works on the native grid, so subclasses work too.
 */
#include <initializer_list>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/OnDiskBitmap.h"
#include "shared-module/displayio/legacy/TileGrid.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Finds the native grid inside an instance of a Python subclass; if the lookup gives nothing,
// self_in itself is used as the grid. Members must go through this before touching a field,
// because a subclass instance need not have the native layout.
displayio_tilegrid_t* native(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &displayio_tilegrid_type);
    return static_cast<displayio_tilegrid_t*>(QX_OBJ_TO_PTR(n != QX_OBJ_NULL ? n : self_in));
}

// Marked noreturn so that check_shader can end in this call without returning a value, and
// check_bitmap can carry on knowing that its object is valid.
[[noreturn]] void raise_unsupported(qstr what) {
    qx_raise_TypeError_varg(QX_ERROR_TEXT("unsupported %q type"), what);
}

// A tile source: a Bitmap or an OnDiskBitmap, with its size.
struct source_t {
    // The native object found by check_bitmap, which may differ from the object the caller passed
    // when that was a subclass instance.
    qx_obj_t obj;
    uint16_t width;
    uint16_t height;
};

// Tries the in-memory bitmap first, then the on-disk one, and raises if neither matches. Both
// kinds are reduced to the same three values, so the constructor and the bitmap setter need not
// know which kind they hold.
source_t check_bitmap(qx_obj_t bitmap) {
    qx_obj_t n = qx_obj_cast_to_native_base(bitmap, &displayio_bitmap_type);
    if (n != QX_OBJ_NULL) {
        const auto* b = static_cast<const displayio_bitmap_t*>(QX_OBJ_TO_PTR(n));
        return {n, b->width, b->height};
    }
    n = qx_obj_cast_to_native_base(bitmap, &displayio_ondiskbitmap_type);
    if (n == QX_OBJ_NULL) {
        raise_unsupported(QX_QSTR_bitmap);
    }
    const auto* odb = static_cast<const displayio_ondiskbitmap_t*>(QX_OBJ_TO_PTR(n));
    return {n, odb->width, odb->height};
}

// Accepts a palette, a colour converter or a tile palette mapper, including instances of their
// subclasses, and returns the native object. The constructor and the pixel_shader setter both use
// it, so they accept the same kinds.
qx_obj_t check_shader(qx_obj_t shader) {
    for (const qx_obj_type_t* type :
         {&displayio_palette_type, &displayio_colorconverter_type, &tilepalettemapper_tilepalettemapper_type}) {
        qx_obj_t n = qx_obj_cast_to_native_base(shader, type);
        if (n != QX_OBJ_NULL) {
            return n;
        }
    }
    raise_unsupported(QX_QSTR_pixel_shader);
}

// A tile side of 0 means the bitmap's whole side, which must be divided exactly.
uint16_t tile_side(qx_int_t requested, uint16_t bitmap_side, qstr name, qx_rom_error_text_t not_dividing) {
    // For a bitmap 128 pixels wide, a request of 0 gives a side of 128 and one tile across; 16
    // gives 8 tiles across; 48 leaves a remainder of 32 and raises.
    qx_int_t side = requested == 0 ? bitmap_side : requested;
    // Must come before the remainder below: it refuses negative sides, and also a side of 0 that
    // came from a bitmap with an empty side, which would otherwise be a division by zero. The
    // upper bound keeps the final cast lossless.
    qx_arg_validate_int_range(side, 1, UINT16_MAX, name);
    if (bitmap_side % side != 0) {
        qx_raise_ValueError(not_dividing);
    }
    return static_cast<uint16_t>(side);
}

// Checks the bitmap, the shader and the tile sides before allocating, so an unsuitable argument of
// these raises with no grid created. Only the bitmap may be passed by position.
qx_obj_t tilegrid_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // The order must match the allowed table below, because these names index the parsed values.
    enum { ARG_bitmap, ARG_pixel_shader, ARG_width, ARG_height, ARG_tile_width, ARG_tile_height, ARG_default_tile,
           ARG_x, ARG_y };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_pixel_shader, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_width, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(1)},
        {QX_QSTR_height, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(1)},
        {QX_QSTR_tile_width, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_tile_height, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_default_tile, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_x, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    source_t bitmap = check_bitmap(args[ARG_bitmap].u_obj);
    qx_obj_t shader = check_shader(args[ARG_pixel_shader].u_obj);
    // tile_side has refused 0 by the time it returns, so dividing the bitmap's sides by tw and th
    // below is defined, and exact as well.
    uint16_t tw = tile_side(args[ARG_tile_width].u_int, bitmap.width, QX_QSTR_tile_width,
                            QX_ERROR_TEXT("Tile width must exactly divide bitmap width"));
    uint16_t th = tile_side(args[ARG_tile_height].u_int, bitmap.height, QX_QSTR_tile_height,
                            QX_ERROR_TEXT("Tile height must exactly divide bitmap height"));
    auto* self = qx_obj_malloc<displayio_tilegrid_t>(type);
    // Two different counts are passed here: first how many tiles the bitmap holds across and down,
    // later the grid's own width and height in tiles. A 128 x 64 bitmap with 16 x 16 tiles holds 8
    // x 4 tiles, whatever the size of the grid.
    common_hal_displayio_tilegrid_construct(
        self, bitmap.obj, static_cast<uint16_t>(bitmap.width / tw), static_cast<uint16_t>(bitmap.height / th), shader,
        static_cast<uint16_t>(args[ARG_width].u_int), static_cast<uint16_t>(args[ARG_height].u_int), tw, th,
        static_cast<int16_t>(args[ARG_x].u_int), static_cast<int16_t>(args[ARG_y].u_int),
        static_cast<uint16_t>(args[ARG_default_tile].u_int));
    return self;
}

// Reads or sets the tile number shown in one cell. The index is resolved first, so a cell outside
// the grid raises even when the operation would be turned down anyway.
qx_obj_t tilegrid_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    displayio_tilegrid_t* self = native(self_in);
    displayio_cell_t cell = displayio_cell_of(index, self->width_in_tiles, self->height_in_tiles);
    if (value == QX_OBJ_NULL || value == qx_const_none) {
        return QX_OBJ_NULL;  // no deleting, no None
    }
    if (value == QX_OBJ_SENTINEL) {
        return QX_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, cell.x, cell.y));
    }
    // The value is a tile number within the bitmap, not a pixel value: a bitmap cut into 32 tiles
    // allows 0 to 31. Checking it before the call keeps the grid from being given a tile its
    // bitmap does not have.
    qx_int_t tile = qx_arg_validate_int_range(qx_obj_get_int(value), 0, self->tiles_in_bitmap - 1, QX_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, cell.x, cell.y, static_cast<uint16_t>(tile));
    return qx_const_none;
}

// The macro expands to calls of this file's native(), so these flags can be read and set on
// subclass instances too.
DISPLAYIO_BOOL_PROPERTY(tilegrid_hidden, common_hal_displayio_tilegrid_get_hidden,
                        common_hal_displayio_tilegrid_set_hidden);
DISPLAYIO_BOOL_PROPERTY(tilegrid_flip_x, common_hal_displayio_tilegrid_get_flip_x,
                        common_hal_displayio_tilegrid_set_flip_x);
DISPLAYIO_BOOL_PROPERTY(tilegrid_flip_y, common_hal_displayio_tilegrid_get_flip_y,
                        common_hal_displayio_tilegrid_set_flip_y);
DISPLAYIO_BOOL_PROPERTY(tilegrid_transpose_xy, common_hal_displayio_tilegrid_get_transpose_xy,
                        common_hal_displayio_tilegrid_set_transpose_xy);

// The getter of an int property.
#define TILEGRID_INT_GETTER(name, field)                                       \
    qx_obj_t tilegrid_get_##name(qx_obj_t self_in) {                           \
        return QX_OBJ_NEW_SMALL_INT(native(self_in)->field);                   \
    }                                                                          \
    QX_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name)

// These getters read the field straight from the native grid. Each expansion also defines the
// function object that the property definitions below point to.
TILEGRID_INT_GETTER(x, x);
TILEGRID_INT_GETTER(y, y);
// The Python width and height are counts of tiles, not pixels. The size in pixels comes from
// multiplying by tile_width and tile_height, before any transposing.
TILEGRID_INT_GETTER(width, width_in_tiles);
TILEGRID_INT_GETTER(height, height_in_tiles);
TILEGRID_INT_GETTER(tile_width, tile_width);
TILEGRID_INT_GETTER(tile_height, tile_height);

// Goes through the shared setter function instead of writing the field, unlike the getter, which
// reads the field directly. The y setter does the same.
qx_obj_t tilegrid_set_x(qx_obj_t self_in, qx_obj_t v) {
    common_hal_displayio_tilegrid_set_x(native(self_in), static_cast<int16_t>(qx_obj_get_int(v)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_x_obj, tilegrid_set_x);

qx_obj_t tilegrid_set_y(qx_obj_t self_in, qx_obj_t v) {
    common_hal_displayio_tilegrid_set_y(native(self_in), static_cast<int16_t>(qx_obj_get_int(v)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_y_obj, tilegrid_set_y);

QX_DEFINE_CONST_PROPERTY(tilegrid_x_obj, QX_ROM_PTR(&tilegrid_get_x_obj), QX_ROM_PTR(&tilegrid_set_x_obj));
QX_DEFINE_CONST_PROPERTY(tilegrid_y_obj, QX_ROM_PTR(&tilegrid_get_y_obj), QX_ROM_PTR(&tilegrid_set_y_obj));
// QX_ROM_NONE in the setter's place makes the property read-only. The grid and tile dimensions are
// set at construction, and no member here changes them.
QX_DEFINE_CONST_PROPERTY(tilegrid_width_obj, QX_ROM_PTR(&tilegrid_get_width_obj), QX_ROM_NONE);
QX_DEFINE_CONST_PROPERTY(tilegrid_height_obj, QX_ROM_PTR(&tilegrid_get_height_obj), QX_ROM_NONE);
QX_DEFINE_CONST_PROPERTY(tilegrid_tile_width_obj, QX_ROM_PTR(&tilegrid_get_tile_width_obj), QX_ROM_NONE);
QX_DEFINE_CONST_PROPERTY(tilegrid_tile_height_obj, QX_ROM_PTR(&tilegrid_get_tile_height_obj), QX_ROM_NONE);

// Returns the held object as it is. Since check_shader passes on the native object, a shader given
// as a subclass instance may not come back as that same instance.
qx_obj_t tilegrid_get_pixel_shader(qx_obj_t self_in) {
    return native(self_in)->pixel_shader;
}
QX_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_pixel_shader_obj, tilegrid_get_pixel_shader);

// check_shader runs while the arguments are evaluated, so an unsupported shader raises and the
// grid keeps its current one.
qx_obj_t tilegrid_set_pixel_shader(qx_obj_t self_in, qx_obj_t shader) {
    common_hal_displayio_tilegrid_set_pixel_shader(native(self_in), check_shader(shader));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_pixel_shader_obj, tilegrid_set_pixel_shader);
QX_DEFINE_CONST_PROPERTY(tilegrid_pixel_shader_obj, QX_ROM_PTR(&tilegrid_get_pixel_shader_obj),
                         QX_ROM_PTR(&tilegrid_set_pixel_shader_obj));

qx_obj_t tilegrid_get_bitmap(qx_obj_t self_in) {
    return native(self_in)->bitmap;
}
QX_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_bitmap_obj, tilegrid_get_bitmap);

// Swaps the tile source while the grid, its cells and its tile size stay as they are. An in-memory
// bitmap may replace an on-disk one and the reverse, as long as the sizes match.
qx_obj_t tilegrid_set_bitmap(qx_obj_t self_in, qx_obj_t bitmap_in) {
    displayio_tilegrid_t* self = native(self_in);
    source_t bitmap = check_bitmap(bitmap_in);
    // The old size is read back through the same check, because the grid may hold either kind of
    // bitmap.
    source_t old = check_bitmap(self->bitmap);
    // Both sides must match, not just the area: 64 x 32 cannot replace 32 x 64. The tile counts
    // worked out at construction, and the tile numbers already stored in the cells, remain valid
    // only because the size does not change.
    if (old.width != bitmap.width || old.height != bitmap.height) {
        qx_raise_ValueError(QX_ERROR_TEXT("New bitmap must be same size as old bitmap"));
    }
    common_hal_displayio_tilegrid_set_bitmap(self, bitmap.obj);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_bitmap_obj, tilegrid_set_bitmap);
QX_DEFINE_CONST_PROPERTY(tilegrid_bitmap_obj, QX_ROM_PTR(&tilegrid_get_bitmap_obj),
                         QX_ROM_PTR(&tilegrid_set_bitmap_obj));

// Takes one tuple rather than separate coordinates. It must have three items, of which the first
// two are x and y; the third has to be present but is not read.
qx_obj_t tilegrid_contains(qx_obj_t self_in, qx_obj_t touch_tuple) {
    qx_obj_t* items;
    qx_obj_get_array_fixed_n(touch_tuple, 3, &items);
    return qx_obj_new_bool(common_hal_displayio_tilegrid_contains(
        native(self_in), static_cast<uint16_t>(qx_obj_get_int(items[0])), static_cast<uint16_t>(qx_obj_get_int(items[1]))));
}
QX_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

const qx_rom_map_elem_t tilegrid_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_hidden), QX_ROM_PTR(&tilegrid_hidden_obj)},
    {QX_ROM_QSTR(QX_QSTR_x), QX_ROM_PTR(&tilegrid_x_obj)},
    {QX_ROM_QSTR(QX_QSTR_y), QX_ROM_PTR(&tilegrid_y_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&tilegrid_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&tilegrid_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_tile_width), QX_ROM_PTR(&tilegrid_tile_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_tile_height), QX_ROM_PTR(&tilegrid_tile_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_flip_x), QX_ROM_PTR(&tilegrid_flip_x_obj)},
    {QX_ROM_QSTR(QX_QSTR_flip_y), QX_ROM_PTR(&tilegrid_flip_y_obj)},
    {QX_ROM_QSTR(QX_QSTR_transpose_xy), QX_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {QX_ROM_QSTR(QX_QSTR_contains), QX_ROM_PTR(&tilegrid_contains_obj)},
    {QX_ROM_QSTR(QX_QSTR_pixel_shader), QX_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {QX_ROM_QSTR(QX_QSTR_bitmap), QX_ROM_PTR(&tilegrid_bitmap_obj)},
};
QX_DEFINE_CONST_DICT(tilegrid_locals_dict, tilegrid_locals_table);

}  // namespace

// The type is defined last, yet native() near the top already uses it; the extern declaration in
// the module's header makes that possible. Indexing goes through the subscr slot, and the named
// members through the locals table.
QX_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, QX_QSTR_TileGrid, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, tilegrid_make_new), QX_SLOT(subscr, tilegrid_subscr),
                         QX_SLOT(locals_dict, &tilegrid_locals_dict));

/*
 * tilepalettemapper.TilePaletteMapper: made over a Palette or ColorConverter,
 * sized when a TileGrid takes it as its shader; indexing reads or replaces
 * one tile's table.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using mapper_t = tilepalettemapper_tilepalettemapper_t;

// Connects Python construction, indexing and read-only properties to the
// common_hal_tilepalettemapper functions, which own the tables. A mapper starts with a shader and
// a colour count; its width and height are fields that mapper_subscr reads afresh at each access,
// since they are not constructor arguments. Indexing turns the index into a cell, then either
// fetches that cell's mapping or checks a list and passes it on.
mapper_t* native(qx_obj_t self_in) {
    return static_cast<mapper_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_obj_t mapper_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_pixel_shader, ARG_input_color_count };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_pixel_shader, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_input_color_count, QX_ARG_REQUIRED | QX_ARG_INT, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t shader = args[ARG_pixel_shader].u_obj;
    // The check comes before allocation, so an unsupported shader raises without leaving a mapper
    // that has no shader.
    if (!qx_obj_is_type(shader, &displayio_palette_type) && !qx_obj_is_type(shader, &displayio_colorconverter_type)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("unsupported %q type"), QX_QSTR_pixel_shader);
    }
    auto* self = qx_obj_malloc<mapper_t>(type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(self, shader,
                                                             static_cast<uint16_t>(args[ARG_input_color_count].u_int));
    return self;
}

// One slot serves three operations, told apart by value: QX_OBJ_NULL means delete, QX_OBJ_SENTINEL
// means read, and any other object is the new value to store.
qx_obj_t mapper_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    mapper_t* self = native(self_in);
    // The index is resolved before value is examined, so reads and writes share one conversion
    // against the mapper's current size.
    displayio_cell_t cell = displayio_cell_of(index, self->width_in_tiles, self->height_in_tiles);
    // A null result tells the runtime that the operation is unsupported. This test has to precede
    // the cast below, which needs a real object.
    if (value == QX_OBJ_NULL || value == qx_const_none) {
        return QX_OBJ_NULL;  // no deleting, no None
    }
    if (value == QX_OBJ_SENTINEL) {
        return common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, cell.x, cell.y);
    }
    // The cast also accepts a subclass of list and yields the native list inside it, so the code
    // below uses list and not value.
    qx_obj_t list = qx_obj_cast_to_native_base(value, &qx_type_list);
    if (list == QX_OBJ_NULL) {
        // Reached only when value is not a list, this call is made for the exception it raises;
        // continuing would hand a null list to qx_obj_list_get.
        qx_arg_validate_type(value, &qx_type_list, QX_QSTR_value);
    }
    size_t len;
    qx_obj_t* items;
    qx_obj_list_get(list, &len, &items);
    // Shorter lists are allowed, even empty ones: with an input_color_count of 4, lengths 0 to 4
    // pass and 5 is refused. The length goes along with the items so that set_mapping knows how
    // many there are.
    qx_arg_validate_length_range(len, 0, self->input_color_count, QX_QSTR_mapping_length);
    common_hal_tilepalettemapper_tilepalettemapper_set_mapping(self, cell.x, cell.y, len, items);
    // A store must return something other than QX_OBJ_NULL, or it would be reported as
    // unsupported.
    return qx_const_none;
}

// Generates a getter, its function object and a read-only property. For width these are get_width,
// get_width_obj and width_obj, and the last is the name the locals table refers to. The use
// supplies the final semicolon.
#define MAPPER_INT_PROPERTY(name, read)                                   \
    qx_obj_t get_##name(qx_obj_t self_in) {                               \
        return QX_OBJ_NEW_SMALL_INT(read(native(self_in)));               \
    }                                                                     \
    QX_DEFINE_CONST_FUN_OBJ_1(get_##name##_obj, get_##name);              \
    QX_DEFINE_CONST_PROPERTY(name##_obj, QX_ROM_PTR(&get_##name##_obj), QX_ROM_NONE)

MAPPER_INT_PROPERTY(width, common_hal_tilepalettemapper_tilepalettemapper_get_width);
MAPPER_INT_PROPERTY(height, common_hal_tilepalettemapper_tilepalettemapper_get_height);

// The result is already a Python object, so this getter cannot use the integer macro, which would
// wrap it as a small int.
qx_obj_t get_pixel_shader(qx_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(get_pixel_shader_obj, get_pixel_shader);
QX_DEFINE_CONST_PROPERTY(pixel_shader_obj, QX_ROM_PTR(&get_pixel_shader_obj), QX_ROM_NONE);

qx_obj_t get_tilegrid(qx_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(get_tilegrid_obj, get_tilegrid);
QX_DEFINE_CONST_PROPERTY(tilegrid_obj, QX_ROM_PTR(&get_tilegrid_obj), QX_ROM_NONE);

const qx_rom_map_elem_t mapper_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&width_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&height_obj)},
    {QX_ROM_QSTR(QX_QSTR_pixel_shader), QX_ROM_PTR(&pixel_shader_obj)},
    {QX_ROM_QSTR(QX_QSTR_tilegrid), QX_ROM_PTR(&tilegrid_obj)},
};
QX_DEFINE_CONST_DICT(mapper_locals_dict, mapper_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, QX_QSTR_TilePaletteMapper,
                         QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, mapper_make_new),
                         QX_SLOT(subscr, mapper_subscr), QX_SLOT(locals_dict, &mapper_locals_dict));

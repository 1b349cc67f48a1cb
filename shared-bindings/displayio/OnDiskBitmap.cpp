/*
 * displayio.OnDiskBitmap: a BMP file on the drive shown through a tile grid
 * without loading it; the file stays open until deinit or the end of a with
 * block.
 */
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/legacy/OnDiskBitmap.h"

namespace {

// Gate for the width, height and pixel_shader getters: a deinitialised object raises here, before
// a getter can read from it. Deinit does not pass through this check.
displayio_ondiskbitmap_t* live(qx_obj_t self_in) {
    auto* self = static_cast<displayio_ondiskbitmap_t*>(QX_OBJ_TO_PTR(self_in));
    if (common_hal_displayio_ondiskbitmap_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Takes exactly one positional argument and no keywords. The steps run from cheapest refusal to
// allocation: argument count, string check, opening the file, and only then the object, so a path
// that cannot be opened raises before an object exists.
qx_obj_t ondiskbitmap_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    // An already open file object is refused, since only a string passes. The file is opened for
    // binary reading.
    qx_obj_t open_args[2] = {qx_arg_validate_type_string(all_args[0], QX_QSTR_file), QX_OBJ_NEW_QSTR(QX_QSTR_rb)};
    qx_obj_t file = qx_vfs_open(2, open_args, nullptr);
    auto* self = qx_obj_malloc<displayio_ondiskbitmap_t>(type);
    common_hal_displayio_ondiskbitmap_construct(self, file);
    return self;
}

DISPLAYIO_READ_ONLY_PROPERTY(ondiskbitmap_width, QX_OBJ_NEW_SMALL_INT, common_hal_displayio_ondiskbitmap_get_width);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskbitmap_height, QX_OBJ_NEW_SMALL_INT, common_hal_displayio_ondiskbitmap_get_height);
// The wrap argument is left empty because this getter's result is already an object, unlike the
// two plain numbers above.
DISPLAYIO_READ_ONLY_PROPERTY(ondiskbitmap_pixel_shader, , common_hal_displayio_ondiskbitmap_get_pixel_shader);

// Casts directly instead of calling live(), so a call on an already deinitialised object does not
// raise at this level.
qx_obj_t ondiskbitmap_deinit(qx_obj_t self_in) {
    common_hal_displayio_ondiskbitmap_deinit(static_cast<displayio_ondiskbitmap_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_deinit_obj, ondiskbitmap_deinit);

// Entering a with block hands back the very same object, so the name bound by "as" is the bitmap
// itself.
QX_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_enter_obj, qx_identity);

const qx_rom_map_elem_t ondiskbitmap_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&ondiskbitmap_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&ondiskbitmap_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&ondiskbitmap_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_pixel_shader), QX_ROM_PTR(&ondiskbitmap_pixel_shader_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&ondiskbitmap_width_obj)},
};
QX_DEFINE_CONST_DICT(ondiskbitmap_locals_dict, ondiskbitmap_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(displayio_ondiskbitmap_type, QX_QSTR_OnDiskBitmap, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, ondiskbitmap_make_new), QX_SLOT(locals_dict, &ondiskbitmap_locals_dict));

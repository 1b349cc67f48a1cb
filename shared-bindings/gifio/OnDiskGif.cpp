/*
 * gifio.OnDiskGif: an animated GIF played from a binary file into a Bitmap,
 * one frame per next_frame(); the file stays the caller's (or, given a
 * path, the object's until it is collected).
 */
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/gifio/__init__.h"
#include "shared-bindings/util.h"
#include "shared-module/gifio/OnDiskGif.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Lets Python play an animated GIF. The constructor accepts a path or a binary stream, and the
// implementation decodes from it; next_frame advances the animation and returns the
// implementation's millisecond result as seconds. Size, timing, bitmap and palette are read-only
// properties, built from small getters over the native struct and a conversion to a Python object.
// next_frame goes through this check and raises on a closed object, while deinit skips it.
gifio_ondiskgif_t* live(qx_obj_t self_in) {
    auto* self = static_cast<gifio_ondiskgif_t*>(QX_OBJ_TO_PTR(self_in));
    if (common_hal_gifio_ondiskgif_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Any binary stream that reads and seeks: a file on the drive, a host file
// under the runner, a BytesIO.
bool is_binary_file(qx_obj_t file) {
    // Only the presence of the operations is tested; nothing is read or moved here. ioctl is
    // required because stream seeks go through it, and text streams are refused because GIF data
    // is bytes.
    const qx_stream_p_t* s = qx_get_stream(file);
    return s != nullptr && !s->is_text && s->read != nullptr && s->ioctl != nullptr;
}

qx_obj_t ondiskgif_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_filename, ARG_use_palette };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_filename, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_use_palette, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t file = args[ARG_filename].u_obj;
    // A str is opened as a path, and the resulting file then has to pass the same test as a stream
    // from the caller.
    if (qx_obj_is_str(file)) {
        qx_obj_t open_args[2] = {file, QX_OBJ_NEW_QSTR(QX_QSTR_rb)};
        file = qx_vfs_open(2, open_args, nullptr);
    }
    // Runs before the allocation, so a refused file leaves no half-built object behind.
    if (!is_binary_file(file)) {
        qx_raise_TypeError(QX_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    // Unlike the writer, this object has no finaliser and its table has no __del__, so collecting
    // it does not run deinit.
    auto* self = qx_obj_malloc<gifio_ondiskgif_t>(type);
    common_hal_gifio_ondiskgif_construct(self, file, args[ARG_use_palette].u_bool);
    return self;
}

// The cast comes before the division so that the fraction survives: 1250 ms gives 1.25, where
// integer division would give 1.
qx_obj_t seconds(int32_t ms) {
    return qx_obj_new_float(static_cast<qx_float_t>(ms) / 1000);
}

// Returns the reference held in the struct, so each read of the property gives that stored object
// and not a copy.
qx_obj_t bitmap_of(gifio_ondiskgif_t* self) {
    return self->bitmap;
}

qx_obj_t palette_of(gifio_ondiskgif_t* self) {
    // A null pointer is not a Python object, so a missing palette has to become None before it
    // reaches a script.
    return self->palette == nullptr ? qx_const_none : self->palette;
}

// This getter and the ones for the delays return raw milliseconds; the property definitions below
// add the conversion to seconds.
int32_t duration_of(gifio_ondiskgif_t* self) {
    return self->duration;
}

int32_t min_delay_of(gifio_ondiskgif_t* self) {
    return self->min_delay;
}

int32_t max_delay_of(gifio_ondiskgif_t* self) {
    return self->max_delay;
}

int32_t frame_count_of(gifio_ondiskgif_t* self) {
    return self->frame_count;
}

// The second argument converts the getter's C result into a Python object, so it must suit the
// getter's unit and type.
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_width, QX_OBJ_NEW_SMALL_INT, common_hal_gifio_ondiskgif_get_width);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_height, QX_OBJ_NEW_SMALL_INT, common_hal_gifio_ondiskgif_get_height);
// The conversion is left empty because bitmap_of and palette_of already return Python objects.
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_bitmap, , bitmap_of);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_palette, , palette_of);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_duration, seconds, duration_of);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_min_delay, seconds, min_delay_of);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_max_delay, seconds, max_delay_of);
DISPLAYIO_READ_ONLY_PROPERTY(ondiskgif_frame_count, qx_obj_new_int, frame_count_of);

qx_obj_t ondiskgif_next_frame(qx_obj_t self_in) {
    return seconds(common_hal_gifio_ondiskgif_next_frame(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(ondiskgif_next_frame_obj, ondiskgif_next_frame);

// Casts directly instead of using live, so calling deinit on an object that is already closed does
// not raise here.
qx_obj_t ondiskgif_deinit(qx_obj_t self_in) {
    common_hal_gifio_ondiskgif_deinit(static_cast<gifio_ondiskgif_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(ondiskgif_deinit_obj, ondiskgif_deinit);

QX_DEFINE_CONST_FUN_OBJ_1(ondiskgif_enter_obj, qx_identity);

const qx_rom_map_elem_t ondiskgif_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&ondiskgif_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_bitmap), QX_ROM_PTR(&ondiskgif_bitmap_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&ondiskgif_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_duration), QX_ROM_PTR(&ondiskgif_duration_obj)},
    {QX_ROM_QSTR(QX_QSTR_frame_count), QX_ROM_PTR(&ondiskgif_frame_count_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&ondiskgif_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_max_delay), QX_ROM_PTR(&ondiskgif_max_delay_obj)},
    {QX_ROM_QSTR(QX_QSTR_min_delay), QX_ROM_PTR(&ondiskgif_min_delay_obj)},
    {QX_ROM_QSTR(QX_QSTR_next_frame), QX_ROM_PTR(&ondiskgif_next_frame_obj)},
    {QX_ROM_QSTR(QX_QSTR_palette), QX_ROM_PTR(&ondiskgif_palette_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&ondiskgif_width_obj)},
};
QX_DEFINE_CONST_DICT(ondiskgif_locals_dict, ondiskgif_locals_table);

}  // namespace

// The accessor flag is needed for the properties in the table: with it, reading an attribute such
// as width runs the getter instead of returning the property object.
QX_DEFINE_CONST_OBJ_TYPE(gifio_ondiskgif_type, QX_QSTR_OnDiskGif, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, ondiskgif_make_new), QX_SLOT(locals_dict, &ondiskgif_locals_dict));

/*
 * gifio.GifWriter: frames of a pixel buffer recorded as a GIF file, to a
 * path it opens and owns or to a binary stream it is handed.
 */
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/enum.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/gifio/__init__.h"
#include "shared-bindings/util.h"
#include "shared-module/gifio/GifWriter.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Exposes GIF writing to Python. The constructor checks the sizes and colour space, opens the file
// when handed a path and passes the result to the implementation; add_frame then validates a delay
// and a buffer and forwards them as one frame, and deinit, also installed as __del__, ends the
// recording. The limit below is in seconds: 655 s is 65500 hundredths, while 656 s would be 65600,
// more than the 65535 a GIF's 16-bit delay field can hold.
constexpr qx_int_t max_delay_s = 655;

gifio_gifwriter_t* native(qx_obj_t self_in) {
    return static_cast<gifio_gifwriter_t*>(QX_OBJ_TO_PTR(self_in));
}

// A GIF's sizes are 16-bit fields: anything else could only make a broken file.
int size_arg(qx_int_t v, qstr name) {
    // The range is tested at full width, before the cast to int, and both 0 and 65535 pass.
    return static_cast<int>(qx_arg_validate_int_range(v, 0, 0xFFFF, name));
}

qx_obj_t gifwriter_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_file, ARG_width, ARG_height, ARG_colorspace, ARG_loop, ARG_dither };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_file, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_width, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_height, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_colorspace, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_loop, QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_dither, QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Sizes and colour space are validated before the file is opened, so a bad argument raises
    // without creating or truncating anything on the drive.
    int width = size_arg(args[ARG_width].u_int, QX_QSTR_width);
    int height = size_arg(args[ARG_height].u_int, QX_QSTR_height);
    auto colorspace = static_cast<displayio_colorspace_t>(
        tn_enum_value(&displayio_colorspace_type, args[ARG_colorspace].u_obj, QX_QSTR_colorspace));
    qx_obj_t file = args[ARG_file].u_obj;
    // A str is taken as a path and opened below; any other object is passed on as the stream. The
    // flag tells the implementation which of the two it received.
    bool own_file = qx_obj_is_str(file);
    if (own_file) {
        qx_obj_t open_args[2] = {file, QX_OBJ_NEW_QSTR(QX_QSTR_wb)};
        file = qx_vfs_open(2, open_args, nullptr);
    }
    // The finaliser makes the collector call __del__, which is the deinit function, on a writer
    // the script dropped without closing.
    auto* self = qx_obj_malloc_with_finaliser<gifio_gifwriter_t>(type);
    shared_module_gifio_gifwriter_construct(self, file, width, height, colorspace, args[ARG_loop].u_bool,
                                            args[ARG_dither].u_bool, own_file);
    return self;
}

qx_obj_t gifwriter_add_frame(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_self, ARG_bitmap, ARG_delay };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_delay, QX_ARG_OBJ, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    gifio_gifwriter_t* self = native(args[ARG_self].u_obj);
    // Comes before the delay and bitmap checks, so a closed writer is reported as such even when
    // those arguments are bad too.
    shared_module_gifio_gifwriter_check_for_deinit(self);
    qx_float_t delay = qx_arg_validate_obj_float_non_negative(args[ARG_delay].u_obj, 0.1f, QX_QSTR_delay);
    // Written so that a NaN is refused too.
    if (!(delay <= static_cast<qx_float_t>(max_delay_s))) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be <= %d"), QX_QSTR_delay, static_cast<int>(max_delay_s));
    }
    qx_buffer_info_t bufinfo;
    qx_get_buffer_raise(args[ARG_bitmap].u_obj, &bufinfo, QX_BUFFER_READ);
    // Seconds become hundredths, cut toward zero: 0.125 gives 12, and a delay under 0.01 gives 0.
    auto hundredths = static_cast<int16_t>(static_cast<int>(delay * 100));
    shared_module_gifio_gifwriter_add_frame(self, &bufinfo, hundredths);
    return qx_const_none;
}
// Two positional arguments, self and bitmap, are the minimum; delay may follow by position or by
// keyword.
QX_DEFINE_CONST_FUN_OBJ_KW(gifwriter_add_frame_obj, 2, gifwriter_add_frame);

// Makes no check for a closed writer, so the implementation can be reached twice, for example by
// an explicit deinit and later by __del__.
qx_obj_t gifwriter_deinit(qx_obj_t self_in) {
    shared_module_gifio_gifwriter_deinit(native(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(gifwriter_deinit_obj, gifwriter_deinit);

QX_DEFINE_CONST_FUN_OBJ_1(gifwriter_enter_obj, qx_identity);

const qx_rom_map_elem_t gifwriter_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&gifwriter_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&gifwriter_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_add_frame), QX_ROM_PTR(&gifwriter_add_frame_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&gifwriter_deinit_obj)},
};
QX_DEFINE_CONST_DICT(gifwriter_locals_dict, gifwriter_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(gifio_gifwriter_type, QX_QSTR_GifWriter, 0,
                         QX_SLOT(make_new, gifwriter_make_new), QX_SLOT(locals_dict, &gifwriter_locals_dict));

// The argument checks and members the display kinds' Python faces share.
#include "shared-bindings/displayio/display_args.h"

#include <algorithm>

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Cannot be mistaken for a real frame time, because ms_per_frame gives at most 1000.
constexpr uint32_t no_limit = UINT32_MAX;

// Frames per second (at least 1) as milliseconds a frame; above 1000 frames
// per second a frame still gets 1 ms, so pacing never divides by zero.
uint32_t ms_per_frame(qx_int_t fps, qstr name) {
    // The division drops the fraction: 60 frames per second gives 16 ms and 30 gives 33 ms, while
    // 2000 gives 0, which is raised to 1. The rate is checked before it is used as the divisor.
    return std::max<uint32_t>(1, 1000 / static_cast<uint32_t>(qx_arg_validate_int_min(fps, 1, name)));
}

// Takes the object and one argument, and ignores both, so that an old show(x) call reaches this
// message.
qx_obj_t show_removed(qx_obj_t, qx_obj_t) {
    qx_raise_msg(&qx_type_AttributeError, QX_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_2(displayio_show_removed_obj, show_removed);

// Only divisibility is checked, and the value is not reduced to 0 to 270: -90 and 450 pass as
// well, while 45 raises.
void displayio_check_rotation_arg(qx_int_t rotation) {
    if (rotation % 90 != 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    }
}

float displayio_brightness_arg(qx_obj_t value) {
    qx_float_t b = qx_obj_get_float(value);
    // Written as a negated range because comparisons with NaN are false; testing for b < 0 or b >
    // 1 instead would let NaN through.
    if (!(b >= 0 && b <= 1)) {  // NaN too
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d-%d"), QX_QSTR_brightness, 0, 1);
    }
    return b;
}

// Maps None to a null pointer and a Group, or an instance of a subclass, to its native group.
// displayio_root_group_obj goes the other way, so None survives the round trip.
displayio_group_t* displayio_root_group_arg(qx_obj_t value) {
    if (value == qx_const_none) {
        return nullptr;
    }
    qx_obj_t n = qx_obj_cast_to_native_base(value, &displayio_group_type);
    if (n == QX_OBJ_NULL) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Must be a %q subclass."), QX_QSTR_Group);
    }
    return static_cast<displayio_group_t*>(QX_OBJ_TO_PTR(n));
}

qx_obj_t displayio_root_group_obj(displayio_group_t* group) {
    return group == nullptr ? qx_const_none : QX_OBJ_FROM_PTR(group);
}

void displayio_refresh_args(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args, uint32_t* target_ms,
                            uint32_t* maximum_ms) {
    enum { ARG_target_frames_per_second, ARG_minimum_frames_per_second };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_target_frames_per_second, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_minimum_frames_per_second, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[2];
    // The first positional argument is the display itself and is skipped, so n_args must be at
    // least 1.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    // No target is spelled None here, so a target of 0 is refused by ms_per_frame. For the minimum
    // rate below, 0 is the way to say no limit.
    qx_obj_t target_in = args[ARG_target_frames_per_second].u_obj;
    *target_ms = target_in == qx_const_none
                     ? no_limit
                     : ms_per_frame(qx_obj_get_int(target_in), QX_QSTR_target_frames_per_second);
    // A minimum rate becomes a maximum time per frame: 1 frame per second allows 1000 ms. Zero has
    // to be singled out before ms_per_frame, which accepts only 1 and up.
    qx_int_t minimum = qx_arg_validate_int_min(args[ARG_minimum_frames_per_second].u_int, 0,
                                               QX_QSTR_minimum_frames_per_second);
    *maximum_ms = minimum == 0 ? no_limit : ms_per_frame(minimum, QX_QSTR_minimum_frames_per_second);
}

// The checks all come before the drawing call, so a refused buffer is left unwritten. The caller
// gets back the same buffer object it passed in, now filled.
qx_obj_t displayio_fill_row(displayio_display_core_t* core, qx_obj_t y_in, qx_obj_t buffer_in, bool bytearray_only) {
    qx_int_t y = qx_obj_get_int(y_in);
    qx_buffer_info_t buffer;
    qx_get_buffer_raise(buffer_in, &buffer, QX_BUFFER_WRITE);
    if (bytearray_only && buffer.typecode != 'B' && buffer.typecode != QX_BYTEARRAY_TYPECODE) {
        qx_raise_ValueError(QX_ERROR_TEXT("Buffer is not a bytearray."));
    }
    if (core->colorspace.depth != 16) {
        qx_raise_ValueError(QX_ERROR_TEXT("Display must have a 16 bit colorspace."));
    }
    uint16_t width = core->width;
    // The row is counted in 4-byte words of two 16-bit pixels, rounded up: a width of 240 needs
    // 480 bytes, and a width of 5 needs 3 words, or 12 bytes, rather than 10.
    if (buffer.len < 4u * (width / 2 + (width & 1))) {
        qx_raise_ValueError(QX_ERROR_TEXT("Buffer too small"));
    }
    displayio_display_core_fill_row(core, static_cast<int16_t>(y), static_cast<uint8_t*>(buffer.buf));
    return buffer_in;
}

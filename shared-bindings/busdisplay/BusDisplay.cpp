/*
 * busdisplay.BusDisplay's Python face. The object is the display slot's
 * record; every member but deinit first checks that it is still the live
 * BusDisplay there. Whatever sizes or divides is checked before the slot is
 * taken; a construction that fails after that (Ctrl-C during the init
 * sequence) gives the slot back.
 */
#include "shared-bindings/busdisplay/BusDisplay.h"

#include <algorithm>
#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/displayio/display_args.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = busdisplay_busdisplay_obj_t;

// Turns the Python object into the slot's record. The cast reaches the native part, so an instance
// of a Python subclass works too; an object with no such part gives null and gets the same error
// as a display already released. Null is tested first, so the slot check is only asked about a
// real object. Callers use the pointer unchecked, which relies on raise_deinited_error not
// returning.
self_t* live(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &busdisplay_busdisplay_type);
    if (n == QX_OBJ_NULL || !displayio_display_slot_holds(n, &busdisplay_busdisplay_type)) {
        raise_deinited_error();
    }
    return static_cast<self_t*>(QX_OBJ_TO_PTR(n));
}

// Lists the accepted depths one by one because they are not a range: 16 and 24 pass, 12 raises an
// error naming color_depth. The default branch returns nothing, so it depends on
// qx_arg_error_invalid not returning.
uint16_t valid_depth(qx_int_t depth) {
    switch (depth) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return static_cast<uint16_t>(depth);
        default:
            qx_arg_error_invalid(QX_QSTR_color_depth);
    }
}

// The limit of 32767 lets a side fit a signed 16-bit value as well as the uint16_t returned here,
// and the lower bound refuses an empty display.
uint16_t valid_side(qx_int_t side, qstr name) {
    return static_cast<uint16_t>(qx_arg_validate_int_range(side, 1, 32767, name));
}

// The parser fills args by row number, so these names must stay in the order of the rows in
// allowed_args. ARG_count stays last because it sizes the args array.
enum {
    ARG_display_bus,
    ARG_init_sequence,
    ARG_width,
    ARG_height,
    ARG_colstart,
    ARG_rowstart,
    ARG_rotation,
    ARG_color_depth,
    ARG_grayscale,
    ARG_pixels_in_byte_share_row,
    ARG_bytes_per_cell,
    ARG_reverse_pixels_in_byte,
    ARG_reverse_bytes_in_word,
    ARG_set_column_command,
    ARG_set_row_command,
    ARG_write_ram_command,
    ARG_backlight_pin,
    ARG_brightness_command,
    ARG_brightness,
    ARG_single_byte_bounds,
    ARG_data_as_commands,
    ARG_auto_refresh,
    ARG_native_frames_per_second,
    ARG_backlight_on_high,
    ARG_SH1107_addressing,
    ARG_backlight_pwm_frequency,
    ARG_count
};

constexpr uint16_t KW_INT = QX_ARG_KW_ONLY | QX_ARG_INT;
constexpr uint16_t KW_BOOL = QX_ARG_KW_ONLY | QX_ARG_BOOL;

// Only display_bus and init_sequence may be given by position; the rest, including the required
// width and height, are keyword-only. A new argument needs a row here and a name at the same place
// in the enum.
const qx_arg_t allowed_args[] = {
    {QX_QSTR_display_bus, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_init_sequence, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_width, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_height, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_colstart, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_rowstart, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_rotation, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_color_depth, KW_INT, qx_arg_default_int(16)},
    {QX_QSTR_grayscale, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_pixels_in_byte_share_row, KW_BOOL, qx_arg_default_bool(true)},
    {QX_QSTR_bytes_per_cell, KW_INT, qx_arg_default_int(1)},
    {QX_QSTR_reverse_pixels_in_byte, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_reverse_bytes_in_word, KW_BOOL, qx_arg_default_bool(true)},
    {QX_QSTR_set_column_command, KW_INT, qx_arg_default_int(0x2A)},
    {QX_QSTR_set_row_command, KW_INT, qx_arg_default_int(0x2B)},
    {QX_QSTR_write_ram_command, KW_INT, qx_arg_default_int(0x2C)},
    {QX_QSTR_backlight_pin, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    {QX_QSTR_brightness_command, KW_INT, qx_arg_default_int(NO_COMMAND)},
    {QX_QSTR_brightness, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_INT(1)}},
    {QX_QSTR_single_byte_bounds, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_data_as_commands, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_auto_refresh, KW_BOOL, qx_arg_default_bool(true)},
    {QX_QSTR_native_frames_per_second, KW_INT, qx_arg_default_int(60)},
    {QX_QSTR_backlight_on_high, KW_BOOL, qx_arg_default_bool(true)},
    {QX_QSTR_SH1107_addressing, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_backlight_pwm_frequency, KW_INT, qx_arg_default_int(50000)},
};
// Catches a row or an enum name added without its partner. Two swapped rows still pass, so the
// order has to be kept by hand.
static_assert(QX_ARRAY_SIZE(allowed_args) == ARG_count);

// The range is checked on the full integer before the cast; otherwise 256 would silently become
// command 0.
uint8_t byte_arg(const qx_arg_val_t* args, int which, qstr name) {
    return static_cast<uint8_t>(qx_arg_validate_int_range(args[which].u_int, 0, 255, name));
}

// Negative offsets are allowed. Checking before the cast makes 32768 an error instead of letting
// it wrap to -32768.
int16_t offset_arg(const qx_arg_val_t* args, int which, qstr name) {
    return static_cast<int16_t>(qx_arg_validate_int_range(args[which].u_int, -32768, 32767, name));
}

// The arguments that size, divide or index, checked before the slot is taken.
struct checked_args {
    uint16_t width;
    uint16_t height;
    int16_t colstart;
    int16_t rowstart;
    // At least 1, never 0.
    uint8_t bytes_per_cell;
    uint8_t set_column_command;
    uint8_t set_row_command;
    uint8_t write_ram_command;
    // May be as high as NO_COMMAND, which is also the default, whereas the other three commands
    // stop at 255.
    uint16_t brightness_command;
    // From 1 to 1000, so a frame time can be worked out by dividing by it.
    uint16_t native_frames_per_second;
    uint32_t backlight_pwm_frequency;
};

// Narrows the raw integers to the widths the implementation takes, raising on the first that does
// not fit: with width and height both 0, the error names width. It changes nothing but its own
// result, so a failure here leaves nothing to undo.
checked_args check_args(const qx_arg_val_t* args) {
    checked_args c;
    c.width = valid_side(args[ARG_width].u_int, QX_QSTR_width);
    c.height = valid_side(args[ARG_height].u_int, QX_QSTR_height);
    c.colstart = offset_arg(args, ARG_colstart, QX_QSTR_colstart);
    c.rowstart = offset_arg(args, ARG_rowstart, QX_QSTR_rowstart);
    c.bytes_per_cell =
        static_cast<uint8_t>(qx_arg_validate_int_range(args[ARG_bytes_per_cell].u_int, 1, 255, QX_QSTR_bytes_per_cell));
    c.set_column_command = byte_arg(args, ARG_set_column_command, QX_QSTR_set_column_command);
    c.set_row_command = byte_arg(args, ARG_set_row_command, QX_QSTR_set_row_command);
    c.write_ram_command = byte_arg(args, ARG_write_ram_command, QX_QSTR_write_ram_command);
    c.brightness_command = static_cast<uint16_t>(
        qx_arg_validate_int_range(args[ARG_brightness_command].u_int, 0, NO_COMMAND, QX_QSTR_brightness_command));
    c.native_frames_per_second = static_cast<uint16_t>(qx_arg_validate_int_range(
        args[ARG_native_frames_per_second].u_int, 1, 1000, QX_QSTR_native_frames_per_second));
    // Only a lower bound is checked here, which keeps 0 and negative values out of the unsigned
    // field.
    c.backlight_pwm_frequency = static_cast<uint32_t>(
        qx_arg_validate_int_min(args[ARG_backlight_pwm_frequency].u_int, 1, QX_QSTR_backlight_pwm_frequency));
    return c;
}

// Joins the values narrowed by check_args with the flags and objects still read straight from
// args. The long argument list is positional with many neighbours of the same type, so a swapped
// pair would compile. Rotation is reduced to less than a full turn on the way: 450 arrives as 90.
void construct(self_t* self, const qx_arg_val_t* args, const checked_args& c, const qx_buffer_info_t& init,
               const mcu_pin_obj_t* backlight, float brightness, uint16_t depth) {
    common_hal_busdisplay_busdisplay_construct(
        self, args[ARG_display_bus].u_obj, c.width, c.height, c.colstart, c.rowstart,
        static_cast<int>(args[ARG_rotation].u_int % 360), depth, args[ARG_grayscale].u_bool,
        args[ARG_pixels_in_byte_share_row].u_bool, c.bytes_per_cell, args[ARG_reverse_pixels_in_byte].u_bool,
        args[ARG_reverse_bytes_in_word].u_bool, c.set_column_command, c.set_row_command, c.write_ram_command,
        static_cast<const uint8_t*>(init.buf), init.len, backlight, c.brightness_command, brightness,
        args[ARG_single_byte_bounds].u_bool, args[ARG_data_as_commands].u_bool, args[ARG_auto_refresh].u_bool,
        c.native_frames_per_second, args[ARG_backlight_on_high].u_bool, args[ARG_SH1107_addressing].u_bool,
        c.backlight_pwm_frequency);
}

// Works in two stages: each argument is parsed and checked first, then the slot is taken and
// filled. A new check belongs before allocate_display_or_raise, so that a refused argument never
// touches the slot. The requested type is ignored; the record gets the BusDisplay type itself.
qx_obj_t busdisplay_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_val_t args[ARG_count];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, ARG_count, allowed_args, args);
    qx_buffer_info_t init;
    qx_get_buffer_raise(args[ARG_init_sequence].u_obj, &init, QX_BUFFER_READ);
    // A sequence cut off in the middle of an entry is refused here, because the construction is
    // promised a whole one and receives only a pointer and a length.
    if (!displayio_sequence_is_whole(static_cast<const uint8_t*>(init.buf), init.len, false)) {
        qx_arg_error_invalid(QX_QSTR_init_sequence);
    }
    // None gives a null pointer, which the construction accepts as no backlight pin.
    const mcu_pin_obj_t* backlight = validate_obj_is_free_pin_or_none(args[ARG_backlight_pin].u_obj,
                                                                      QX_QSTR_backlight_pin);
    float brightness = displayio_brightness_arg(args[ARG_brightness].u_obj);
    displayio_check_rotation_arg(args[ARG_rotation].u_int);
    uint16_t depth = valid_depth(args[ARG_color_depth].u_int);
    // The default depth is 16, so SH1107_addressing=True on its own raises; the caller must also
    // pass color_depth=1.
    if (args[ARG_SH1107_addressing].u_bool && depth != 1) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be 1 when %q is True"), QX_QSTR_color_depth,
                                 QX_QSTR_SH1107_addressing);
    }
    checked_args checked = check_args(args);
    displayio_display_bus_validate(args[ARG_display_bus].u_obj);
    // The record lives in the display slot and not in a heap object of its own, which is why
    // live() has to ask the slot whether it is still there.
    self_t* self = &allocate_display_or_raise()->busdisplay;
    // Set by hand, since the slot is not allocated by type, and before the construction starts.
    self->base.type = &busdisplay_busdisplay_type;
    // The lambda borrows this function's locals by reference, so it may only run during this call.
    // Constructing outside this wrapper would leave the slot taken after an exception.
    displayio_construct_in_display_slot([&] { construct(self, args, checked, init, backlight, brightness, depth); });
    return self;
}

// The arguments are parsed before live() runs, so a bad keyword is reported even on a released
// display. The result is False when the frame was dropped, which is not an error.
qx_obj_t busdisplay_refresh(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    uint32_t target;
    uint32_t maximum_ms;
    displayio_refresh_args(n_args, pos_args, kw_args, &target, &maximum_ms);
    return qx_obj_new_bool(common_hal_busdisplay_busdisplay_refresh(live(pos_args[0]), target, maximum_ms));
}
QX_DEFINE_CONST_FUN_OBJ_KW(busdisplay_refresh_obj, 1, busdisplay_refresh);

// live() runs before the shared helper is entered, so a released display raises whatever the row
// and buffer are.
qx_obj_t busdisplay_fill_row(qx_obj_t self_in, qx_obj_t y_in, qx_obj_t buffer_in) {
    return displayio_fill_row(&live(self_in)->core, y_in, buffer_in, false);
}
QX_DEFINE_CONST_FUN_OBJ_3(busdisplay_fill_row_obj, busdisplay_fill_row);

// Takes the record and not a Python object, so the liveness check has to be done before it is
// called.
qx_obj_t bus_of(self_t* self) {
    return self->bus.bus;
}

DISPLAYIO_READ_ONLY_PROPERTY(busdisplay_bus, , bus_of);

// Only refresh, fill_row and bus are defined in this file; the other entries are shared displayio
// objects. A method added here must go through live() itself.
const qx_rom_map_elem_t busdisplay_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&displayio_display_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_show), QX_ROM_PTR(&displayio_show_removed_obj)},
    {QX_ROM_QSTR(QX_QSTR_refresh), QX_ROM_PTR(&busdisplay_refresh_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill_row), QX_ROM_PTR(&busdisplay_fill_row_obj)},
    {QX_ROM_QSTR(QX_QSTR_auto_refresh), QX_ROM_PTR(&displayio_display_auto_refresh_obj)},
    {QX_ROM_QSTR(QX_QSTR_brightness), QX_ROM_PTR(&displayio_display_brightness_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&displayio_display_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&displayio_display_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_rotation), QX_ROM_PTR(&displayio_display_rotation_obj)},
    {QX_ROM_QSTR(QX_QSTR_bus), QX_ROM_PTR(&busdisplay_bus_obj)},
    {QX_ROM_QSTR(QX_QSTR_root_group), QX_ROM_PTR(&displayio_display_root_group_obj)},
};
QX_DEFINE_CONST_DICT(busdisplay_locals_dict, busdisplay_locals_table);

}  // namespace

// The special accessors flag goes with the property objects in the locals table, such as bus and
// width.
QX_DEFINE_CONST_OBJ_TYPE(busdisplay_busdisplay_type, QX_QSTR_BusDisplay, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, busdisplay_make_new), QX_SLOT(locals_dict, &busdisplay_locals_dict));

/*
 * epaperdisplay.EPaperDisplay's Python face. The object is the display
 * slot's record; every member but deinit first checks that it is still the
 * live EPaperDisplay there. Sequences are checked whole and everything that
 * sizes, divides or times is checked before the slot is taken; the sequences
 * are copied out of the program's heap when the display is made.
 */
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/displayio/display_args.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = epaperdisplay_epaperdisplay_obj_t;

// Seconds as whole milliseconds: up to about 46 days, so every value fits.
constexpr qx_int_t longest_time_s = 4000000;

// Resolves self through its native base, so an instance of a Python subclass reaches the same
// record. The null test comes first, so the slot is asked only about a real object. An object of
// another type and one whose slot has been given up both end in the de-initialised error.
self_t* live(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &epaperdisplay_epaperdisplay_type);
    if (n == QX_OBJ_NULL || !displayio_display_slot_holds(n, &epaperdisplay_epaperdisplay_type)) {
        raise_deinited_error();
    }
    return static_cast<self_t*>(QX_OBJ_TO_PTR(n));
}

// The pointer leads into the slot's record, not to a separate heap object, so methods fetch it
// afresh on each call and do not keep it.
epaperdisplay_epaper_core_t* core_of(qx_obj_t self_in) {
    return &live(self_in)->epaper;
}

// A borrowed view: it owns nothing. The bytes lie in the caller's buffer or, for a bare refresh
// command, in a local array of epaperdisplay_make_new, and must stay there until the display has
// copied them.
struct sequence_arg {
    const uint8_t* bytes;
    uint16_t len;
};

// A readable buffer whose records all lie within it.
sequence_arg sequence_of(qx_obj_t obj, bool two_byte_length, qstr name) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(obj, &info, QX_BUFFER_READ);
    const auto* bytes = static_cast<const uint8_t*>(info.buf);
    // The length is tested before the walk over the records and before the cast below. Without the
    // test a buffer of 65536 bytes would be cut to a length of 0.
    if (info.len > UINT16_MAX || !displayio_sequence_is_whole(bytes, info.len, two_byte_length)) {
        qx_arg_error_invalid(name);
    }
    return {bytes, static_cast<uint16_t>(info.len)};
}

// Takes any Python number, so fractions of a second work: 1.5 gives 1500.
uint32_t milliseconds_of(qx_obj_t seconds, qstr name) {
    qx_float_t s = qx_obj_get_float(seconds);
    // Written as a negated range because every comparison with NaN is false. The plain form, s < 0
    // || s > longest_time_s, would let NaN through to the integer cast.
    if (!(s >= 0 && s <= longest_time_s)) {  // NaN too
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d-%d"), name, 0, static_cast<int>(longest_time_s));
    }
    // The largest accepted value gives 4000000000, below the uint32_t limit of 4294967295. The
    // cast drops what is left under a millisecond, so 0.0015 s becomes 1.
    return static_cast<uint32_t>(s * 1000);
}

// These are indexes into the parsed values, so their order must be that of the rows of
// allowed_args. Two rows swapped on one side alone still compile, and each name then reads the
// other's value.
enum {
    ARG_display_bus,
    ARG_start_sequence,
    ARG_stop_sequence,
    ARG_width,
    ARG_height,
    ARG_ram_width,
    ARG_ram_height,
    ARG_colstart,
    ARG_rowstart,
    ARG_rotation,
    ARG_set_column_window_command,
    ARG_set_row_window_command,
    ARG_set_current_column_command,
    ARG_set_current_row_command,
    ARG_write_black_ram_command,
    ARG_black_bits_inverted,
    ARG_write_color_ram_command,
    ARG_color_bits_inverted,
    ARG_highlight_color,
    ARG_highlight_color2,
    ARG_refresh_display_command,
    ARG_refresh_time,
    ARG_busy_pin,
    ARG_busy_state,
    ARG_seconds_per_frame,
    ARG_always_toggle_chip_select,
    ARG_grayscale,
    ARG_advanced_color_epaper,
    ARG_spectra6,
    ARG_two_byte_sequence_length,
    ARG_start_up_time,
    ARG_address_little_endian,
    ARG_count
};

// Every argument after the first three is keyword-only, so rows from width onward can be
// reordered, together with the enum, without changing what a call means.
constexpr uint16_t KW_INT = QX_ARG_KW_ONLY | QX_ARG_INT;
constexpr uint16_t KW_BOOL = QX_ARG_KW_ONLY | QX_ARG_BOOL;
constexpr uint16_t KW_OBJ = QX_ARG_KW_ONLY | QX_ARG_OBJ;

// Rows typed OBJ rather than INT are those that may be None, a fraction or a buffer: the times,
// the pin, the colour command and the refresh command. Their conversion and its errors are left to
// the helpers below. Where a command is optional, NO_COMMAND or None stands for its absence.
const qx_arg_t allowed_args[] = {
    {QX_QSTR_display_bus, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_start_sequence, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_stop_sequence, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_width, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_height, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_ram_width, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_ram_height, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_colstart, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_rowstart, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_rotation, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_set_column_window_command, KW_INT, qx_arg_default_int(NO_COMMAND)},
    {QX_QSTR_set_row_window_command, KW_INT, qx_arg_default_int(NO_COMMAND)},
    {QX_QSTR_set_current_column_command, KW_INT, qx_arg_default_int(NO_COMMAND)},
    {QX_QSTR_set_current_row_command, KW_INT, qx_arg_default_int(NO_COMMAND)},
    {QX_QSTR_write_black_ram_command, QX_ARG_REQUIRED | KW_INT, {}},
    {QX_QSTR_black_bits_inverted, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_write_color_ram_command, KW_OBJ, {QX_ROM_NONE}},
    {QX_QSTR_color_bits_inverted, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_highlight_color, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_highlight_color2, KW_INT, qx_arg_default_int(0)},
    {QX_QSTR_refresh_display_command, QX_ARG_REQUIRED | KW_OBJ, {}},
    {QX_QSTR_refresh_time, KW_OBJ, {QX_ROM_INT(40)}},
    {QX_QSTR_busy_pin, KW_OBJ, {QX_ROM_NONE}},
    {QX_QSTR_busy_state, KW_BOOL, qx_arg_default_bool(true)},
    {QX_QSTR_seconds_per_frame, KW_OBJ, {QX_ROM_INT(180)}},
    {QX_QSTR_always_toggle_chip_select, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_grayscale, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_advanced_color_epaper, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_spectra6, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_two_byte_sequence_length, KW_BOOL, qx_arg_default_bool(false)},
    {QX_QSTR_start_up_time, KW_OBJ, {QX_ROM_INT(0)}},
    {QX_QSTR_address_little_endian, KW_BOOL, qx_arg_default_bool(false)},
};
// The parser is told to handle ARG_count rows, so a table shorter than the enum would be read past
// its end. This compares only the number of rows, not their order.
static_assert(QX_ARRAY_SIZE(allowed_args) == ARG_count);

// The bounds given must lie within 0 to 65535, or the narrowing cast would alter an accepted
// value. That is why the signed colstart and rowstart do not use this helper.
uint16_t int_in(const qx_arg_val_t* args, int which, qx_int_t lo, qx_int_t hi, qstr name) {
    return static_cast<uint16_t>(qx_arg_validate_int_range(args[which].u_int, lo, hi, name));
}

// NO_COMMAND is itself the upper bound, so the default of an omitted argument passes the same
// check as a number the program gave.
uint16_t command_or_none(const qx_arg_val_t* args, int which, qstr name) {
    return int_in(args, which, 0, NO_COMMAND, name);
}

// Colours are 24-bit, at most 0xFFFFFF, which does not fit the uint16_t that int_in returns.
uint32_t colour_of(const qx_arg_val_t* args, int which, qstr name) {
    return static_cast<uint32_t>(qx_arg_validate_int_range(args[which].u_int, 0, 0xFFFFFF, name));
}

// refresh_display_command: a command number stands for a one-record
// sequence (kept in storage until the display has copied it), a buffer is
// the sequence itself.
sequence_arg refresh_sequence_of(qx_obj_t command, bool two_byte_length, uint8_t (&storage)[3]) {
    qx_int_t number;
    // An integer is tried first and without raising, so anything else can still be taken as a
    // buffer.
    if (qx_obj_get_int_maybe(command, &number)) {
        storage[0] = static_cast<uint8_t>(qx_arg_validate_int_range(number, 0, 255, QX_QSTR_refresh_display_command));
        // The record's length is zero, as the command carries no data. Both length bytes are
        // cleared here, though the one-byte form uses only the first.
        storage[1] = storage[2] = 0;
        // Command 18 becomes the bytes 18, 0 with one-byte lengths and 18, 0, 0 with two-byte
        // lengths. The result points into storage, so the caller's array must outlive it.
        return {storage, static_cast<uint16_t>(two_byte_length ? 3 : 2)};
    }
    qx_buffer_info_t info;
    // Tried here without raising, so that an object which is neither a number nor a buffer is
    // reported under the argument's name. sequence_of would raise the general buffer error
    // instead.
    if (!qx_get_buffer(command, &info, QX_BUFFER_READ)) {
        qx_arg_error_invalid(QX_QSTR_refresh_display_command);
    }
    return sequence_of(command, two_byte_length, QX_QSTR_refresh_display_command);
}

// The arguments that are not pins, sequences or the bus, checked before
// the slot is taken.
void check_args(const qx_arg_val_t* args, epaperdisplay_construct_args_t* a) {
    // The visible size stops at 32767, the largest signed 16-bit value, while the controller's RAM
    // size below may use all 16 bits. Zero is refused for all four.
    a->width = int_in(args, ARG_width, 1, 32767, QX_QSTR_width);
    a->height = int_in(args, ARG_height, 1, 32767, QX_QSTR_height);
    a->ram_width = int_in(args, ARG_ram_width, 1, UINT16_MAX, QX_QSTR_ram_width);
    a->ram_height = int_in(args, ARG_ram_height, 1, UINT16_MAX, QX_QSTR_ram_height);
    // Offsets may be negative, so they are checked against the int16_t range and kept signed.
    a->colstart = static_cast<int16_t>(qx_arg_validate_int_range(args[ARG_colstart].u_int, -32768, 32767,
                                                                 QX_QSTR_colstart));
    a->rowstart = static_cast<int16_t>(qx_arg_validate_int_range(args[ARG_rowstart].u_int, -32768, 32767,
                                                                 QX_QSTR_rowstart));
    // Whole turns are dropped, so 450 becomes 90 and 360 becomes 0. Whether the angle is
    // acceptable is not tested here: the caller must already have run
    // displayio_check_rotation_arg.
    a->rotation = static_cast<int>(args[ARG_rotation].u_int % 360);
    a->set_column_window_command =
        command_or_none(args, ARG_set_column_window_command, QX_QSTR_set_column_window_command);
    a->set_row_window_command = command_or_none(args, ARG_set_row_window_command, QX_QSTR_set_row_window_command);
    a->set_current_column_command =
        command_or_none(args, ARG_set_current_column_command, QX_QSTR_set_current_column_command);
    a->set_current_row_command =
        command_or_none(args, ARG_set_current_row_command, QX_QSTR_set_current_row_command);
    // Unlike the window and position commands above, this one is required and has no value for
    // "none", so its range ends at 255.
    a->write_black_ram_command = int_in(args, ARG_write_black_ram_command, 0, 255, QX_QSTR_write_black_ram_command);
    qx_obj_t colour_command = args[ARG_write_color_ram_command].u_obj;
    // None means that there is no colour RAM command and is stored as NO_COMMAND. Any other object
    // must convert to an integer from 0 to 255.
    a->write_color_ram_command =
        colour_command == qx_const_none
            ? NO_COMMAND
            : static_cast<uint16_t>(qx_arg_validate_int_range(qx_obj_get_int(colour_command), 0, 255,
                                                              QX_QSTR_write_color_ram_command));
    a->highlight_color = colour_of(args, ARG_highlight_color, QX_QSTR_highlight_color);
    a->highlight_color2 = colour_of(args, ARG_highlight_color2, QX_QSTR_highlight_color2);
    // The three times arrive in seconds and are stored in milliseconds, so the defaults of 40, 180
    // and 0 become 40000, 180000 and 0.
    a->refresh_time = milliseconds_of(args[ARG_refresh_time].u_obj, QX_QSTR_refresh_time);
    a->milliseconds_per_frame = milliseconds_of(args[ARG_seconds_per_frame].u_obj, QX_QSTR_seconds_per_frame);
    a->start_up_time = milliseconds_of(args[ARG_start_up_time].u_obj, QX_QSTR_start_up_time);
    // The parser has already made these true or false, so they are copied as they are.
    // two_byte_sequence_length is absent because epaperdisplay_make_new sets it earlier, for
    // reading the sequences.
    a->black_bits_inverted = args[ARG_black_bits_inverted].u_bool;
    a->color_bits_inverted = args[ARG_color_bits_inverted].u_bool;
    a->busy_state = args[ARG_busy_state].u_bool;
    a->always_toggle_chip_select = args[ARG_always_toggle_chip_select].u_bool;
    a->grayscale = args[ARG_grayscale].u_bool;
    a->acep = args[ARG_advanced_color_epaper].u_bool;
    a->spectra6 = args[ARG_spectra6].u_bool;
    a->address_little_endian = args[ARG_address_little_endian].u_bool;
}

qx_obj_t epaperdisplay_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_val_t args[ARG_count];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, ARG_count, allowed_args, args);
    // Starts with every field zero; the fields are then filled partly here and partly by
    // check_args.
    epaperdisplay_construct_args_t a = {};
    // Must be known before any sequence is looked at, since it decides where each record's data
    // begins and so whether the sequence is whole.
    a.two_byte_sequence_length = args[ARG_two_byte_sequence_length].u_bool;
    sequence_arg start = sequence_of(args[ARG_start_sequence].u_obj, a.two_byte_sequence_length,
                                     QX_QSTR_start_sequence);
    sequence_arg stop = sequence_of(args[ARG_stop_sequence].u_obj, a.two_byte_sequence_length, QX_QSTR_stop_sequence);
    a.busy_pin = validate_obj_is_free_pin_or_none(args[ARG_busy_pin].u_obj, QX_QSTR_busy_pin);
    // Has to see the angle as the program gave it, before check_args reduces it to less than a
    // full turn.
    displayio_check_rotation_arg(args[ARG_rotation].u_int);
    displayio_display_bus_validate(args[ARG_display_bus].u_obj);
    // Lives in this frame, not inside refresh_sequence_of, because refresh.bytes may point at it
    // until the construct call below has returned.
    uint8_t one_record[3];
    sequence_arg refresh =
        refresh_sequence_of(args[ARG_refresh_display_command].u_obj, a.two_byte_sequence_length, one_record);
    check_args(args, &a);
    a.bus = args[ARG_display_bus].u_obj;
    a.start_sequence = start.bytes;
    a.start_sequence_len = start.len;
    a.stop_sequence = stop.bytes;
    a.stop_sequence_len = stop.len;
    a.refresh_sequence = refresh.bytes;
    a.refresh_sequence_len = refresh.len;
    // From here on the display slot is taken. A new argument check belongs above this line, so
    // that a bad argument raises while the slot is still untouched.
    self_t* self = &allocate_display_or_raise()->epaperdisplay;
    // The record is what Python receives as the object, so it needs its type before it is handed
    // on.
    self->base.type = &epaperdisplay_epaperdisplay_type;
    // The lambda refers to a by reference, and a in turn points at the program's buffers and
    // perhaps one_record. All of them are still alive here, because the call finishes before this
    // function returns.
    displayio_construct_in_display_slot([&] { common_hal_epaperdisplay_epaperdisplay_construct(self, &a); });
    return self;
}

qx_obj_t epaperdisplay_update_refresh_mode(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    // These names hide the constructor's enum inside this function and have other values:
    // ARG_seconds_per_frame is 1 here.
    enum { ARG_start_sequence, ARG_seconds_per_frame };
    // Leaving out seconds_per_frame sets it to 180 again; it does not keep the value the display
    // had before.
    static const qx_arg_t allowed[] = {
        {QX_QSTR_start_sequence, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_seconds_per_frame, QX_ARG_OBJ, {QX_ROM_INT(180)}},
    };
    qx_arg_val_t args[2];
    // Self is the first positional argument and is skipped. The function object below requires at
    // least one argument, so n_args - 1 cannot wrap below zero.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    epaperdisplay_epaper_core_t* core = core_of(pos_args[0]);
    // The length format was settled when the display was made and is read from its core, so the
    // new sequence must use the same format as the first one.
    sequence_arg start = sequence_of(args[ARG_start_sequence].u_obj, core->two_byte_sequence_length,
                                     QX_QSTR_start_sequence);
    uint32_t ms = milliseconds_of(args[ARG_seconds_per_frame].u_obj, QX_QSTR_seconds_per_frame);
    // Reached only when both the sequence and the time have passed their checks, so a bad call
    // leaves the refresh mode as it was.
    epaperdisplay_epaper_core_change_refresh_mode_parameters(core, start.bytes, start.len, ms);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(epaperdisplay_update_refresh_mode_obj, 1, epaperdisplay_update_refresh_mode);

qx_obj_t epaperdisplay_refresh(qx_obj_t self_in) {
    // The core answers false when it will not start a refresh, and the program sees that as a
    // RuntimeError, not as a return value.
    if (!epaperdisplay_epaper_core_refresh(core_of(self_in))) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Refresh too soon"));
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_refresh_obj, epaperdisplay_refresh);

qx_obj_t bus_of(self_t* self) {
    return self->epaper.bus.bus;
}

// Seconds until a refresh may start, with a tenth of a second to spare.
qx_obj_t seconds_to_refresh(uint32_t ms) {
    // Zero stays exactly 0.0, so a program can test for "ready now". Any other wait is lengthened:
    // 5000 ms reads as 5.1 and 1 ms as 0.101.
    return qx_obj_new_float(ms == 0 ? 0.0f : static_cast<qx_float_t>(ms + 100) / 1000);
}

bool busy_of(self_t* self) {
    return epaperdisplay_epaper_core_get_busy(&self->epaper);
}

uint32_t ms_to_refresh_of(self_t* self) {
    return epaperdisplay_epaper_core_get_time_to_refresh(&self->epaper);
}

// The middle argument is the conversion to a Python object. It is empty here because bus_of
// already returns one, while the bool and the milliseconds below need converting.
DISPLAYIO_READ_ONLY_PROPERTY(epaperdisplay_bus, , bus_of);
DISPLAYIO_READ_ONLY_PROPERTY(epaperdisplay_busy, qx_obj_new_bool, busy_of);
DISPLAYIO_READ_ONLY_PROPERTY(epaperdisplay_time_to_refresh, seconds_to_refresh, ms_to_refresh_of);

qx_obj_t epaperdisplay_get_root_group(qx_obj_t self_in) {
    return displayio_root_group_obj(core_of(self_in)->core.current_group);
}
QX_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_get_root_group_obj, epaperdisplay_get_root_group);

qx_obj_t epaperdisplay_set_root_group(qx_obj_t self_in, qx_obj_t value) {
    // The display is checked before the value is looked at, so on a released display the
    // de-initialised error comes first, whatever was assigned.
    epaperdisplay_epaper_core_t* core = core_of(self_in);
    // A group already shown elsewhere is silently not shown here.
    (void)displayio_display_core_set_root_group(&core->core, displayio_root_group_arg(value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(epaperdisplay_set_root_group_obj, epaperdisplay_set_root_group);
// Getter first, then setter: root_group can be assigned, unlike bus, busy and time_to_refresh.
QX_DEFINE_CONST_PROPERTY(epaperdisplay_root_group_obj, QX_ROM_PTR(&epaperdisplay_get_root_group_obj),
                         QX_ROM_PTR(&epaperdisplay_set_root_group_obj));

// The entries named displayio_ are shared with other display types. Only those with an
// epaperdisplay_ prefix are defined here.
const qx_rom_map_elem_t epaperdisplay_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&displayio_display_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_show), QX_ROM_PTR(&displayio_show_removed_obj)},
    {QX_ROM_QSTR(QX_QSTR_update_refresh_mode), QX_ROM_PTR(&epaperdisplay_update_refresh_mode_obj)},
    {QX_ROM_QSTR(QX_QSTR_refresh), QX_ROM_PTR(&epaperdisplay_refresh_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&displayio_display_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&displayio_display_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_rotation), QX_ROM_PTR(&displayio_display_rotation_obj)},
    {QX_ROM_QSTR(QX_QSTR_bus), QX_ROM_PTR(&epaperdisplay_bus_obj)},
    {QX_ROM_QSTR(QX_QSTR_busy), QX_ROM_PTR(&epaperdisplay_busy_obj)},
    {QX_ROM_QSTR(QX_QSTR_time_to_refresh), QX_ROM_PTR(&epaperdisplay_time_to_refresh_obj)},
    {QX_ROM_QSTR(QX_QSTR_root_group), QX_ROM_PTR(&epaperdisplay_root_group_obj)},
};
QX_DEFINE_CONST_DICT(epaperdisplay_locals_dict, epaperdisplay_locals_table);

}  // namespace

// The flag goes with the property objects in the locals table; a type with plain methods only,
// such as FourWire, passes 0.
QX_DEFINE_CONST_OBJ_TYPE(epaperdisplay_epaperdisplay_type, QX_QSTR_EPaperDisplay, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, epaperdisplay_make_new), QX_SLOT(locals_dict, &epaperdisplay_locals_dict));

// The SPI classes' shared argument tables. Slices are counted in items of
// each buffer's type and handed on in bytes.
#include "shared-bindings/busio/spi_args.h"

#include <climits>

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

// Default for an omitted end, standing for the rest of the buffer. It is the largest int32_t, so
// as_index hands it on unchanged.
constexpr qx_int_t slice_end = INT32_MAX;

// Narrows a parsed integer to the type in which slice bounds are passed on. The sign is kept, so a
// bound of -1 arrives as -1.
int32_t as_index(const qx_arg_val_t& v) {
    return static_cast<int32_t>(v.u_int);
}

}  // namespace

// The rows of the table must keep the order of the SPI_ARG_ enum, because callers read `out` by
// those indices. `out` needs room for four values with half duplex and for three without.
void spi_constructor_args(size_t n_args, size_t n_kw, const qx_obj_t* all_args, bool with_half_duplex,
                          qx_arg_val_t* out) {
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_clock, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_MOSI, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_MISO, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_half_duplex, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    // half_duplex stands last so that a count of 3 drops it: the parser then does not know the
    // keyword, and out[SPI_ARG_half_duplex] holds nothing the caller may read.
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, with_half_duplex ? 4 : 3, allowed_args, out);
}

// The settings are keyword-only and each has a default, so a bare configure() means 100000 baud,
// polarity 0, phase 0 and 8 bits. A value out of range raises before the caller's bus is touched,
// as the struct is returned only when complete.
spi_settings_t spi_settings_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args, qx_int_t min_baudrate) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_baudrate, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(100000)},
        {QX_QSTR_polarity, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_phase, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_bits, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(8)},
    };
    qx_arg_val_t vals[4];
    qx_arg_parse_all(n_args, args, kw_args, 4, allowed_args, vals);
    qx_int_t baudrate = vals[ARG_baudrate].u_int;
    // The lower bound applies only when the bus class gives a positive minimum.
    if (min_baudrate > 0) {
        qx_arg_validate_int_min(baudrate, min_baudrate, QX_QSTR_baudrate);
    }
    spi_settings_t s;
    s.baudrate = static_cast<uint32_t>(baudrate);
    // The range checks run on the full integer before it is narrowed to a byte. The other way
    // round, a polarity of 256 would become 0 and pass.
    s.polarity = static_cast<uint8_t>(qx_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, QX_QSTR_polarity));
    s.phase = static_cast<uint8_t>(qx_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, QX_QSTR_phase));
    s.bits = static_cast<uint8_t>(qx_arg_validate_int_range(vals[ARG_bits].u_int, 8, 9, QX_QSTR_bits));
    return s;
}

// Fills `out` and `len` and leaves `in` null, which tells later steps that nothing is received.
// With 2-byte items, start=1 and end=3 select two items, so len is 4.
spi_transfer_t spi_write_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(slice_end)},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all(n_args, args, kw_args, 3, allowed_args, vals);
    spi_transfer_t t{nullptr, nullptr, 0, 0};
    t.out = static_cast<const uint8_t*>(
        buffer_slice(vals[ARG_buffer].u_obj, as_index(vals[ARG_start]), as_index(vals[ARG_end]), QX_BUFFER_READ, &t.len));
    return t;
}

// The mirror of the write parser: `in` is set and `out` stays null. The slice is requested for
// writing, since the transfer stores received bytes in it.
spi_transfer_t spi_readinto_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end, ARG_write_value };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(slice_end)},
        {QX_QSTR_write_value, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t vals[4];
    qx_arg_parse_all(n_args, args, kw_args, 4, allowed_args, vals);
    // Only the low byte of write_value is kept, so 0x1FF becomes 0xFF.
    spi_transfer_t t{nullptr, nullptr, 0, static_cast<uint8_t>(vals[ARG_write_value].u_int)};
    t.in = static_cast<uint8_t*>(buffer_slice(vals[ARG_buffer].u_obj, as_index(vals[ARG_start]),
                                              as_index(vals[ARG_end]), QX_BUFFER_WRITE, &t.len));
    return t;
}

// Both buffers are required and each has its own start and end, so a caller can pair different
// parts of two buffers, or of the same one.
spi_transfer_t spi_write_readinto_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_out_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_in_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_out_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_out_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(slice_end)},
        {QX_QSTR_in_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_in_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(slice_end)},
    };
    qx_arg_val_t vals[6];
    qx_arg_parse_all(n_args, args, kw_args, 6, allowed_args, vals);
    spi_transfer_t t{nullptr, nullptr, 0, 0};
    // The input slice reports its length here and not in t.len, which already holds the output
    // length it is compared with.
    size_t in_len = 0;
    t.out = static_cast<const uint8_t*>(buffer_slice(vals[ARG_out_buffer].u_obj, as_index(vals[ARG_out_start]),
                                                     as_index(vals[ARG_out_end]), QX_BUFFER_READ, &t.len));
    t.in = static_cast<uint8_t*>(buffer_slice(vals[ARG_in_buffer].u_obj, as_index(vals[ARG_in_start]),
                                              as_index(vals[ARG_in_end]), QX_BUFFER_WRITE, &in_len));
    // SPI shifts one byte in for each byte out, and spi_transfer_t carries a single len for both.
    // The comparison is in bytes, not items: four 1-byte items match two 2-byte items, but not
    // four 2-byte items.
    if (in_len != t.len) {
        qx_raise_ValueError(QX_ERROR_TEXT("buffer slices must be of equal length"));
    }
    return t;
}

// Kept out of the templates in spi_methods.h, so the message exists once for all bus classes.
void spi_raise_lock_required() {
    qx_raise_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("Function requires lock"));
}

void spi_raise_no_pin(qstr line) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("No %q pin"), line);
}

// Returns normally on success, so a method can wrap its bus call in this and go straight on to
// return None.
void spi_check_transfer(bool ok) {
    if (!ok) {
        qx_raise_OSError(ZEPHYR_EIO);
    }
}

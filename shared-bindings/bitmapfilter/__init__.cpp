/*
 * The bitmapfilter module: argument checks, the weight record types (tuples
 * with named fields), and the tables built from the program's colour
 * functions, called once per table entry and never per pixel.
 */
#include "shared-bindings/bitmapfilter/__init__.h"

#include <algorithm>
#include <cmath>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objfloat.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "shared-bindings/bitmaptools/__init__.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/bitmapfilter/__init__.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A record of n fields from positional and keyword arguments, as a named
// tuple's constructor takes them.
qx_obj_t new_record(const qx_obj_type_t* type, const uint32_t* fields, size_t n, size_t n_args, size_t n_kw,
                    const qx_obj_t* args) {
    // The total is tested before anything is copied. With exactly n values, no unknown name and no
    // field set twice, every field is certain to be filled, so no separate check for missing
    // fields is needed. For ChannelScale, (1, 2) is refused here, while (1, 2, b=3) passes with
    // n_args 2 and n_kw 1.
    if (n_args + n_kw != n) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                static_cast<int>(n), static_cast<int>(n_args + n_kw));
    }
    // The tuple is created without initial items, and the duplicate test below relies on unset
    // slots comparing equal to QX_OBJ_NULL.
    auto* t = static_cast<qx_obj_tuple_t*>(QX_OBJ_TO_PTR(qx_obj_new_tuple(n, nullptr)));
    std::copy(args, args + n_args, t->items);
    // Keywords follow the positional values as name, value pairs, so pair k starts at n_args + 2 *
    // k. With two positional values and b=3, the name is args[2] and the value args[3].
    for (size_t k = 0; k < n_kw; ++k) {
        qstr name = qx_obj_str_get_qstr(args[n_args + 2 * k]);
        const uint32_t* field = std::find(fields, fields + n, name);
        if (field == fields + n) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("unexpected keyword argument '%q'"), name);
        }
        // A slot that is already set was filled by a positional value or an earlier keyword.
        // ChannelScale(1, 2, r=3) has the right count but stops here, because slot 0 is taken.
        if (t->items[field - fields] != QX_OBJ_NULL) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("function got multiple values for argument '%q'"), name);
        }
        t->items[field - fields] = args[n_args + 2 * k + 1];
    }
    // The object is allocated as a plain tuple and becomes a record only here, once its slots are
    // filled. The layout stays that of a tuple, which is what lets fill_matrix read the items
    // directly.
    t->base.type = type;
    return t;
}

}  // namespace

// Each record type: its field names, a constructor, and a constant type.
#define BITMAPFILTER_RECORD(sym, name, ...)                                                                    \
    namespace {                                                                                                \
    constexpr uint32_t sym##_fields[] = {__VA_ARGS__};                                                         \
    qx_obj_t sym##_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {     \
        return new_record(type, sym##_fields, QX_ARRAY_SIZE(sym##_fields), n_args, n_kw, args);                 \
    }                                                                                                          \
    }                                                                                                          \
    QX_DEFINE_CONST_NAMED_FIELDS_TYPE(bitmapfilter_##sym##_type, name, sym##_make_new, sym##_fields)

// Field order is tied to mix: field i goes to matrix index scale_slots[i], so reordering these
// names means reordering that array as well.
BITMAPFILTER_RECORD(channel_scale, QX_QSTR_ChannelScale, QX_QSTR_r, QX_QSTR_g, QX_QSTR_b);
// The three additions come after all the factors here, whereas ChannelMixerOffset ends each row
// with its own; scale_offset_slots makes up for the difference.
BITMAPFILTER_RECORD(channel_scale_offset, QX_QSTR_ChannelScaleOffset, QX_QSTR_r, QX_QSTR_g, QX_QSTR_b,
                    QX_QSTR_r_add, QX_QSTR_g_add, QX_QSTR_b_add);
BITMAPFILTER_RECORD(channel_mixer, QX_QSTR_ChannelMixer, QX_QSTR_rr, QX_QSTR_rg, QX_QSTR_rb, QX_QSTR_gr, QX_QSTR_gg,
                    QX_QSTR_gb, QX_QSTR_br, QX_QSTR_bg, QX_QSTR_bb);
// Fields run row by row, three factors and then the addition, so they already match the matrix
// order and mixer_offset_slots is simply 0 to 11.
BITMAPFILTER_RECORD(channel_mixer_offset, QX_QSTR_ChannelMixerOffset, QX_QSTR_rr, QX_QSTR_rg, QX_QSTR_rb,
                    QX_QSTR_r_add, QX_QSTR_gr, QX_QSTR_gg, QX_QSTR_gb, QX_QSTR_g_add, QX_QSTR_br, QX_QSTR_bg,
                    QX_QSTR_bb, QX_QSTR_b_add);

namespace {


// Gives the check shared with bitmaptools a short local name; the argument name is passed along
// for use in the error.
displayio_bitmap_t* bitmap_arg(qx_obj_t obj, qstr name) {
    return bitmaptools_bitmap_arg(obj, name);
}

// None becomes a null pointer, which is how the filters are told that there is no mask. Anything
// else must pass the same Bitmap check as the main argument.
const displayio_bitmap_t* mask_arg(qx_obj_t obj) {
    return obj == qx_const_none ? nullptr : bitmap_arg(obj, QX_QSTR_mask);
}

// The arguments of the filters that take (bitmap, what, mask=None); an
// optional `what` defaults to None.
struct filter_args_t {
    displayio_bitmap_t* bitmap;
    // Left as the raw object, since its type differs by filter: a weight record, a number, a
    // function or a palette. Each caller does its own check.
    qx_obj_t what;
    // Null when the script gave no mask.
    const displayio_bitmap_t* mask;
};

// The argument's name and whether it is required are template parameters because they go into a
// constexpr table; each combination used gets its own table and its own copy of the function.
template <uint16_t what, bool required>
filter_args_t filter_args(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {what, static_cast<uint16_t>((required ? QX_ARG_REQUIRED : 0) | QX_ARG_OBJ), QX_ROM_NONE},
        {QX_QSTR_mask, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // The bitmap is checked before the mask, so when both are bad the error names the bitmap.
    displayio_bitmap_t* bitmap = bitmap_arg(args[0].u_obj, QX_QSTR_bitmap);
    return {bitmap, args[1].u_obj, mask_arg(args[2].u_obj)};
}

// Turns the weights sequence into an int array, works out the default multiplier from its sum, and
// returns the same bitmap it filtered in place of a new one.
qx_obj_t morph(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_bitmap, ARG_weights, ARG_mul, ARG_add, ARG_threshold, ARG_offset, ARG_invert, ARG_mask };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_weights, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_mul, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_add, QX_ARG_OBJ, QX_ROM_INT(0)},
        {QX_QSTR_threshold, QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_offset, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_invert, QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_mask, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* bitmap = bitmap_arg(args[ARG_bitmap].u_obj, QX_QSTR_bitmap);
    const displayio_bitmap_t* mask = mask_arg(args[ARG_mask].u_obj);
    qx_obj_t weights = args[ARG_weights].u_obj;
    qx_int_t n = qx_obj_get_int(qx_obj_len(weights));
    // The square root is cut to an int and then squared again to prove it exact. 9 gives side 3
    // and passes; 10 also gives 3 but 3 * 3 is not 10; 16 gives 4, which is even and has no centre
    // cell. An empty sequence gives 0 and is refused as even.
    int side = static_cast<int>(sqrtf(static_cast<float>(n)));
    if (side % 2 == 0 || side * side != n) {
        qx_raise_ValueError(
            QX_ERROR_TEXT("weights must be a sequence with an odd square number of elements (usually 9 or 25)"));
    }
    int* kernel = m_new<int>(static_cast<size_t>(n));
    // 64 bits wide so that adding up int weights cannot overflow, whatever the script supplies.
    int64_t sum = 0;
    for (qx_int_t i = 0; i < n; ++i) {
        kernel[i] = static_cast<int>(qx_obj_get_int(qx_obj_subscr(weights, QX_OBJ_NEW_SMALL_INT(i), QX_OBJ_SENTINEL)));
        sum += kernel[i];
    }
    // Without an explicit mul the result is divided by the sum of the weights, which keeps overall
    // brightness: nine weights of 1 give 1/9. Weights that sum to 0, as in edge detection, would
    // divide by zero, so they use 1 instead.
    float mul = args[ARG_mul].u_obj != qx_const_none ? qx_obj_get_float(args[ARG_mul].u_obj)
                : sum == 0                           ? 1.0f
                                                     : 1.0f / static_cast<float>(sum);
    float add = qx_obj_get_float(args[ARG_add].u_obj);
    // side / 2 is the reach on either side of the centre cell: 1 for a 3 x 3 kernel, 2 for 5 x 5.
    shared_module_bitmapfilter_morph(bitmap, mask, side / 2, kernel, mul, add, args[ARG_threshold].u_bool,
                                     static_cast<int>(args[ARG_offset].u_int), args[ARG_invert].u_bool);
    m_free(kernel);
    return bitmap;
}
QX_DEFINE_CONST_FUN_OBJ_KW(morph_obj, 0, morph);

// Where each record's fields land in the 3 x 4 mix matrix.
constexpr int8_t scale_slots[] = {0, 5, 10};
// Indexes are row * 4 + column, so 0, 5 and 10 are the diagonal and 3, 7 and 11 the last column,
// which holds the additions. The fourth field, r_add, therefore lands at 3.
constexpr int8_t scale_offset_slots[] = {0, 5, 10, 3, 7, 11};
// Skips 3, 7 and 11: this record has no additions, and those cells keep the zeros that mix put
// there.
constexpr int8_t mixer_slots[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
constexpr int8_t mixer_offset_slots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Reads the record as a bare tuple with no type or length check, so the caller must already have
// matched its exact type to the slots array and n. Cells not named in slots are left alone.
void fill_matrix(qx_obj_t weights, const int8_t* slots, size_t n, float matrix[12]) {
    const auto* t = static_cast<const qx_obj_tuple_t*>(QX_OBJ_TO_PTR(weights));
    for (size_t i = 0; i < n; ++i) {
        matrix[slots[i]] = qx_obj_get_float(t->items[i]);
    }
}

qx_obj_t mix(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    auto [bitmap, weights, mask] = filter_args<QX_QSTR_weights, true>(n_args, pos, kw_args);
    // Starting from zeros matters, because most records fill only some of the cells.
    // ChannelScale(1, 0.5, 0) sets cells 0, 5 and 10 and leaves the cross-channel factors and
    // additions at 0.
    float matrix[12] = {};
    // The type alone decides how the items are read. A plain tuple of three numbers matches no
    // branch and is refused, since its fields could not be told apart from another layout.
    if (qx_obj_is_type(weights, &bitmapfilter_channel_scale_type)) {
        fill_matrix(weights, scale_slots, QX_ARRAY_SIZE(scale_slots), matrix);
    } else if (qx_obj_is_type(weights, &bitmapfilter_channel_scale_offset_type)) {
        fill_matrix(weights, scale_offset_slots, QX_ARRAY_SIZE(scale_offset_slots), matrix);
    } else if (qx_obj_is_type(weights, &bitmapfilter_channel_mixer_type)) {
        fill_matrix(weights, mixer_slots, QX_ARRAY_SIZE(mixer_slots), matrix);
    } else if (qx_obj_is_type(weights, &bitmapfilter_channel_mixer_offset_type)) {
        fill_matrix(weights, mixer_offset_slots, QX_ARRAY_SIZE(mixer_offset_slots), matrix);
    } else {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("weights must be an object of type %q, %q, %q, or %q, not %q "),
                                 QX_QSTR_ChannelScale, QX_QSTR_ChannelScaleOffset, QX_QSTR_ChannelMixer,
                                 QX_QSTR_ChannelMixerOffset, static_cast<qstr>(qx_obj_get_type(weights)->name));
    }
    shared_module_bitmapfilter_mix(bitmap, mask, matrix);
    return bitmap;
}
QX_DEFINE_CONST_FUN_OBJ_KW(mix_obj, 0, mix);

qx_obj_t solarize(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    auto [bitmap, t, mask] = filter_args<QX_QSTR_threshold, false>(n_args, pos, kw_args);
    // The threshold is optional: None, whether given or defaulted, means 0.5.
    float threshold = t == qx_const_none ? 0.5f : qx_obj_get_float(t);
    shared_module_bitmapfilter_solarize(bitmap, mask, threshold);
    return bitmap;
}
QX_DEFINE_CONST_FUN_OBJ_KW(solarize_obj, 0, solarize);

// round(top * f(i / top)) for i = 0..top, bounded to the channel: results
// below 0 or above 1 give the channel's ends rather than spilling into the
// neighbouring colour fields.
void fill_channel(qx_obj_t function, uint8_t* out, int top) {
    for (int i = 0; i <= top; ++i) {
        // The function sees the channel level as a fraction from 0.0 to 1.0, whatever the
        // channel's width in bits.
        qx_obj_t arg = qx_obj_new_float(static_cast<float>(i) / static_cast<float>(top));
        float r = qx_obj_get_float(qx_call_function_1(function, arg));
        // With top 31, a result of 0.5 gives 15.5 and rounds to 16, while 1.5 gives 46.5 and is
        // bounded to 31.
        float v = std::clamp(std::nearbyint(static_cast<float>(top) * r), 0.0f, static_cast<float>(top));
        // A NaN passes through clamp unchanged, as its comparisons are both false, and converting
        // it to an integer is undefined; it is mapped to 0 first.
        out[i] = std::isnan(v) ? 0 : static_cast<uint8_t>(v);
    }
}

qx_obj_t lookup(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    auto [bitmap, lookup_in, mask] = filter_args<QX_QSTR_lookup, true>(n_args, pos, kw_args);
    qx_obj_t functions[3];
    // A tuple must hold exactly three functions, in the order red, green, blue. Any other object
    // is taken as one function for all three channels.
    if (qx_obj_is_tuple_like(lookup_in)) {
        size_t len;
        qx_obj_t* items;
        qx_obj_tuple_get(lookup_in, &len, &items);
        qx_arg_validate_length(len, 3, QX_QSTR_lookup);
        std::copy(items, items + 3, functions);
    } else {
        std::fill(functions, functions + 3, lookup_in);
    }
    bitmapfilter_lookup_table_t table;
    fill_channel(functions[0], table.r, 31);
    // Red and blue both have 32 levels, so when they share the same function object the red
    // results are reused. A single function is then called 32 + 64 = 96 times rather than 128.
    if (functions[2] == functions[0]) {
        std::copy(table.r, table.r + 32, table.b);
    } else {
        fill_channel(functions[2], table.b, 31);
    }
    // Green has six bits in RGB565, hence 64 entries where the other channels have 32.
    fill_channel(functions[1], table.g, 63);
    shared_module_bitmapfilter_lookup(bitmap, mask, &table);
    return bitmap;
}
QX_DEFINE_CONST_FUN_OBJ_KW(lookup_obj, 0, lookup);

qx_obj_t false_color(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    auto [bitmap, palette_in, mask] = filter_args<QX_QSTR_palette, true>(n_args, pos, kw_args);
    auto* palette = static_cast<displayio_palette_t*>(
        QX_OBJ_TO_PTR(qx_arg_validate_type(palette_in, &displayio_palette_type, QX_QSTR_palette)));
    // Exactly 256 entries are demanded because the loop below reads every index from 0 to 255.
    qx_arg_validate_length(common_hal_displayio_palette_get_len(palette), 256, QX_QSTR_palette);
    uint16_t colors[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = common_hal_displayio_palette_get_color(palette, i);
        // Packs 24-bit RGB into RGB565 by keeping the top 5, 6 and 5 bits of the channels.
        // 0xFF8040 gives 0xF800, 0x0400 and 0x0008, together 0xFC08.
        colors[i] = static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F));
    }
    shared_module_bitmapfilter_false_color(bitmap, mask, colors);
    return bitmap;
}
QX_DEFINE_CONST_FUN_OBJ_KW(false_color_obj, 0, false_color);

// The table's buffer when it is exactly one blend table long, else null.
uint8_t* table_buffer(qx_obj_t obj, qx_uint_t flags) {
    qx_buffer_info_t info;
    // A missing buffer, one that does not allow the requested access and one of the wrong length
    // all give null, so callers need a single test and raise their own error.
    if (!qx_get_buffer(obj, &info, flags) || info.len != BITMAPFILTER_BLEND_TABLE_SIZE) {
        return nullptr;
    }
    return static_cast<uint8_t*>(info.buf);
}

// Fills a blend table from the lookup function and returns the table object itself, either the
// caller's or a new bytearray, so that it can be reused in later calls to blend.
qx_obj_t blend_precompute(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_lookup, ARG_table };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_lookup, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_table, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t table = args[ARG_table].u_obj;
    if (table == qx_const_none) {
        table = qx_obj_new_bytearray_of_zeros(BITMAPFILTER_BLEND_TABLE_SIZE);
    }
    // Tested before the function is run, so an unsuitable table is reported without first doing
    // the work of building the entries.
    if (table_buffer(table, QX_BUFFER_WRITE) == nullptr) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), QX_QSTR_table,
                                QX_QSTR_NoneType, QX_QSTR_WritableBuffer,
                                static_cast<qstr>(qx_obj_get_type(table)->name));
    }
    // The program's function could resize the table it was handed, so the
    // entries are made apart and copied in only while the table still fits.
    uint8_t* entries = m_new<uint8_t>(BITMAPFILTER_BLEND_TABLE_SIZE);
    shared_module_bitmapfilter_blend_precompute(args[ARG_lookup].u_obj, entries);
    // The buffer is fetched afresh, because the pointer seen in the first test may be stale once
    // the program's function has run. If the table no longer fits, it is returned without the new
    // entries.
    uint8_t* out = table_buffer(table, QX_BUFFER_WRITE);
    if (out != nullptr) {
        std::copy(entries, entries + BITMAPFILTER_BLEND_TABLE_SIZE, out);
    }
    m_free(entries);
    return table;
}
QX_DEFINE_CONST_FUN_OBJ_KW(blend_precompute_obj, 0, blend_precompute);

qx_obj_t blend(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_src1, ARG_src2, ARG_lookup, ARG_mask };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_src1, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_src2, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_lookup, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_mask, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest);
    displayio_bitmap_t* src1 = bitmap_arg(args[ARG_src1].u_obj, QX_QSTR_src1);
    displayio_bitmap_t* src2 = bitmap_arg(args[ARG_src2].u_obj, QX_QSTR_src2);
    const displayio_bitmap_t* mask = mask_arg(args[ARG_mask].u_obj);
    qx_obj_t table = args[ARG_lookup].u_obj;
    // A function is turned into a table on the spot by calling blend_precompute with lookup as its
    // only argument. That table is a new bytearray used for this call alone; a script blending
    // repeatedly saves the work by passing a precomputed one.
    if (qx_obj_is_callable(table)) {
        qx_obj_t call_args[1] = {table};
        table = blend_precompute(1, call_args, nullptr);
    }
    // Covers both a table given by the script and one just built. The raw pointer is taken after
    // the program's function has run, and nothing between here and the blend calls back into the
    // program.
    const uint8_t* entries = table_buffer(table, QX_BUFFER_READ);
    if (entries == nullptr) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), QX_QSTR_lookup,
                                QX_QSTR_callable, QX_QSTR_ReadableBuffer,
                                static_cast<qstr>(qx_obj_get_type(table)->name));
    }
    // Both sources are compared with dest in width, height and depth, which also makes them equal
    // to each other.
    bool same = dest->width == src1->width && dest->width == src2->width && dest->height == src1->height &&
                dest->height == src2->height && dest->bits_per_value == src1->bits_per_value &&
                dest->bits_per_value == src2->bits_per_value;
    if (!same) {
        qx_raise_ValueError(QX_ERROR_TEXT("bitmap size and depth must match"));
    }
    shared_module_bitmapfilter_blend(dest, src1, src2, mask, entries);
    return dest;
}
QX_DEFINE_CONST_FUN_OBJ_KW(blend_obj, 0, blend);

// The names a script can reach. The record types are listed beside the functions because mix
// accepts only instances of them, so scripts must be able to construct them.
const qx_rom_map_elem_t bitmapfilter_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_bitmapfilter)},
    {QX_ROM_QSTR(QX_QSTR_morph), QX_ROM_PTR(&morph_obj)},
    {QX_ROM_QSTR(QX_QSTR_mix), QX_ROM_PTR(&mix_obj)},
    {QX_ROM_QSTR(QX_QSTR_solarize), QX_ROM_PTR(&solarize_obj)},
    {QX_ROM_QSTR(QX_QSTR_false_color), QX_ROM_PTR(&false_color_obj)},
    {QX_ROM_QSTR(QX_QSTR_lookup), QX_ROM_PTR(&lookup_obj)},
    {QX_ROM_QSTR(QX_QSTR_ChannelScale), QX_ROM_PTR(&bitmapfilter_channel_scale_type)},
    {QX_ROM_QSTR(QX_QSTR_ChannelScaleOffset), QX_ROM_PTR(&bitmapfilter_channel_scale_offset_type)},
    {QX_ROM_QSTR(QX_QSTR_ChannelMixer), QX_ROM_PTR(&bitmapfilter_channel_mixer_type)},
    {QX_ROM_QSTR(QX_QSTR_ChannelMixerOffset), QX_ROM_PTR(&bitmapfilter_channel_mixer_offset_type)},
    {QX_ROM_QSTR(QX_QSTR_blend), QX_ROM_PTR(&blend_obj)},
    {QX_ROM_QSTR(QX_QSTR_blend_precompute), QX_ROM_PTR(&blend_precompute_obj)},
};
QX_DEFINE_CONST_DICT(bitmapfilter_globals, bitmapfilter_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(bitmapfilter_module, bitmapfilter_globals);

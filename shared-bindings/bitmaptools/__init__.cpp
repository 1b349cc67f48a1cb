/*
 * The bitmaptools module: argument tables and every check, so that the
 * drawing layer gets values that index only inside its bitmaps. A Bitmap
 * argument must be exactly a Bitmap, and a live one: a deinitialised bitmap
 * has no storage to draw into.
 */
#include "shared-bindings/bitmaptools/__init__.h"

#include <algorithm>

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/enum.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/bitmaptools/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Gives scripts the drawing operations on bitmaps. Each function follows the same path: an
// argument table is parsed into an array, bitmaps are resolved first, the remaining values are
// checked or given defaults against those bitmaps, and one common_hal call does the drawing. Small
// helpers shared by the functions turn None into a default, a flag or a null pointer, and raise on
// bad input, so a failed check leaves the bitmaps untouched. Two enum types name the blend modes
// and dither algorithms. The drawing functions change their target in place and return None.
void enum_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    tn_enum_obj_print_helper(QX_QSTR_bitmaptools, print, o, kind);
}

}  // namespace

// Declared ahead because the references are circular: each enum member points to its type, and the
// type's dictionary points back to its members. The extern also gives these const objects external
// linkage, which a namespace-scope const would otherwise lack.
extern const qx_obj_type_t bitmaptools_blendmode_type;
extern const qx_obj_type_t bitmaptools_ditheralgorithm_type;

namespace {

// constinit makes the build fail if a member would need code at startup to initialise it, so it is
// ready before anything can use it.
constinit const tn_enum_obj_t blendmode_Normal =
    TN_ENUM_MEMBER(bitmaptools_blendmode_type, BITMAPTOOLS_BLENDMODE_NORMAL, QX_QSTR_Normal);
constinit const tn_enum_obj_t blendmode_Screen =
    TN_ENUM_MEMBER(bitmaptools_blendmode_type, BITMAPTOOLS_BLENDMODE_SCREEN, QX_QSTR_Screen);
// Makes the members reachable as attributes of the type, such as BlendMode.Screen.
const qx_rom_map_elem_t blendmode_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_Normal), QX_ROM_PTR(&blendmode_Normal)},
    {QX_ROM_QSTR(QX_QSTR_Screen), QX_ROM_PTR(&blendmode_Screen)},
};
QX_DEFINE_CONST_DICT(blendmode_locals, blendmode_locals_table);

// Also serves as the default algorithm in dither's argument table.
constinit const tn_enum_obj_t dither_Atkinson =
    TN_ENUM_MEMBER(bitmaptools_ditheralgorithm_type, DITHER_ALGORITHM_ATKINSON, QX_QSTR_Atkinson);
constinit const tn_enum_obj_t dither_FloydStenberg =
    TN_ENUM_MEMBER(bitmaptools_ditheralgorithm_type, DITHER_ALGORITHM_FLOYD_STENBERG, QX_QSTR_FloydStenberg);
const qx_rom_map_elem_t ditheralgorithm_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_Atkinson), QX_ROM_PTR(&dither_Atkinson)},
    {QX_ROM_QSTR(QX_QSTR_FloydStenberg), QX_ROM_PTR(&dither_FloydStenberg)},
};
QX_DEFINE_CONST_DICT(ditheralgorithm_locals, ditheralgorithm_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(bitmaptools_blendmode_type, QX_QSTR_BlendMode, 0, QX_SLOT(print, enum_print),
                         QX_SLOT(locals_dict, &blendmode_locals));
QX_DEFINE_CONST_OBJ_TYPE(bitmaptools_ditheralgorithm_type, QX_QSTR_DitherAlgorithm, 0, QX_SLOT(print, enum_print),
                         QX_SLOT(locals_dict, &ditheralgorithm_locals));

namespace {

// Short local name for the exported check defined at the end, which bitmapfilter uses as well.
displayio_bitmap_t* bitmap_arg(qx_obj_t obj, qstr name) {
    return bitmaptools_bitmap_arg(obj, name);
}

// Compared as unsigned against 1 << depth, formed in 64 bits so that a
// 32-bit bitmap takes every 32-bit value.
bool fits(const displayio_bitmap_t* bitmap, qx_int_t value) {
    // On an 8-bit bitmap the limit is 256, so 255 fits and 256 does not. -1 becomes 4294967295 and
    // is refused there, yet on a 32-bit bitmap it fits as the all-ones value.
    return static_cast<uint32_t>(value) < (uint64_t{1} << bitmap->bits_per_value);
}

// Raising form of fits, for callers that can use its general message; on success the value comes
// back in the unsigned form the drawing functions take.
uint32_t drawing_value(const displayio_bitmap_t* bitmap, qx_int_t value) {
    if (!fits(bitmap, value)) {
        qx_raise_ValueError(QX_ERROR_TEXT("out of range of target"));
    }
    return static_cast<uint32_t>(value);
}

// x1 in [0, size], then x2 (None = size) in [x1, size].
void span_args(qx_obj_t lo_in, qx_obj_t hi_in, int size, qstr lo_name, qstr hi_name, int16_t* lo, int16_t* hi) {
    // The second check uses the first result as its lower bound, so hi can never come before lo.
    // With size 10 and lo 4, None gives 10, 4 gives an empty span and 3 raises.
    qx_int_t a = qx_arg_validate_int_range(qx_obj_get_int(lo_in), 0, size, lo_name);
    qx_int_t b = hi_in == qx_const_none ? size : qx_arg_validate_int_range(qx_obj_get_int(hi_in), a, size, hi_name);
    *lo = static_cast<int16_t>(a);
    *hi = static_cast<int16_t>(b);
}

// Expects four neighbouring parsed arguments in the order x1, y1, x2, y2, all stored as objects.
// Callers pass the address of their x1 entry, so moving one of those rows in an argument table
// breaks this without a compile error. The far edges are exclusive, which is why they may equal
// the width or height.
bitmaptools_rect_t rect_args(const displayio_bitmap_t* bitmap, const qx_arg_val_t* args) {
    bitmaptools_rect_t r;
    span_args(args[0].u_obj, args[2].u_obj, bitmap->width, QX_QSTR_x1, QX_QSTR_x2, &r.x1, &r.x2);
    span_args(args[1].u_obj, args[3].u_obj, bitmap->height, QX_QSTR_y1, QX_QSTR_y2, &r.y1, &r.y2);
    return r;
}

// An index that may be absent. A separate flag is used rather than a reserved number, because on a
// 32-bit bitmap every value could be a real pixel.
struct optional_index_t {
    // Meaningful only when none is false; it is 0 otherwise.
    uint32_t value;
    bool none;
};

optional_index_t optional_index(qx_obj_t obj) {
    if (obj == qx_const_none) {
        return {0, true};
    }
    return {static_cast<uint32_t>(qx_obj_get_int(obj)), false};
}

// Fallbacks are computed by the caller from the bitmap, so they cannot be written as constants in
// the argument table.
int16_t int16_or(qx_obj_t obj, int fallback) {
    return static_cast<int16_t>(obj == qx_const_none ? fallback : qx_obj_get_int_truncated(obj));
}

// A shallower source always fits: 4-bit values can be stored in an 8-bit bitmap, but 8-bit values
// could exceed a 4-bit one, so that direction is refused.
void check_source_depth(const displayio_bitmap_t* dest, const displayio_bitmap_t* source) {
    if (source->bits_per_value > dest->bits_per_value) {
        qx_raise_ValueError(QX_ERROR_TEXT("source palette too large"));
    }
}

// A coordinate pair, so that clip_point can return both halves at once.
struct point16_t {
    int16_t x;
    int16_t y;
};

// None selects the corner passed as x and y, letting the caller choose the near or far corner of
// its bitmap. Otherwise exactly two items are needed.
point16_t clip_point(qx_obj_t obj, int16_t x, int16_t y) {
    if (obj == qx_const_none) {
        return {x, y};
    }
    // Catches plain values such as a small integer before they are unpacked as a sequence, giving
    // an error that says what form is expected.
    if (!qx_obj_is_obj(obj)) {
        qx_raise_ValueError(QX_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    qx_obj_t* items;
    qx_obj_get_array_fixed_n(obj, 2, &items);
    return {static_cast<int16_t>(qx_obj_get_int(items[0])), static_cast<int16_t>(qx_obj_get_int(items[1]))};
}

// Bytes per element of a buffer; 1 for a typecode packing does not know.
size_t element_size_of(const qx_buffer_info_t& info) {
    // The lower bound of 1 matters to callers, which divide buffer lengths by this result.
    return std::max<size_t>(qx_binary_get_size('@', static_cast<char>(info.typecode), nullptr), 1);
}

float float_or(qx_obj_t obj, float fallback) {
    return obj == qx_const_none ? fallback : qx_obj_get_float(obj);
}

// Resolves the many optional settings before drawing. Left out, they map the centre of the source
// onto the centre of dest, with no rotation, a scale of 1, and clips covering both bitmaps in
// full.
qx_obj_t bitmaptools_rotozoom(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    // The order must match the rows of the table below, since parsing fills args by row number and
    // these names are used as the indexes.
    enum { ARG_dest, ARG_source, ARG_ox, ARG_oy, ARG_dest_clip0, ARG_dest_clip1, ARG_px, ARG_py,
           ARG_source_clip0, ARG_source_clip1, ARG_angle, ARG_scale, ARG_skip_index };
    // Most options are objects defaulting to None instead of integers, because their real defaults
    // depend on bitmap sizes that are known only after parsing.
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_source_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_ox, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_oy, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_dest_clip0, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_dest_clip1, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_px, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_py, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_source_clip0, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_source_clip1, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_angle, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_scale, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_skip_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    displayio_bitmap_t* source = bitmap_arg(args[ARG_source].u_obj, QX_QSTR_source_bitmap);
    check_source_depth(dest, source);
    // The default is the middle of the destination: for one 80 wide and 60 high, (40, 30).
    int16_t ox = int16_or(args[ARG_ox].u_obj, dest->width / 2);
    int16_t oy = int16_or(args[ARG_oy].u_obj, dest->height / 2);
    // The near clip corner defaults to the origin and the far one to the full size, so omitting
    // both clips nothing.
    point16_t d0 = clip_point(args[ARG_dest_clip0].u_obj, 0, 0);
    point16_t d1 = clip_point(args[ARG_dest_clip1].u_obj, static_cast<int16_t>(dest->width),
                              static_cast<int16_t>(dest->height));
    // The same rule as for ox and oy, but measured on the source: this is the source point that is
    // placed at (ox, oy).
    int16_t px = int16_or(args[ARG_px].u_obj, source->width / 2);
    int16_t py = int16_or(args[ARG_py].u_obj, source->height / 2);
    point16_t s0 = clip_point(args[ARG_source_clip0].u_obj, 0, 0);
    point16_t s1 = clip_point(args[ARG_source_clip1].u_obj, static_cast<int16_t>(source->width),
                              static_cast<int16_t>(source->height));
    float angle = float_or(args[ARG_angle].u_obj, 0.0f);
    float scale = float_or(args[ARG_scale].u_obj, 1.0f);
    optional_index_t skip = optional_index(args[ARG_skip_index].u_obj);
    // The skip value is followed by its none flag, so true means that no index is skipped.
    // arrayblit's call uses the opposite sense.
    common_hal_bitmaptools_rotozoom(dest, ox, oy, d0.x, d0.y, d1.x, d1.y, source, px, py, s0.x, s0.y, s1.x, s1.y,
                                    angle, scale, skip.value, skip.none);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_rotozoom_obj, 0, bitmaptools_rotozoom);

// Copies values from any readable buffer into a rectangle of the bitmap. The rectangle is settled
// first, because it decides how many elements the buffer must hold.
qx_obj_t bitmaptools_arrayblit(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_bitmap, ARG_data, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_index };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x1, QX_ARG_OBJ, QX_ROM_INT(0)},
        {QX_QSTR_y1, QX_ARG_OBJ, QX_ROM_INT(0)},
        {QX_QSTR_x2, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_y2, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_skip_index, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* bitmap = bitmap_arg(args[ARG_bitmap].u_obj, QX_QSTR_bitmap);
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[ARG_data].u_obj, &info, QX_BUFFER_READ);
    bitmaptools_rect_t r = rect_args(bitmap, &args[ARG_x1]);
    optional_index_t skip = optional_index(args[ARG_skip_index].u_obj);
    size_t element_size = element_size_of(info);
    // The far edges are exclusive, so plain differences give the width and height. rect_args
    // guarantees neither is negative, which makes the casts to an unsigned type sound.
    size_t pixels = static_cast<size_t>(r.x2 - r.x1) * static_cast<size_t>(r.y2 - r.y1);
    // Dividing the length avoids an overflow that multiplying pixels by the size could cause, and
    // ignores a partial element at the end. A 10 x 4 area needs 40 elements: 80 bytes of 16-bit
    // data suffice, 78 give 39 and raise. An empty area needs none.
    if (pixels > info.len / element_size) {
        qx_raise_IndexError(QX_ERROR_TEXT("index out of range"));
    }
    // Takes a "skip is set" flag ahead of the value, so none is negated here, unlike in the
    // rotozoom, blit and alphablend calls.
    common_hal_bitmaptools_arrayblit(bitmap, info.buf, element_size, r.x1, r.y1, r.x2, r.y2, !skip.none,
                                     skip.value);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_arrayblit_obj, 0, bitmaptools_arrayblit);

// Copies a rectangle of source to (x, y) in dest. Note which bitmap bounds what: x and y are
// checked against dest, while x1 to y2 are checked against source.
qx_obj_t bitmaptools_blit(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_source, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source, ARG_skip_dest };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_source_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_y, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_x1, QX_ARG_OBJ, QX_ROM_INT(0)},
        {QX_QSTR_y1, QX_ARG_OBJ, QX_ROM_INT(0)},
        {QX_QSTR_x2, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_y2, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_skip_source_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_skip_dest_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    displayio_bitmap_t* source = bitmap_arg(args[ARG_source].u_obj, QX_QSTR_source_bitmap);
    check_source_depth(dest, source);
    // The upper bound is inclusive, so a position just past the last column or row is accepted
    // rather than raising.
    qx_int_t x = qx_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, QX_QSTR_x);
    qx_int_t y = qx_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, QX_QSTR_y);
    bitmaptools_rect_t r = rect_args(source, &args[ARG_x1]);
    // The two skips are independent: one names a value in the source, the other a value already in
    // the destination, and either may be absent.
    optional_index_t skip_source = optional_index(args[ARG_skip_source].u_obj);
    optional_index_t skip_dest = optional_index(args[ARG_skip_dest].u_obj);
    common_hal_bitmaptools_blit(dest, source, static_cast<int16_t>(x), static_cast<int16_t>(y), r.x1, r.y1, r.x2,
                                r.y2, skip_source.value, skip_source.none, skip_dest.value, skip_dest.none);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_blit_obj, 0, bitmaptools_blit);

// 1, 2, 4, 8, 16 or 32 bits, or 24 in single bytes.
int checked_bits_per_pixel(qx_int_t bits, qx_int_t element_size) {
    // Handled ahead of the general test, which would refuse it: 24 is not a power of two.
    if (bits == 24) {
        if (element_size != 1) {
            qx_raise_ValueError_varg(QX_ERROR_TEXT("invalid element size %d for bits_per_pixel %d\n"),
                                     static_cast<int>(element_size), 24);
        }
        return 24;
    }
    // For a power of two, bits & (bits - 1) is 0: 8 & 7 is 0, while 12 & 11 is 8 and is refused.
    // Zero would pass that test too, so the lower bound has to exclude it.
    if (bits < 1 || bits > 32 || (bits & (bits - 1)) != 0) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("invalid bits_per_pixel %d, must be, 1, 2, 4, 8, 16, 24, or 32"),
                                 static_cast<int>(bits));
    }
    return static_cast<int>(bits);
}

// Validates the layout of the pixel data and then hands the file object itself to the drawing
// layer, which does the reading.
qx_obj_t bitmaptools_readinto(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_bitmap, ARG_file, ARG_bits_per_pixel, ARG_element_size, ARG_reverse_pixels, ARG_swap, ARG_reverse_rows };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_file, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_bits_per_pixel, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_element_size, QX_ARG_INT, qx_arg_default_int(1)},
        {QX_QSTR_reverse_pixels_in_element, QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_swap_bytes_in_element, QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_reverse_rows, QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* bitmap = bitmap_arg(args[ARG_bitmap].u_obj, QX_QSTR_bitmap);
    qx_int_t element_size = args[ARG_element_size].u_int;
    // Checked before the bit depth, because checked_bits_per_pixel compares the two and expects a
    // valid element size.
    if (element_size != 1 && element_size != 2 && element_size != 4) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("invalid element_size %d, must be, 1, 2, or 4"),
                                 static_cast<int>(element_size));
    }
    int bits = checked_bits_per_pixel(args[ARG_bits_per_pixel].u_int, element_size);
    // Called only for its check: an object that cannot be read as a stream raises here, before the
    // bitmap is touched.
    qx_get_stream_raise(args[ARG_file].u_obj, QX_STREAM_OP_READ);
    common_hal_bitmaptools_readinto(bitmap, args[ARG_file].u_obj, static_cast<int>(element_size), bits,
                                    args[ARG_reverse_pixels].u_bool, args[ARG_swap].u_bool,
                                    args[ARG_reverse_rows].u_bool);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_readinto_obj, 0, bitmaptools_readinto);

// Groups the colour spaces that pack a pixel into 16 bits. They differ in channel or byte order,
// which does not affect the depth checks that use this.
bool rgb565_family(displayio_colorspace_t cs) {
    return cs == DISPLAYIO_COLORSPACE_RGB565 || cs == DISPLAYIO_COLORSPACE_RGB565_SWAPPED ||
           cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
}

// Compares dimensions only. Callers that also need equal depths test them separately, since a mask
// or a dither target may differ in depth.
bool same_size(const displayio_bitmap_t* a, const displayio_bitmap_t* b) {
    return a->width == b->width && a->height == b->height;
}

// Makes sure one loop over positions and one pixel format can serve all three bitmaps, then ties
// that format to the colour space.
void check_alphablend_bitmaps(const displayio_bitmap_t* dest, const displayio_bitmap_t* s1,
                              const displayio_bitmap_t* s2, displayio_colorspace_t cs) {
    // Equal depths are established first, so the tests below need to look only at dest to cover
    // both sources.
    if (!same_size(dest, s1) || !same_size(dest, s2) || dest->bits_per_value != s1->bits_per_value ||
        dest->bits_per_value != s2->bits_per_value) {
        qx_raise_ValueError(QX_ERROR_TEXT("Bitmap size and bits per value must match"));
    }
    if (rgb565_family(cs)) {
        if (dest->bits_per_value != 16) {
            qx_raise_ValueError(QX_ERROR_TEXT("For RGB colorspaces, input bitmap must have 16 bits per pixel"));
        }
    } else if (cs == DISPLAYIO_COLORSPACE_L8) {
        if (dest->bits_per_value != 8) {
            qx_raise_ValueError(QX_ERROR_TEXT("For L8 colorspace, input bitmap must have 8 bits per pixel"));
        }
    } else {
        qx_raise_ValueError(QX_ERROR_TEXT("Unsupported colorspace"));
    }
}

// Returns null for None, meaning no mask. The mask is always 8 bits deep, even when the blended
// bitmaps hold 16-bit colours, so its depth is not compared with theirs.
const displayio_bitmap_t* alphablend_mask(qx_obj_t obj, const displayio_bitmap_t* dest) {
    if (obj == qx_const_none) {
        return nullptr;
    }
    displayio_bitmap_t* mask = bitmap_arg(obj, QX_QSTR_mask);
    if (!same_size(mask, dest)) {
        qx_raise_ValueError(QX_ERROR_TEXT("Mask bitmap size must match the other bitmaps"));
    }
    if (mask->bits_per_value != 8) {
        qx_raise_ValueError(QX_ERROR_TEXT("Mask bitmap must have 8 bits per pixel"));
    }
    return mask;
}

// Blends two sources into dest. The colour space has to be decoded before the bitmaps can be
// checked, as it determines which depth is allowed.
qx_obj_t bitmaptools_alphablend(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_source1, ARG_source2, ARG_colorspace, ARG_factor1, ARG_factor2, ARG_blendmode,
           ARG_skip1, ARG_skip2, ARG_mask };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_source_bitmap_1, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_source_bitmap_2, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_colorspace, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_factor_1, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_factor_2, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_blendmode, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_PTR(&blendmode_Normal)},
        {QX_QSTR_skip_source1_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_skip_source2_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_mask, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    displayio_bitmap_t* source1 = bitmap_arg(args[ARG_source1].u_obj, QX_QSTR_source_bitmap_1);
    displayio_bitmap_t* source2 = bitmap_arg(args[ARG_source2].u_obj, QX_QSTR_source_bitmap_2);
    auto cs = static_cast<displayio_colorspace_t>(
        tn_enum_value(&displayio_colorspace_type, args[ARG_colorspace].u_obj, QX_QSTR_colorspace));
    // Must come before the mask check, which compares the mask with dest alone and so relies on
    // dest already matching the sources.
    check_alphablend_bitmaps(dest, source1, source2, cs);
    const displayio_bitmap_t* mask = alphablend_mask(args[ARG_mask].u_obj, dest);
    // factor2 defaults to whatever factor1 leaves of 1, so the order of these two lines matters.
    // factor_1=0.25 alone gives 0.25 and 0.75, and neither gives an even 0.5 each. Giving only
    // factor_2=0.75 leaves factor1 at 0.5, so the two need not add up to 1.
    float factor1 = float_or(args[ARG_factor1].u_obj, 0.5f);
    float factor2 = float_or(args[ARG_factor2].u_obj, 1.0f - factor1);
    auto mode = static_cast<bitmaptools_blendmode_t>(
        tn_enum_value(&bitmaptools_blendmode_type, args[ARG_blendmode].u_obj, QX_QSTR_blendmode));
    // Each source has its own skip value, so an index can be transparent in one and ordinary in
    // the other.
    optional_index_t skip1 = optional_index(args[ARG_skip1].u_obj);
    optional_index_t skip2 = optional_index(args[ARG_skip2].u_obj);
    common_hal_bitmaptools_alphablend(dest, source1, source2, cs, factor1, factor2, mode, skip1.value, skip1.none,
                                      skip2.value, skip2.none, mask);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_alphablend_obj, 0, bitmaptools_alphablend);

// Takes exactly three positional arguments, so it needs no argument table and reads the objects
// directly.
qx_obj_t bitmaptools_replace_color(qx_obj_t bitmap_in, qx_obj_t old_in, qx_obj_t new_in) {
    displayio_bitmap_t* bitmap = bitmap_arg(bitmap_in, QX_QSTR_bitmap);
    qx_int_t old_color = qx_obj_get_int(old_in);
    qx_int_t new_color = qx_obj_get_int(new_in);
    // Both colours are checked before anything changes. On a 4-bit bitmap 15 is accepted, while 16
    // raises whether it is the old or the new colour.
    if (!fits(bitmap, old_color) || !fits(bitmap, new_color)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q out of range"), QX_QSTR_color);
    }
    common_hal_bitmaptools_replace_color(bitmap, static_cast<uint32_t>(old_color), static_cast<uint32_t>(new_color));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(bitmaptools_replace_color_obj, bitmaptools_replace_color);

// All four corners are required, but x2 and y2 may still be passed as None to reach the right or
// bottom edge, because they go through rect_args as objects.
qx_obj_t bitmaptools_fill_region(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x1, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_y1, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x2, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_y2, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_value, QX_ARG_REQUIRED | QX_ARG_INT, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    // The value is checked ahead of the rectangle, so if both are wrong the error is about the
    // value.
    uint32_t value = drawing_value(dest, args[ARG_value].u_int);
    bitmaptools_rect_t r = rect_args(dest, &args[ARG_x1]);
    common_hal_bitmaptools_fill_region(dest, r.x1, r.y1, r.x2, r.y2, value);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_fill_region_obj, 0, bitmaptools_fill_region);

// Fills outward from a starting pixel. The colour to replace is optional, and its absence is
// carried by a reserved constant rather than by None.
qx_obj_t bitmaptools_boundary_fill(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_x, ARG_y, ARG_fill, ARG_replaced };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_y, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_fill_color_value, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_replaced_color_value, QX_ARG_INT, qx_arg_default_int(BITMAPTOOLS_REPLACED_NOT_GIVEN)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    qx_int_t fill = args[ARG_fill].u_int;
    if (!fits(dest, fill)) {
        qx_raise_ValueError(QX_ERROR_TEXT("value out of range of target"));
    }
    qx_int_t replaced = args[ARG_replaced].u_int;
    // The reserved constant stands for an omitted argument, not a pixel value, so it must bypass
    // the depth check. It is cast to the argument's own type so that the comparison is between
    // like integers.
    if (replaced != static_cast<qx_int_t>(BITMAPTOOLS_REPLACED_NOT_GIVEN) && !fits(dest, replaced)) {
        qx_raise_ValueError(QX_ERROR_TEXT("background value out of range of target"));
    }
    qx_int_t x = args[ARG_x].u_int, y = args[ARG_y].u_int;
    // The start must be an existing pixel, so the upper bounds are exclusive: in a bitmap 10 wide,
    // 9 is the last valid x. This differs from blit and draw_circle, which accept the width
    // itself.
    if (x < 0 || x >= dest->width || y < 0 || y >= dest->height) {
        qx_raise_ValueError(QX_ERROR_TEXT("out of range of target"));
    }
    common_hal_bitmaptools_boundary_fill(dest, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                         static_cast<uint32_t>(fill), static_cast<uint32_t>(replaced));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_boundary_fill_obj, 0, bitmaptools_boundary_fill);

// Only the pixel value is checked against the bitmap here; the endpoints go on as signed 16-bit
// coordinates.
qx_obj_t bitmaptools_draw_line(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x1, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_y1, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_x2, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_y2, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_value, QX_ARG_REQUIRED | QX_ARG_INT, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    uint32_t value = drawing_value(dest, args[ARG_value].u_int);
    // Reads the coordinate stored at a given ARG_ index and narrows it to the type the drawing
    // function takes.
    auto c = [&](int i) { return static_cast<int16_t>(args[i].u_int); };
    common_hal_bitmaptools_draw_line(dest, c(ARG_x1), c(ARG_y1), c(ARG_x2), c(ARG_y2), value);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_line_obj, 0, bitmaptools_draw_line);

// Takes the corner points as two parallel buffers, one of x and one of y. They are handed over in
// their raw element form, without being converted here.
qx_obj_t bitmaptools_draw_polygon(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_xs, ARG_ys, ARG_value, ARG_close };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_xs, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_ys, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_value, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_close, QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    qx_buffer_info_t xs, ys;
    qx_get_buffer_raise(args[ARG_xs].u_obj, &xs, QX_BUFFER_READ);
    qx_get_buffer_raise(args[ARG_ys].u_obj, &ys, QX_BUFFER_READ);
    size_t size = element_size_of(xs);
    // A single element size is passed on for both buffers, so they must agree. Sizes are compared,
    // not typecodes.
    if (element_size_of(ys) != size) {
        qx_raise_ValueError(QX_ERROR_TEXT("Coordinate arrays types have different sizes"));
    }
    // The lengths are in bytes, so they show equal point counts only because the element sizes
    // were matched first.
    if (xs.len != ys.len) {
        qx_raise_ValueError(QX_ERROR_TEXT("Coordinate arrays have different lengths"));
    }
    uint32_t value = drawing_value(dest, args[ARG_value].u_int);
    // The point count is bytes over element size: 6 bytes of 16-bit coordinates make 3 points.
    // With close left at its default of true, the outline is asked to be closed.
    common_hal_bitmaptools_draw_polygon(dest, xs.buf, ys.buf, xs.len / size, size, value, args[ARG_close].u_bool);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_polygon_obj, 0, bitmaptools_draw_polygon);

// The centre has to lie on the bitmap or on its far edge, but the radius is not compared with the
// bitmap's size, so a circle may extend beyond it.
qx_obj_t bitmaptools_draw_circle(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_x, ARG_y, ARG_radius, ARG_value };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_y, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_radius, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_value, QX_ARG_REQUIRED | QX_ARG_INT, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    uint32_t value = drawing_value(dest, args[ARG_value].u_int);
    qx_int_t x = qx_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, QX_QSTR_x);
    qx_int_t y = qx_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, QX_QSTR_y);
    // A radius of 0 is allowed and a negative one raises. The upper limit is tested separately
    // below, and together they make the later cast to 16 bits lossless.
    qx_int_t radius = qx_arg_validate_int_min(args[ARG_radius].u_int, 0, QX_QSTR_radius);
    // Coordinates are 16-bit: a larger radius has no pixel a bitmap can hold.
    qx_arg_validate_int_max(radius, INT16_MAX, QX_QSTR_radius);
    common_hal_bitmaptools_draw_circle(dest, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                       static_cast<int16_t>(radius), value);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_circle_obj, 0, bitmaptools_draw_circle);

// Ties the source depth to its colour space, as check_alphablend_bitmaps does for blending, but
// raises TypeError where that one raises ValueError.
void check_dither_source(const displayio_bitmap_t* source, displayio_colorspace_t cs) {
    if (rgb565_family(cs)) {
        if (source->bits_per_value != 16) {
            qx_raise_TypeError(QX_ERROR_TEXT("source_bitmap must have value_count of 65536"));
        }
    } else if (cs == DISPLAYIO_COLORSPACE_L8) {
        if (source->bits_per_value != 8) {
            qx_raise_TypeError(QX_ERROR_TEXT("source_bitmap must have value_count of 8"));
        }
    } else {
        qx_raise_TypeError(QX_ERROR_TEXT("unsupported colorspace for dither"));
    }
}

// Reduces a colour or greyscale source into dest, which must have the same size but usually has a
// different depth.
qx_obj_t bitmaptools_dither(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_dest, ARG_source, ARG_colorspace, ARG_algorithm };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_dest_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_source_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_source_colorspace, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_algorithm, QX_ARG_OBJ, QX_ROM_PTR(&dither_Atkinson)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t* dest = bitmap_arg(args[ARG_dest].u_obj, QX_QSTR_dest_bitmap);
    displayio_bitmap_t* source = bitmap_arg(args[ARG_source].u_obj, QX_QSTR_source_bitmap);
    if (!same_size(dest, source)) {
        qx_raise_TypeError(QX_ERROR_TEXT("bitmap sizes must match"));
    }
    // The target is either black and white at 1 bit or a 16-bit bitmap; no depth in between is
    // accepted.
    if (dest->bits_per_value != 16 && dest->bits_per_value != 1) {
        qx_raise_TypeError(QX_ERROR_TEXT("dest_bitmap must have 1 or 16 bits per value"));
    }
    auto cs = static_cast<displayio_colorspace_t>(
        tn_enum_value(&displayio_colorspace_type, args[ARG_colorspace].u_obj, QX_QSTR_source_colorspace));
    // Needs the decoded colour space, so it runs after the enum conversion; the source depth is
    // acceptable or not only in relation to it.
    check_dither_source(source, cs);
    auto algorithm = static_cast<bitmaptools_dither_algorithm_t>(
        tn_enum_value(&bitmaptools_ditheralgorithm_type, args[ARG_algorithm].u_obj, QX_QSTR_algorithm));
    common_hal_bitmaptools_dither(dest, source, cs, algorithm);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_dither_obj, 0, bitmaptools_dither);

// Whatever a script can reach in the module is listed here, so a new function also needs a row.
// The two enum types are included because scripts need their members as arguments.
const qx_rom_map_elem_t bitmaptools_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_bitmaptools)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&bitmaptools_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_rotozoom), QX_ROM_PTR(&bitmaptools_rotozoom_obj)},
    {QX_ROM_QSTR(QX_QSTR_arrayblit), QX_ROM_PTR(&bitmaptools_arrayblit_obj)},
    {QX_ROM_QSTR(QX_QSTR_alphablend), QX_ROM_PTR(&bitmaptools_alphablend_obj)},
    {QX_ROM_QSTR(QX_QSTR_replace_color), QX_ROM_PTR(&bitmaptools_replace_color_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill_region), QX_ROM_PTR(&bitmaptools_fill_region_obj)},
    {QX_ROM_QSTR(QX_QSTR_boundary_fill), QX_ROM_PTR(&bitmaptools_boundary_fill_obj)},
    {QX_ROM_QSTR(QX_QSTR_draw_line), QX_ROM_PTR(&bitmaptools_draw_line_obj)},
    {QX_ROM_QSTR(QX_QSTR_draw_polygon), QX_ROM_PTR(&bitmaptools_draw_polygon_obj)},
    {QX_ROM_QSTR(QX_QSTR_draw_circle), QX_ROM_PTR(&bitmaptools_draw_circle_obj)},
    {QX_ROM_QSTR(QX_QSTR_blit), QX_ROM_PTR(&bitmaptools_blit_obj)},
    {QX_ROM_QSTR(QX_QSTR_dither), QX_ROM_PTR(&bitmaptools_dither_obj)},
    {QX_ROM_QSTR(QX_QSTR_BlendMode), QX_ROM_PTR(&bitmaptools_blendmode_type)},
    {QX_ROM_QSTR(QX_QSTR_DitherAlgorithm), QX_ROM_PTR(&bitmaptools_ditheralgorithm_type)},
};
QX_DEFINE_CONST_DICT(bitmaptools_globals, bitmaptools_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(bitmaptools_module, bitmaptools_globals);

// The single gate through which both modules turn a script's object into a bitmap pointer. The
// object still belongs to the caller; nothing is copied, so drawing through the pointer changes
// the script's own bitmap.
displayio_bitmap_t* bitmaptools_bitmap_arg(qx_obj_t obj, qstr name) {
    // Has to precede the cast, which does no checking of its own; the name passed in identifies
    // the offending argument in the error.
    qx_arg_validate_type(obj, &displayio_bitmap_type, name);
    auto* bitmap = static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(obj));
    // A bitmap object outlives its storage once it has been deinitialised, so the right type alone
    // is not enough to permit drawing.
    if (common_hal_displayio_bitmap_deinited(bitmap)) {
        raise_deinited_error();
    }
    return bitmap;
}

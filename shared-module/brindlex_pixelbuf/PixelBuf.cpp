/*
 * Pixel buffer implementation. Colours are parsed into four bytes (r, g, b,
 * w) and placed at the offsets the order string gave. Float components pass
 * through an int object, so NaN and infinity raise as int() does and a huge
 * finite value wraps by the same rule as a huge int, with no undefined
 * float-to-integer conversion on the way.
 */
#include "shared-module/brindlex_pixelbuf/PixelBuf.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/runtime_iter.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = pixelbuf_pixelbuf_obj_t;

// The three top bits set, leaving the low five for the level.
constexpr uint8_t lumvex_marker = 0xE0;
constexpr uint16_t full_scale = 256;

bool is_lumvex(const self_t* self) {
    return self->bytes_per_pixel == 4 && self->byteorder.is_lumvex;
}

// Counts the pixel bytes alone, without header and trailer.
size_t pixel_bytes(const self_t* self) {
    return self->pixel_count * self->bytes_per_pixel;
}

// The low 32 bits of trunc(f), by the int rules (NaN and infinity raise).
uint32_t float_bits(qx_float_t f) {
    return static_cast<uint32_t>(qx_obj_get_int_truncated(qx_obj_new_int_from_float(f)));
}

// Reads a packed colour. A float is cut to its whole part first, so 255.9 reads as 255.
uint32_t int_or_float_bits(qx_obj_t o) {
    if (qx_obj_is_float(o)) {
        return float_bits(qx_obj_float_get(o));
    }
    return static_cast<uint32_t>(qx_obj_get_int_truncated(o));
}

// One of r, g, b from a tuple item: an int's low byte, a float's unsigned
// value (negative gives 0) and then its low byte.
uint8_t component(qx_obj_t o) {
    // The sign test comes before the conversion, so -5.0 gives 0, while the int -1 keeps its low
    // byte and gives 255. Too large a float wraps: 300.0 gives 300 - 256 = 44.
    if (qx_obj_is_float(o)) {
        qx_float_t f = qx_obj_float_get(o);
        return static_cast<uint8_t>(f < 0 ? 0 : float_bits(f));
    }
    if (!qx_obj_is_int(o)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %q to %q"), static_cast<qstr>(qx_obj_get_type(o)->name), QX_QSTR_int);
    }
    return static_cast<uint8_t>(qx_obj_get_int_truncated(o));
}

// The fourth item: a float is a level from 0.0 to 1.0.
uint8_t white(qx_obj_t o) {
    if (qx_obj_is_float(o)) {
        // 0.5 becomes 127.5 and is cut to 127. Levels above 1.0 are not clamped but wrap: 2.0
        // becomes 510, whose low byte is 254. An int skips the scaling and gives its low byte.
        qx_float_t f = qx_obj_float_get(o) * 255;
        return static_cast<uint8_t>(f < 0 ? 0 : float_bits(f));
    }
    return static_cast<uint8_t>(qx_obj_get_int_truncated(o));
}

// An absent header or trailer is a null pointer with no bytes.
void copy_bytes(uint8_t* to, const uint8_t* from, size_t len) {
    if (len > 0) {
        memcpy(to, from, len);
    }
}

// `s` runs from 0 to 256, not 255, so that full scale returns `v` unchanged: 255 * 256 >> 8 is
// 255. At half scale, 200 * 128 >> 8 is 100.
uint8_t scale(uint8_t v, uint16_t s) {
    return static_cast<uint8_t>((v * s) >> 8);
}

void write_pixel(const self_t* self, uint8_t* at, uint8_t r, uint8_t g, uint8_t b, uint8_t w) {
    const pixelbuf_rgbw_t& o = self->byteorder.byteorder;
    // In a three-byte pixel the w offset is just 0, which is the place of a real colour, so w must
    // not be written there. On a clocked strip the same offset 0 is the leading brightness byte.
    if (self->bytes_per_pixel == 4) {
        at[o.w] = w;
    }
    at[o.r] = r;
    at[o.g] = g;
    at[o.b] = b;
}

// NaN compares neither way and counts as full.
qx_float_t clamp_brightness(qx_float_t b) {
    return b < 0 ? 0.0f : !(b <= 1) ? 1.0f : b;
}

// Gives the position of the first match. A missing letter also gives 0, so callers must look at
// `found` to tell it from a letter in first place.
uint8_t letter_offset(const char* s, size_t len, char letter, bool* found) {
    const void* at = memchr(s, letter, len);
    *found = at != nullptr;
    return static_cast<uint8_t>(*found ? static_cast<const char*>(at) - s : 0);
}

[[noreturn]] void invalid_byteorder() {
    qx_arg_error_invalid(QX_QSTR_byteorder);
}

// Items of a slice store, one colour per pixel, from any iterable.
void set_each(qx_obj_t self_in, size_t start, qx_int_t step, qx_obj_t values) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t it = qx_getiter(values, &iter_buf);
    // The index is unsigned and a negative step is added by wraparound: start 4 with step -2
    // visits 4, 2, 0. There is no bounds check here, so the caller must have matched the number of
    // items to the slice.
    size_t index = start;
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_STOP_ITERATION; index += static_cast<size_t>(step)) {
        common_hal_brindlex_pixelbuf_pixelbuf_set_pixel(self_in, index, item);
    }
}

// Flat components: every bytes_per_pixel items make one pixel's colour.
void set_flat(qx_obj_t self_in, size_t start, qx_int_t step, qx_obj_t values, size_t per_pixel) {
    // One tuple serves for all pixels. That works because set_pixel takes the colour apart before
    // it returns, so its items can be overwritten for the next pixel.
    qx_obj_t tuple = qx_obj_new_tuple(per_pixel, nullptr);
    qx_obj_t* scratch = static_cast<qx_obj_tuple_t*>(QX_OBJ_TO_PTR(tuple))->items;
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t it = qx_getiter(values, &iter_buf);
    size_t index = start;
    size_t have = 0;
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_STOP_ITERATION;) {
        scratch[have++] = item;
        // A pixel is stored only once it has all its components. Items left over at the end are
        // dropped: seven items at three per pixel set two pixels.
        if (have < per_pixel) {
            continue;
        }
        common_hal_brindlex_pixelbuf_pixelbuf_set_pixel(self_in, index, tuple);
        index += static_cast<size_t>(step);
        have = 0;
    }
}

// Passes on the Python object, not the native part, so that a subclass's own `_transmit` is found.
void show_if_auto(qx_obj_t self_in) {
    if (pixelbuf_native(self_in)->auto_write) {
        common_hal_brindlex_pixelbuf_pixelbuf_show(self_in);
    }
}

}  // namespace

// Accepts R, G and B in any order, alone or with one more letter, W or a leading P. "PBGR" gives b
// = 1, g = 2, r = 3. The offsets are written before the last checks, so `out` may be partly filled
// when this raises.
void pixelbuf_parse_byteorder(qx_obj_t order, pixelbuf_byteorder_details_t* out) {
    qx_arg_validate_type_string(order, QX_QSTR_byteorder);
    size_t len;
    const char* s = qx_obj_str_get_data(order, &len);
    if (len != 3 && len != 4) {
        invalid_byteorder();
    }
    bool has_p, has_r, has_g, has_b, has_w;
    uint8_t p = letter_offset(s, len, 'P', &has_p);
    out->byteorder.r = letter_offset(s, len, 'R', &has_r);
    out->byteorder.g = letter_offset(s, len, 'G', &has_g);
    out->byteorder.b = letter_offset(s, len, 'B', &has_b);
    uint8_t w = letter_offset(s, len, 'W', &has_w);
    // Counts distinct known letters. The count equals the length only if each character is a
    // different known letter: "RGGB" finds three in four characters and is refused.
    size_t found = size_t{has_p} + has_r + has_g + has_b + has_w;
    if (found < len || !has_r || !has_g || !has_b) {
        invalid_byteorder();
    }
    // P has to come first because the rest of the code takes the brightness byte to be byte 0 of
    // each pixel, as when set_brightness() skips every fourth byte.
    if (has_p && (p != 0 || has_w)) {
        invalid_byteorder();
    }
    out->bpp = static_cast<uint8_t>(len);
    // For a P order the 0 is a real offset: write_pixel() and get_pixel() reach the brightness
    // byte through `w`.
    out->byteorder.w = has_w ? w : 0;
    out->has_white = has_w;
    out->is_lumvex = has_p;
    out->order_string = order;
}

// Finds the native part whether `self_in` is a PixelBuf itself or an instance of a subclass, and
// raises TypeError for anything else.
pixelbuf_pixelbuf_obj_t* pixelbuf_native(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &pixelbuf_pixelbuf_type);
    if (n == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("Must be a %q subclass."), QX_QSTR_PixelBuf);
    }
    return static_cast<self_t*>(QX_OBJ_TO_PTR(n));
}

void common_hal_brindlex_pixelbuf_pixelbuf_construct(self_t* self, size_t n,
                                                     const pixelbuf_byteorder_details_t* byteorder,
                                                     bool auto_write, qx_float_t brightness, const uint8_t* header,
                                                     size_t header_len, const uint8_t* trailer, size_t trailer_len) {
    self->pixel_count = n;
    self->byteorder = *byteorder;
    self->bytes_per_pixel = byteorder->is_lumvex ? 4 : byteorder->bpp;
    // Kept off until the end, so that setting the initial brightness below does not transmit a
    // half-built object.
    self->auto_write = false;
    size_t pixels = n * self->bytes_per_pixel;
    // Dividing back shows whether the product overflowed. Without this check a huge `n` could wrap
    // to a small allocation that later pixel writes would overrun.
    if (pixels / self->bytes_per_pixel != n) {
        m_malloc_fail(SIZE_MAX);
    }
    self->transmit_buffer_obj = qx_obj_new_bytearray_of_zeros(header_len + pixels + trailer_len);
    auto* bytes = static_cast<uint8_t*>(static_cast<qx_obj_array_t*>(QX_OBJ_TO_PTR(self->transmit_buffer_obj))->items);
    copy_bytes(bytes, header, header_len);
    copy_bytes(bytes + header_len + pixels, trailer, trailer_len);
    // Points into the bytearray itself, so a pixel write changes what show() sends without a
    // further copy.
    self->post_brightness_buffer = bytes + header_len;
    self->pre_brightness_buffer = nullptr;
    if (byteorder->is_lumvex) {
        for (size_t i = 0; i < pixels; i += 4) {
            // This is the marker plus the full level of 31. It gives pixels that are never written
            // a valid leading byte; their colours start at zero, so they are dark.
            self->post_brightness_buffer[i] = 0xFF;
        }
    }
    // Full brightness is the starting state that set_brightness() compares with. An initial 1.0
    // therefore returns early and no second buffer is allocated.
    self->brightness = 1.0f;
    self->scaled_brightness = full_scale;
    common_hal_brindlex_pixelbuf_pixelbuf_set_brightness(self, brightness);
    self->auto_write = auto_write;
}

void common_hal_brindlex_pixelbuf_pixelbuf_parse_color(qx_obj_t self_in, qx_obj_t color, uint8_t* r, uint8_t* g,
                                                       uint8_t* b, uint8_t* w) {
    const self_t* self = pixelbuf_native(self_in);
    *w = is_lumvex(self) ? 255 : 0;
    // A single number is packed as red, green, blue from the high byte down: 0x102030 gives 16, 32
    // and 48. Bits above the lowest 24 are ignored.
    if (qx_obj_is_int(color) || qx_obj_is_float(color)) {
        uint32_t v = int_or_float_bits(color);
        *r = static_cast<uint8_t>(v >> 16);
        *g = static_cast<uint8_t>(v >> 8);
        *b = static_cast<uint8_t>(v);
    } else {
        size_t len;
        qx_obj_t* items;
        qx_obj_get_array(color, &len, &items);
        qx_arg_validate_length_range(len, 3, 4, QX_QSTR_color);
        *r = component(items[0]);
        *g = component(items[1]);
        *b = component(items[2]);
        // An explicit fourth item ends the parsing here, before the grey rule. On an RGBW strip
        // (10, 10, 10) becomes white 10 with the colours off, but (10, 10, 10, 0) keeps its three
        // colours.
        if (len == 4) {
            *w = white(items[3]);
            return;
        }
    }
    // Greys go to the white LED of an RGBW strip.
    if (!is_lumvex(self) && self->byteorder.bpp == 4 && self->byteorder.has_white && *r == *g && *g == *b) {
        *w = *r;
        *r = *g = *b = 0;
    }
}

// Stores one pixel without checking the index and without showing it; both are left to the caller.
void common_hal_brindlex_pixelbuf_pixelbuf_set_pixel_color(qx_obj_t self_in, size_t index, uint8_t r, uint8_t g,
                                                           uint8_t b, uint8_t w) {
    self_t* self = pixelbuf_native(self_in);
    size_t offset = index * self->bytes_per_pixel;
    if (is_lumvex(self)) {
        // Packs the 8-bit level into five bits under the marker: 255 gives 31 and the byte 0xFF,
        // 128 gives 16 and the byte 0xF0.
        w = static_cast<uint8_t>(lumvex_marker | (w >> 3));
    }
    // The unscaled colour goes to the second buffer if there is one. If not, the brightness has
    // stayed at full and the transmit bytes are themselves the unscaled ones.
    uint8_t* raw = self->pre_brightness_buffer != nullptr ? self->pre_brightness_buffer : self->post_brightness_buffer;
    write_pixel(self, raw + offset, r, g, b, w);
    if (self->pre_brightness_buffer == nullptr) {
        return;
    }
    uint16_t s = self->scaled_brightness;
    // The brightness byte is not scaled, since that would destroy its marker bits; the overall
    // brightness acts on the three colours instead.
    uint8_t out_w = is_lumvex(self) ? w : scale(w, s);
    write_pixel(self, self->post_brightness_buffer + offset, scale(r, s), scale(g, s), scale(b, s), out_w);
}

qx_obj_t common_hal_brindlex_pixelbuf_pixelbuf_get_pixel(qx_obj_t self_in, size_t index) {
    const self_t* self = pixelbuf_native(self_in);
    // Reads the unscaled colours, so dimming the strip does not change what a pixel reads as.
    const uint8_t* src = self->pre_brightness_buffer != nullptr ? self->pre_brightness_buffer
                                                                : self->post_brightness_buffer;
    const uint8_t* at = src + index * self->bytes_per_pixel;
    const pixelbuf_rgbw_t& o = self->byteorder.byteorder;
    qx_obj_t items[4] = {QX_OBJ_NEW_SMALL_INT(at[o.r]), QX_OBJ_NEW_SMALL_INT(at[o.g]), QX_OBJ_NEW_SMALL_INT(at[o.b]),
                         QX_OBJ_NULL};
    if (self->byteorder.bpp == 4) {
        items[3] = QX_OBJ_NEW_SMALL_INT(at[o.w]);
    }
    if (is_lumvex(self)) {
        // Replaces the raw byte with the level as a fraction. Five bits make it coarse: a written
        // 0.5 becomes 127, then 15 after the shift, and reads back as 15 / 31, about 0.48.
        items[3] = qx_obj_new_float(static_cast<qx_float_t>(at[o.w] & 0x1F) / 31);
    }
    return qx_obj_new_tuple(items[3] == QX_OBJ_NULL ? 3 : 4, items);
}

// Does not look at auto_write, so set_pixels() can store many pixels through it and transmit once.
void common_hal_brindlex_pixelbuf_pixelbuf_set_pixel(qx_obj_t self_in, size_t index, qx_obj_t color) {
    uint8_t r, g, b, w;
    common_hal_brindlex_pixelbuf_pixelbuf_parse_color(self_in, color, &r, &g, &b, &w);
    common_hal_brindlex_pixelbuf_pixelbuf_set_pixel_color(self_in, index, r, g, b, w);
}

void common_hal_brindlex_pixelbuf_pixelbuf_set_pixels(qx_obj_t self_in, size_t start, qx_int_t step,
                                                      qx_obj_t values, bool flatten_to) {
    // Neither helper counts the items against the slice, so the caller has to do that first. If a
    // value raises midway, the pixels before it stay stored and the show below is not reached.
    if (flatten_to) {
        set_flat(self_in, start, step, values, pixelbuf_native(self_in)->bytes_per_pixel);
    } else {
        set_each(self_in, start, step, values);
    }
    show_if_auto(self_in);
}

void common_hal_brindlex_pixelbuf_pixelbuf_fill(qx_obj_t self_in, qx_obj_t color) {
    uint8_t r, g, b, w;
    // The colour is parsed once, before the loop, so an invalid colour raises with the pixels
    // untouched.
    common_hal_brindlex_pixelbuf_pixelbuf_parse_color(self_in, color, &r, &g, &b, &w);
    size_t n = pixelbuf_native(self_in)->pixel_count;
    for (size_t i = 0; i < n; ++i) {
        common_hal_brindlex_pixelbuf_pixelbuf_set_pixel_color(self_in, i, r, g, b, w);
    }
    show_if_auto(self_in);
}

void common_hal_brindlex_pixelbuf_pixelbuf_show(qx_obj_t self_in) {
    qx_obj_t dest[3];
    // Looks the method up on the Python object, so the subclass decides how the bytes are sent.
    // The lookup fills the first two slots and the buffer is the single argument.
    qx_load_method(self_in, QX_QSTR__transmit, dest);
    dest[2] = pixelbuf_native(self_in)->transmit_buffer_obj;
    qx_call_method_n_kw(1, 0, dest);
}

void common_hal_brindlex_pixelbuf_pixelbuf_set_brightness(qx_obj_t self_in, qx_float_t brightness) {
    self_t* self = pixelbuf_native(self_in);
    self->brightness = clamp_brightness(brightness);
    // Cuts to a whole step: 0.5 gives 128, and anything below 1/256 gives 0, which turns the
    // colours off.
    auto s = static_cast<uint16_t>(self->brightness * full_scale);
    // Two values can fall on the same step, as 0.5 and 0.501 both give 128. The new value is still
    // remembered for reading, but the bytes would not change, so nothing is rescaled or shown.
    if (s == self->scaled_brightness) {
        return;
    }
    self->scaled_brightness = s;
    if (s == full_scale && self->pre_brightness_buffer == nullptr) {
        return;
    }
    size_t n = pixel_bytes(self);
    // The first time the brightness leaves full, the transmit bytes are still unscaled, so they
    // have to be copied before the loop overwrites them. The copy is kept from then on, even when
    // the brightness returns to full.
    if (self->pre_brightness_buffer == nullptr) {
        self->pre_brightness_buffer = m_new<uint8_t>(n);
        copy_bytes(self->pre_brightness_buffer, self->post_brightness_buffer, n);
    }
    for (size_t i = 0; i < n; ++i) {
        // Byte 0 of a clocked pixel is the same in both buffers and must keep its marker bits.
        if (is_lumvex(self) && i % 4 == 0) {
            continue;
        }
        // Scaling starts from the unscaled copy each time, so repeated changes do not pile up
        // rounding losses.
        self->post_brightness_buffer[i] = scale(self->pre_brightness_buffer[i], s);
    }
    show_if_auto(self_in);
}

qx_float_t common_hal_brindlex_pixelbuf_pixelbuf_get_brightness(qx_obj_t self_in) {
    return pixelbuf_native(self_in)->brightness;
}

size_t common_hal_brindlex_pixelbuf_pixelbuf_get_len(qx_obj_t self_in) {
    return pixelbuf_native(self_in)->pixel_count;
}

uint8_t common_hal_brindlex_pixelbuf_pixelbuf_get_bpp(qx_obj_t self_in) {
    return pixelbuf_native(self_in)->byteorder.bpp;
}

qx_obj_t common_hal_brindlex_pixelbuf_pixelbuf_get_byteorder_string(qx_obj_t self_in) {
    return pixelbuf_native(self_in)->byteorder.order_string;
}

bool common_hal_brindlex_pixelbuf_pixelbuf_get_auto_write(qx_obj_t self_in) {
    return pixelbuf_native(self_in)->auto_write;
}

// Only changes the flag: pixels stored while it was off are not sent until the next show.
void common_hal_brindlex_pixelbuf_pixelbuf_set_auto_write(qx_obj_t self_in, bool auto_write) {
    pixelbuf_native(self_in)->auto_write = auto_write;
}

// Rounds up when the step skips items: 0 to 10 by 3 gives (10 + 2) / 3 = 4, the items 0, 3, 6 and
// 9. For a negative step `stop` is counted as included, so 9 down to 0 by 2 spans ten items and
// gives (10 + 1) / 2 = 5.
size_t pixelbuf_slice_len(size_t len, qx_obj_t slice, size_t* start, qx_int_t* step) {
    qx_bound_slice_t s;
    qx_seq_get_fast_slice_indexes(len, slice, &s);
    size_t n = static_cast<size_t>(s.step > 0 ? s.stop - s.start : s.start + 1 - s.stop);
    size_t magnitude = static_cast<size_t>(s.step > 0 ? s.step : -s.step);
    if (magnitude > 1) {
        n = (n + magnitude - 1) / magnitude;
    }
    *start = static_cast<size_t>(s.start);
    *step = s.step;
    return n;
}

void pixelbuf_raise_unmatched(size_t expected, size_t got) {
    // The casts are needed because %d takes an int, while size_t may be wider.
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Unmatched number of items on RHS (expected %d, got %d)."),
                             static_cast<int>(expected), static_cast<int>(got));
}

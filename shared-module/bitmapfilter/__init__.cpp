/*
 * The filters over byte-swapped RGB565 storage. A stored value s holds red
 * in bits 7..3, green split over bits 2..0 (high part) and 15..13, and blue
 * in bits 12..8. Float parameters become fixed point once per call; each
 * conversion is bounded first (a cast of an out-of-range float is
 * undefined), and sums and products are formed in 64 bits, so no weight a
 * program passes can overflow them. The convolution's scratch rows live in
 * port memory and survive between calls.
 */
#include "shared-module/bitmapfilter/__init__.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "py/misc.h"
#include "py/obj.h"
#include "py/objfloat.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The scratch buffer and its size in bytes, changed together in scratch(): a null pointer goes
// with a size of 0. The block comes from the port allocator, so the garbage collector neither
// moves nor frees it.
uint32_t* scratchpad = nullptr;
size_t scratchpad_size = 0;

// One pixel with its channels at their RGB565 widths, held as int so that weights and shifts work
// on plain integers.
struct rgb_t {
    int r, g, b;  // 5, 6 and 5 bits
};

// Pure red is 0xF800 in RGB565 and 0x00F8 as stored, which gives r = 31, g = 0, b = 0. Pure green
// is stored as 0xE007: its low three bits give 56 and its top three give 7, together 63.
rgb_t channels(uint16_t s) {
    return {(s >> 3) & 0x1F, ((s & 7) << 3) | (s >> 13), (s >> 8) & 0x1F};
}

// Swapping twice gives the value back, so the same step serves both directions. Bits above the low
// 16 are dropped.
uint16_t swap16(uint32_t v) {
    return static_cast<uint16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

uint16_t stored(uint32_t rgb565) {
    return swap16(rgb565);
}

// The fields are not masked here, so they must already fit: a green of 64 would land in red's
// lowest bit. convolve and mix clamp their channels before they call this.
uint16_t stored(const rgb_t& c) {
    return stored((static_cast<uint32_t>(c.r) << 11) | (static_cast<uint32_t>(c.g) << 5) | static_cast<uint32_t>(c.b));
}

// Repeating the top bits widens a channel so that its full value becomes 255. The weights add to
// 128, so white gives 128 * 255 >> 7 = 255 and the result stays within 0..255, which false_color
// relies on for its index.
int luminance(const rgb_t& c) {
    int r8 = (c.r << 3) | (c.r >> 2), g8 = (c.g << 2) | (c.g >> 4), b8 = (c.b << 3) | (c.b >> 2);
    return (38 * r8 + 75 * g8 + 15 * b8) >> 7;
}

// round(v) as an integer, bounded to 32 bits.
int64_t fixed(float v) {
    // Written as a negated comparison so that NaN takes this branch too; it becomes 0, and values
    // at or below the lower bound become INT32_MIN.
    if (!(v > -2147483648.0f)) {
        return std::isnan(v) ? 0 : INT32_MIN;
    }
    // 2147483520 is the largest float below 2^31, so the values from there up saturate instead of
    // reaching the cast.
    return v < 2147483520.0f ? static_cast<int64_t>(std::nearbyint(v)) : INT32_MAX;
}

// The filters call this before they touch storage, because row_of and channels treat a row as
// 16-bit elements. The error therefore leaves the destination unchanged.
void check_depth(const displayio_bitmap_t* bitmap) {
    if (bitmap->bits_per_value != 16) {
        qx_raise_ValueError(QX_ERROR_TEXT("unsupported bitmap depth"));
    }
}

// The stride counts elements of `data`, not pixels, so it is added before the cast to 16-bit
// pixels.
uint16_t* row_of(const displayio_bitmap_t* bitmap, int y) {
    return reinterpret_cast<uint16_t*>(bitmap->data + static_cast<size_t>(y) * bitmap->stride);
}

// A null mask keeps nothing back, so each pixel is then filtered.
bool masked(const displayio_bitmap_t* mask, int x, int y) {
    return mask != nullptr &&
           common_hal_displayio_bitmap_get_pixel(mask, static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0;
}

// Replaces every unmasked stored value s by f(s).
template <class F>
void each_pixel(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask, F f) {
    // Working in place is fine here because f sees one pixel's old value and no neighbour. A
    // filter that reads neighbours needs the rolling rows of morph instead.
    for (int y = 0; y < bitmap->height; ++y) {
        uint16_t* row = row_of(bitmap, y);
        for (int x = 0; x < bitmap->width; ++x) {
            if (!masked(mask, x, y)) {
                row[x] = f(row[x]);
            }
        }
    }
}

// At least `need` bytes of scratch; a need of 0 frees it.
uint32_t* scratch(size_t need) {
    if (need == 0) {
        port_free(scratchpad);
        scratchpad = nullptr;
        scratchpad_size = 0;
        return nullptr;
    }
    // A larger block from an earlier call is reused as it is, old contents included, so the caller
    // must write a row before reading it.
    if (scratchpad != nullptr && scratchpad_size >= need) {
        return scratchpad;
    }
    void* p = scratchpad == nullptr ? port_malloc(need, false) : port_realloc(scratchpad, need, false);
    // The old block is released and the pair cleared before the error is raised, so the next call
    // starts from an empty scratch and not from a stale pointer.
    if (p == nullptr) {
        port_free(scratchpad);
        scratchpad = nullptr;
        scratchpad_size = 0;
        m_malloc_fail(need);
    }
    scratchpad = static_cast<uint32_t*>(p);
    scratchpad_size = need;
    return scratchpad;
}

// The settings of one morph call. `m` and `a` are in 65536ths, and `kernel` is borrowed from the
// caller for the length of the call.
struct morph_t {
    int radius;
    const int* kernel;
    int64_t m, a;
    bool threshold;
    int offset;
    bool invert;
};

// Computes one output pixel from the bitmap's current contents, so the rows within `radius` of y
// must still hold their original values.
uint16_t convolve(const displayio_bitmap_t* bitmap, const morph_t& k, int x, int y) {
    int w = bitmap->width, h = bitmap->height, s = 2 * k.radius + 1;
    int64_t r = 0, g = 0, b = 0;
    for (int j = 0; j < s; ++j) {
        // Positions past an edge take the nearest edge pixel, so the border is repeated outward
        // and the kernel keeps its full weight there.
        const uint16_t* row = row_of(bitmap, std::clamp(y + j - k.radius, 0, h - 1));
        for (int i = 0; i < s; ++i) {
            rgb_t c = channels(row[std::clamp(x + i - k.radius, 0, w - 1)]);
            int64_t weight = k.kernel[j * s + i];
            r += weight * c.r;
            g += weight * c.g;
            b += weight * c.b;
        }
    }
    // A sum beyond 31 bits saturates any multiplier's result already; bounding
    // it keeps the product inside 64 bits.
    auto scaled = [&](int64_t sum, int64_t a, int64_t top) {
        // With nine weights of 1 over a flat red of 20 the sum is 180. A multiplier of 1/9 is 7282
        // in 65536ths, and 180 * 7282 >> 16 = 20. Negative results are clamped to 0.
        int64_t bounded = std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX);
        return static_cast<int>(std::clamp<int64_t>((bounded * k.m + a) >> 16, 0, top));
    };
    // Green's range is about twice that of red and blue, so it takes twice the offset.
    rgb_t out = {scaled(r, k.a, 31), scaled(g, 2 * k.a, 63), scaled(b, k.a, 31)};
    if (!k.threshold) {
        return stored(out);
    }
    // Compares the filtered neighbourhood, less the offset, with the pixel itself. With 100
    // filtered, an offset of 10 and a pixel of 95, 90 < 95 gives white, or black when inverted.
    // The 64-bit subtraction cannot overflow for an extreme offset.
    bool darker = luminance(out) - int64_t{k.offset} < luminance(channels(row_of(bitmap, y)[x]));
    return darker != k.invert ? 0xFFFF : 0x0000;
}

void copy_row(displayio_bitmap_t* bitmap, const uint32_t* scratch_rows, size_t words, int y, int rows) {
    memcpy(row_of(bitmap, y), scratch_rows + static_cast<size_t>(y % rows) * words, bitmap->width * sizeof(uint16_t));
}

}  // namespace

// Results cannot go straight into the bitmap, because later pixels still need the original values.
// They wait in a ring of radius + 1 rows, and a row is written back once no later row reads it.
void shared_module_bitmapfilter_morph(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask, int radius,
                                      const int* kernel, float mul, float add, bool threshold, int offset,
                                      bool invert) {
    check_depth(bitmap);
    int rows = radius + 1;
    // Two pixels share a 32-bit word, rounded up: a width of 5 takes 3 words.
    size_t words = (static_cast<size_t>(bitmap->width) + 1) / 2;
    // Formed in 64 bits so that the product cannot wrap before it is compared with SIZE_MAX.
    uint64_t need = uint64_t{static_cast<uint32_t>(rows)} * words * 4;
    if (need > SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    uint32_t* rolling = scratch(static_cast<size_t>(need));
    if (rolling == nullptr) {
        return;  // an empty bitmap
    }
    morph_t k = {radius, kernel, fixed(mul * 65536.0f), fixed(add * 63.0f * 65536.0f), threshold, offset, invert};
    int h = bitmap->height;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<uint16_t*>(rolling + static_cast<size_t>(y % rows) * words);
        for (int x = 0; x < bitmap->width; ++x) {
            // Masked pixels go through the ring as well, since whole rows are copied back.
            out[x] = masked(mask, x, y) ? row_of(bitmap, y)[x] : convolve(bitmap, k, x, y);
        }
        // Row y - radius is no longer in any later pixel's neighbourhood.
        if (y >= radius) {
            // Row y - radius sits in the very slot that row y + 1 will use, so it has to be copied
            // out now.
            copy_row(bitmap, rolling, words, y - radius, rows);
        }
    }
    // The last `radius` rows are still in the ring. A bitmap no taller than the radius is written
    // back entirely here, which is why the start is held at 0.
    for (int y = std::max(h - radius, 0); y < h; ++y) {
        copy_row(bitmap, rolling, words, y, rows);
    }
}

void shared_module_bitmapfilter_mix(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                    const float matrix[12]) {
    check_depth(bitmap);
    // Green has one more bit than red and blue: its weights into and out of them are scaled to match.
    static constexpr float scales[12] = {65536.0f,  32768.0f, 65536.0f,  2031585.0f, 131072.0f, 65536.0f,
                                         131072.0f, 4128705.0f, 65536.0f, 32768.0f,  65536.0f,  2031585.0f};
    int64_t k[12];
    // Full green at weight 1 into red gives 63 * 32768 >> 16 = 31, and full red at weight 1 into
    // green gives 31 * 131072 >> 16 = 62.
    for (int i = 0; i < 12; ++i) {
        k[i] = fixed(matrix[i] * scales[i]);
    }
    each_pixel(bitmap, mask, [&](uint16_t s) {
        rgb_t c = channels(s);
        auto mixed = [&](const int64_t* row, int top) {
            return static_cast<int>(std::clamp<int64_t>((row[0] * c.r + row[1] * c.g + row[2] * c.b + row[3]) >> 16,
                                                        0, top));
        };
        return stored(rgb_t{mixed(k, 31), mixed(k + 4, 63), mixed(k + 8, 31)});
    });
}

// u and v are signed and centred on 0, so zero for both gives a grey: y = 100 becomes 0x632C. The
// result is in plain RGB565 order and still has to pass through stored().
uint16_t imlib_yuv_to_rgb(int y, int u, int v) {
    int r = std::clamp(y + ((91881 * v) >> 16), 0, 255);
    int g = std::clamp(y - ((22554 * u + 46802 * v) >> 16), 0, 255);
    int b = std::clamp(y + ((116130 * u) >> 16), 0, 255);
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

void shared_module_bitmapfilter_solarize(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                         float threshold) {
    check_depth(bitmap);
    // Luminance lies in 0..255, so bounding the threshold to +-1024 changes no outcome and keeps 2
    // * t - y small.
    int64_t t = std::clamp<int64_t>(fixed(threshold * 256.0f), -1024, 1024);
    each_pixel(bitmap, mask, [&](uint16_t s) {
        rgb_t c = channels(s);
        int y = luminance(c);
        if (y <= t) {
            return s;
        }
        int r8 = (c.r << 3) | (c.r >> 2), g8 = (c.g << 2) | (c.g >> 4), b8 = (c.b << 3) | (c.b >> 2);
        // Reflects the brightness about the threshold: with t = 128, a luminance of 200 becomes
        // 56.
        int inverted = static_cast<int>(std::clamp<int64_t>(2 * t - y, 0, 255));
        // The weights in u and in v each add to 0, so a grey pixel has no colour difference and
        // stays grey.
        int u = (64 * b8 - 21 * r8 - 43 * g8) >> 7;
        int v = (64 * r8 - 10 * b8 - 54 * g8) >> 7;
        return stored(imlib_yuv_to_rgb(inverted, u, v));
    });
}

void shared_module_bitmapfilter_lookup(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                       const bitmapfilter_lookup_table_t* table) {
    check_depth(bitmap);
    // The indexes fit their arrays, since channels yields 5 bits for red and blue and 6 for green.
    each_pixel(bitmap, mask, [&](uint16_t s) {
        rgb_t c = channels(s);
        return stored(rgb_t{table->r[c.r], table->g[c.g], table->b[c.b]});
    });
}

void shared_module_bitmapfilter_false_color(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                            const uint16_t colors[256]) {
    check_depth(bitmap);
    // The table holds plain RGB565, so the chosen colour is swapped on its way into storage.
    each_pixel(bitmap, mask, [&](uint16_t s) { return stored(colors[luminance(channels(s))]); });
}

// Calls the function 4096 times, so that blend can look its results up without calling back. If a
// call raises, the entries already written stay and the rest are untouched.
void shared_module_bitmapfilter_blend_precompute(qx_obj_t function, uint8_t table[BITMAPFILTER_BLEND_TABLE_SIZE]) {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            qx_obj_t fa = qx_obj_new_float(static_cast<float>(a) / 63.0f);
            qx_obj_t fb = qx_obj_new_float(static_cast<float>(b) / 63.0f);
            float r = qx_obj_get_float(qx_call_function_2(function, fa, fb));
            // Below 0 and not a number both give 0.
            table[a * 64 + b] = r > 1.0f ? 63 : r >= 0.0f ? static_cast<uint8_t>(std::nearbyint(63.0f * r)) : 0;
        }
    }
}

void shared_module_bitmapfilter_blend(displayio_bitmap_t* dest, const displayio_bitmap_t* src1,
                                      const displayio_bitmap_t* src2, const displayio_bitmap_t* mask,
                                      const uint8_t table[BITMAPFILTER_BLEND_TABLE_SIZE]) {
    check_depth(dest);
    // A 5-bit channel meets the 6-bit table with its low bit repeated.
    auto wide = [](int v) { return 2 * v + (v & 1); };
    // Entries beyond 6 bits (a table the program filled) are cut to their field.
    auto entry = [&](int a, int b) { return std::min<int>(table[a * 64 + b], 63); };
    // The loops follow dest's size, so both sources must be at least that large. A red of 16 looks
    // up index 32 and a red of 31 index 63; the 6-bit answer is halved to get back to 5 bits.
    for (int y = 0; y < dest->height; ++y) {
        const uint16_t* row1 = row_of(src1, y);
        const uint16_t* row2 = row_of(src2, y);
        uint16_t* out = row_of(dest, y);
        for (int x = 0; x < dest->width; ++x) {
            // Both source pixels are read before the output at the same place is written, so dest
            // may be one of the sources.
            uint16_t p1 = row1[x];
            if (masked(mask, x, y)) {
                // A masked pixel takes the first source's value, not what dest held before.
                out[x] = p1;
                continue;
            }
            rgb_t c1 = channels(p1), c2 = channels(row2[x]);
            out[x] = stored(rgb_t{entry(wide(c1.r), wide(c2.r)) >> 1, entry(c1.g, c2.g),
                                  entry(wide(c1.b), wide(c2.b)) >> 1});
        }
    }
}

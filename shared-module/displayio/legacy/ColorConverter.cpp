/*
 * Turns a raw input pixel into the bits a display takes, in two stages:
 * displayio_colorconverter_convert_pixel brings the raw value to RGB888, then
 * displayio_convert_color adds noise if asked and picks an output format from the colour space's
 * depth and flags. displayio_colorconverter_convert wraps both stages with a test for the
 * transparent colour and with the cache. The stages keep no state of their own; the converter
 * object holds it all. Callers must set the output's opaque flag to true beforehand, because these
 * functions only ever clear it.
 */
#include "shared-module/displayio/legacy/ColorConverter.h"

#include <algorithm>

#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

struct rgb_t {
    uint32_t r;
    uint32_t g;
    uint32_t b;
};

rgb_t split(uint32_t rgb888) {
    return {(rgb888 >> 16) & 0xff, (rgb888 >> 8) & 0xff, rgb888 & 0xff};
}

uint32_t join(rgb_t c) {
    return c.r << 16 | c.g << 8 | c.b;
}

uint32_t swap_low_bytes(uint32_t v) {
    return (v & 0xffff0000u) | ((v & 0xff) << 8) | ((v >> 8) & 0xff);
}

// The top bits fill the gap so that full scale stays full: 31 gives 248 | 7 = 255, and 16 gives
// 128 | 4 = 132.
uint32_t widen5(uint32_t f) {
    return (f << 3) | (f >> 2);
}

// 5-6-5 fields with their low bits left zero; red_low for the BGR forms.
uint32_t from_565(uint32_t v, bool red_low) {
    // White 0xffff becomes 0xf8fcf8; displayio_colorconverter_compute_rgb565 drops just those zero
    // bits, so RGB565 input survives the round trip.
    uint32_t low = (v & 0x1f) << 3;
    uint32_t high = ((v >> 11) & 0x1f) << 3;
    uint32_t g = ((v >> 5) & 0x3f) << 2;
    return red_low ? join({low, g, high}) : join({high, g, low});
}

// 5-5-5 fields with their top bits copied into the low ones.
uint32_t from_555(uint32_t v, bool red_low) {
    uint32_t low = widen5(v & 0x1f);
    uint32_t high = widen5((v >> 10) & 0x1f);
    uint32_t g = widen5((v >> 5) & 0x1f);
    return red_low ? join({low, g, high}) : join({high, g, low});
}

struct sixteen_bit_form_t {
    bool swapped;  // the two bytes are exchanged first
    bool green_6;  // 5-6-5 rather than 5-5-5
    bool red_low;  // red in bits 0-4 (the BGR forms)
};

// RGB565 to BGR555_SWAPPED, in the enumeration's order.
constexpr sixteen_bit_form_t sixteen_bit_forms[] = {
    {false, true, false}, {false, false, false}, {true, true, false}, {true, false, false},
    {false, true, true},  {false, false, true},  {true, true, true},  {true, false, true},
};
static_assert(DISPLAYIO_COLORSPACE_BGR555_SWAPPED - DISPLAYIO_COLORSPACE_RGB565 + 1 == 8);

// The hue scale wraps at 240, so targets near 0 also match hues near 239.
bool hue_matches(uint8_t target, uint8_t hue) {
    int16_t d = static_cast<int16_t>(target - hue);
    return (d >= -10 && d <= 10) || d < -219 || d > 219;
}

// Capped so that a bright channel cannot carry into its neighbour when joined: 250 + 7 gives 255.
uint32_t add_noise(uint32_t component, uint32_t noise) {
    return std::min<uint32_t>(component + noise, 255);
}

uint32_t dithered(const _displayio_colorspace_t* colorspace, const displayio_input_pixel_t* in) {
    // The offsets of 33 give each channel its own noise sample, and the noise depends on position
    // alone, so a pixel is dithered alike at each refresh.
    uint32_t nr = displayio_colorconverter_dither_noise_2(in->tile_x, in->tile_y);
    uint32_t ng = displayio_colorconverter_dither_noise_2(in->tile_x + 33u, in->tile_y);
    uint32_t nb = displayio_colorconverter_dither_noise_2(in->tile_x, in->tile_y + 33u);
    uint32_t mask_r = 0xffu >> colorspace->depth;
    uint32_t mask_g = mask_r;
    uint32_t mask_b = mask_r;
    if (colorspace->depth == 16) {
        // The noise spans only the bits the output drops: 5-6-5 loses 3, 2 and 3 bits.
        mask_r = 7;
        mask_g = 3;
        mask_b = 7;
    } else if (colorspace->depth >= 8) {
        return in->pixel;
    }
    rgb_t c = split(in->pixel);
    return join({add_noise(c.r, nr & mask_r), add_noise(c.g, ng & mask_g), add_noise(c.b, nb & mask_b)});
}

// Grey level of an e-paper's pass, then its highlight plane decides.
uint32_t epaper_pixel(const _displayio_colorspace_t* colorspace, uint32_t rgb888) {
    // Keeps the top depth bits of the luma: at depth 1, a luma of 200 gives 200 >> 7 = 1.
    unsigned shift = colorspace->depth < 8 ? 8u - colorspace->depth : 0u;
    uint32_t pixel = displayio_colorconverter_compute_luma(rgb888) >> shift;
    uint8_t chroma = displayio_colorconverter_compute_chroma(rgb888);
    uint8_t hue = displayio_colorconverter_compute_hue(rgb888);
    if (colorspace->tricolor) {
        displayio_colorconverter_compute_tricolor(colorspace, chroma, hue, &pixel);
    } else {
        displayio_colorconverter_compute_fourcolor(colorspace, chroma, hue, &pixel);
    }
    return pixel;
}

uint8_t four_bit_code(const _displayio_colorspace_t* colorspace, uint32_t rgb888) {
    if (colorspace->sixcolor) {
        return displayio_colorconverter_compute_sixcolor(rgb888);
    }
    if (colorspace->sevencolor) {
        return displayio_colorconverter_compute_sevencolor(rgb888);
    }
    return displayio_colorconverter_compute_rgbd(rgb888);
}

}  // namespace

uint16_t displayio_colorconverter_compute_rgb565(uint32_t rgb888) {
    rgb_t c = split(rgb888);
    return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

uint8_t displayio_colorconverter_compute_rgb332(uint32_t rgb888) {
    rgb_t c = split(rgb888);
    return static_cast<uint8_t>((c.r >> 5) << 5 | (c.g >> 5) << 2 | (c.b >> 6));
}

uint8_t displayio_colorconverter_compute_rgbd(uint32_t rgb888) {
    rgb_t c = split(rgb888);
    return static_cast<uint8_t>((c.r >> 7) << 3 | (c.g >> 7) << 2 | (c.b >> 7) << 1);
}

uint8_t displayio_colorconverter_compute_luma(uint32_t rgb888) {
    rgb_t c = split(rgb888);
    // The weights add up to 255, so white gives exactly 255 and the result fits a byte.
    return static_cast<uint8_t>((c.r * 19 + c.g * 182 + c.b * 54) / 255);
}

uint8_t displayio_colorconverter_compute_chroma(uint32_t rgb888) {
    rgb_t c = split(rgb888);
    return static_cast<uint8_t>(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}));
}

// Lays the hue on a circle of 240 steps, 40 for each sixth: red is 0, yellow 40, green 80 and blue
// 160.
uint8_t displayio_colorconverter_compute_hue(uint32_t rgb888) {
    rgb_t c = split(rgb888);
    int r = static_cast<int>(c.r);
    int g = static_cast<int>(c.g);
    int b = static_cast<int>(c.b);
    int max = std::max({r, g, b});
    int d = max - std::min({r, g, b});
    // Greys have no hue and would divide by zero; callers tell them from red by the chroma.
    if (d == 0) {
        return 0;
    }
    int h;
    if (r == max) {
        h = (40 * (g - b)) / d % 240;
    } else if (g == max) {
        h = (40 * (b - r + 2 * d)) / d;
    } else {
        h = (40 * (r - g + 4 * d)) / d;
    }
    // Reds leaning to blue come out negative: 0xff0080 gives -20, which wraps to 220.
    return static_cast<uint8_t>(h < 0 ? h + 240 : h);
}

uint8_t displayio_colorconverter_compute_sixcolor(uint32_t rgb888) {
    // Low chroma makes the hue unreliable, so near-greys become 0 or 1, split at a luma of 128.
    if (displayio_colorconverter_compute_chroma(rgb888) < 64) {
        return displayio_colorconverter_compute_luma(rgb888) >> 7;
    }
    uint8_t h = displayio_colorconverter_compute_hue(rgb888);
    // Hues up to 9 and above 211 share a code because red sits on the wrap of the circle.
    return h <= 9 ? 3 : h <= 62 ? 2 : h <= 126 ? 6 : h <= 211 ? 5 : 3;
}

uint8_t displayio_colorconverter_compute_sevencolor(uint32_t rgb888) {
    if (displayio_colorconverter_compute_chroma(rgb888) < 64) {
        return displayio_colorconverter_compute_luma(rgb888) >> 7;
    }
    uint8_t h = displayio_colorconverter_compute_hue(rgb888);
    // The extra band from 10 to 30 takes orange: 0xff8000 has hue 20 and gives 6.
    return h <= 9 ? 4 : h <= 30 ? 6 : h <= 62 ? 5 : h <= 126 ? 2 : h <= 211 ? 3 : 4;
}

// On the grey pass a highlight pixel is forced to 0 and others keep their luma; on the other pass
// the plane is 1 for a highlight and 0 elsewhere.
void displayio_colorconverter_compute_tricolor(const _displayio_colorspace_t* colorspace, uint8_t chroma, uint8_t hue,
                                               uint32_t* color) {
    if (chroma > 16 && hue_matches(colorspace->tricolor_hue, hue)) {
        *color = colorspace->grayscale ? 0 : 1;
    } else if (!colorspace->grayscale) {
        *color = 0;
    }
}

// The incoming grey level is halved first: at depth 2 the levels 0 to 3 become 0 or 1, which
// leaves 2 and 3 for the highlights.
void displayio_colorconverter_compute_fourcolor(const _displayio_colorspace_t* colorspace, uint8_t chroma, uint8_t hue,
                                                uint32_t* color) {
    *color >>= 1;
    if (chroma <= 16) {
        return;
    }
    if (hue_matches(colorspace->tricolor_hue, hue)) {
        *color = 2;
    }
    // Tested last, so it wins when a hue matches both.
    if (hue_matches(colorspace->fourcolor_hue, hue)) {
        *color = 3;
    }
}

// Unsigned throughout: the polynomial is meant to wrap at 32 bits.
uint32_t displayio_colorconverter_dither_noise_1(uint32_t n) {
    n ^= n >> 13;
    uint32_t m = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7fffffffu;
    return static_cast<uint32_t>(static_cast<float>(m) / 2147483648.0f * 255.0f);
}

uint32_t displayio_colorconverter_dither_noise_2(uint32_t x, uint32_t y) {
    return displayio_colorconverter_dither_noise_1(x + y * 65535u);
}

uint32_t displayio_colorconverter_convert_pixel(uint8_t input_colorspace, uint32_t pixel) {
    if (input_colorspace == DISPLAYIO_COLORSPACE_L8) {
        return (pixel & 0xff) * 0x010101u;
    }
    if (input_colorspace == DISPLAYIO_COLORSPACE_L1) {
        return (pixel & 1) ? 0xffffffu : 0;
    }
    if (input_colorspace < DISPLAYIO_COLORSPACE_RGB565 || input_colorspace > DISPLAYIO_COLORSPACE_BGR555_SWAPPED) {
        return pixel;  // RGB888 and anything unknown
    }
    const sixteen_bit_form_t& form = sixteen_bit_forms[input_colorspace - DISPLAYIO_COLORSPACE_RGB565];
    uint32_t v = form.swapped ? swap_low_bytes(pixel) : pixel;
    return form.green_6 ? from_565(v, form.red_low) : from_555(v, form.red_low);
}

void displayio_convert_color(const _displayio_colorspace_t* colorspace, bool dither,
                             const displayio_input_pixel_t* input_pixel, displayio_output_pixel_t* output) {
    uint32_t rgb888 = dither ? dithered(colorspace, input_pixel) : input_pixel->pixel;
    uint8_t depth = colorspace->depth;
    // The order decides between overlapping flags: 16-bit output ignores the e-paper and grey
    // flags, and the e-paper branch comes before the grey one because an e-paper's grey pass has
    // grayscale set too.
    if (depth == 16) {
        uint32_t p = displayio_colorconverter_compute_rgb565(rgb888);
        output->pixel = colorspace->reverse_bytes_in_word ? swap_low_bytes(p) : p;
    } else if (colorspace->tricolor || colorspace->fourcolor) {
        output->pixel = epaper_pixel(colorspace, rgb888);
    } else if (colorspace->grayscale && depth <= 8) {
        // grayscale_bit picks the lowest luma bit to keep: depth 2 with bit 6 turns 200 into 3.
        output->pixel = (displayio_colorconverter_compute_luma(rgb888) >> colorspace->grayscale_bit) &
                        ((1u << depth) - 1);
    } else if (depth == 24 || depth == 32) {
        output->pixel = rgb888;
    } else if (depth == 8) {
        output->pixel = displayio_colorconverter_compute_rgb332(rgb888);
    } else if (depth == 4) {
        output->pixel = four_bit_code(colorspace, rgb888);
    } else {
        // No format fits: the pixel value is left unwritten and the pixel counts as transparent.
        output->opaque = false;
    }
}

void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t* self, bool dither,
                                                   displayio_colorspace_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = input_colorspace;
    self->output_colorspace = {};
    self->output_colorspace.depth = 16;
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
    // Null matches no real colour space, so the first conversion computes its result.
    self->cached_colorspace = nullptr;
}

// The colour is compared with the raw input, before conversion, so it has to be given in the input
// colour space. A second one is refused until common_hal_displayio_colorconverter_make_opaque has
// cleared the first.
void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t* self, uint32_t color) {
    if (self->transparent_color != DISPLAYIO_NO_TRANSPARENT_COLOR) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Only one color can be transparent at a time"));
    }
    self->transparent_color = color;
}

void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t* self, uint32_t color) {
    (void)color;
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
}

bool common_hal_displayio_colorconverter_get_dither(const displayio_colorconverter_t* self) {
    return self->dither;
}

void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t* self, bool dither) {
    // The cache may stay: its entry was made without dithering and is used only without it.
    self->dither = dither;
}

void displayio_colorconverter_convert(displayio_colorconverter_t* self, const _displayio_colorspace_t* colorspace,
                                      const displayio_input_pixel_t* input_pixel, displayio_output_pixel_t* output) {
    uint32_t raw = input_pixel->pixel;
    // Tested ahead of the cache, so a colour made transparent after it was cached takes effect at
    // once.
    if (raw == self->transparent_color) {
        output->opaque = false;
        return;
    }
    if (!self->dither && raw == self->cached_input_pixel &&
        displayio_colorspace_cache_hit(self->cached_colorspace, self->cached_colorspace_grayscale_bit,
                                       self->cached_colorspace_grayscale, colorspace)) {
        output->pixel = self->cached_output_color;
        return;
    }
    displayio_input_pixel_t in = *input_pixel;
    in.pixel = displayio_colorconverter_convert_pixel(self->input_colorspace, raw);
    displayio_convert_color(colorspace, self->dither, &in, output);
    // A cache hit restores only the pixel value, so a result that is not opaque must not be
    // stored.
    if (self->dither || !output->opaque) {
        return;
    }
    self->cached_colorspace = colorspace;
    self->cached_colorspace_grayscale_bit = colorspace->grayscale_bit;
    self->cached_colorspace_grayscale = colorspace->grayscale;
    self->cached_input_pixel = raw;
    self->cached_output_color = output->pixel;
}

uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t* self,
                                                     const _displayio_colorspace_t* colorspace, uint32_t input_color) {
    // The zero tile position means that dithering uses the noise of pixel (0, 0), and the
    // transparent colour comes back as 0.
    displayio_input_pixel_t in = {};
    in.pixel = input_color;
    displayio_output_pixel_t out = {0, true};
    displayio_colorconverter_convert(self, colorspace, &in, &out);
    return out.pixel;
}

bool displayio_colorconverter_needs_refresh(const displayio_colorconverter_t* self) {
    (void)self;
    return false;
}

void displayio_colorconverter_finish_refresh(displayio_colorconverter_t* self) {
    (void)self;
}

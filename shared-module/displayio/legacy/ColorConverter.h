/*
 * Colour conversion: input colour spaces to RGB888, RGB888 to every display
 * pixel format (RGB565, RGB888, RGB332, grey levels, 4-bit codes, e-paper
 * highlight planes) with optional noise dithering, and the direct-colour
 * shader. The shader keeps a one-entry cache keyed on the colour space's
 * address, its grey settings and the raw input; dithering bypasses it, as the
 * dithered result depends on the pixel's position.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"

// No 24-bit colour takes this value: no transparent colour.
constexpr uint32_t DISPLAYIO_NO_TRANSPARENT_COLOR = 0x1000000;

struct displayio_colorconverter_t {
    qx_obj_base_t base;
    bool dither;
    uint8_t input_colorspace;
    _displayio_colorspace_t output_colorspace;  // what convert() produces: RGB565
    uint32_t transparent_color;
    const _displayio_colorspace_t* cached_colorspace;
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    uint32_t cached_input_pixel;
    uint32_t cached_output_color;
};

void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t* self, bool dither,
                                                   displayio_colorspace_t input_colorspace);
void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t* self, uint32_t color);
void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t* self, uint32_t color);
bool common_hal_displayio_colorconverter_get_dither(const displayio_colorconverter_t* self);
void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t* self, bool dither);
void displayio_colorconverter_convert(displayio_colorconverter_t* self, const _displayio_colorspace_t* colorspace,
                                      const displayio_input_pixel_t* input_pixel, displayio_output_pixel_t* output);
uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t* self,
                                                     const _displayio_colorspace_t* colorspace, uint32_t input_color);
bool displayio_colorconverter_needs_refresh(const displayio_colorconverter_t* self);
void displayio_colorconverter_finish_refresh(displayio_colorconverter_t* self);

void displayio_convert_color(const _displayio_colorspace_t* colorspace, bool dither,
                             const displayio_input_pixel_t* input_pixel, displayio_output_pixel_t* output);
uint32_t displayio_colorconverter_convert_pixel(uint8_t input_colorspace, uint32_t pixel);

uint16_t displayio_colorconverter_compute_rgb565(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_rgb332(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_rgbd(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_luma(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_chroma(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_hue(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_sixcolor(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_sevencolor(uint32_t rgb888);
void displayio_colorconverter_compute_tricolor(const _displayio_colorspace_t* colorspace, uint8_t chroma, uint8_t hue,
                                               uint32_t* color);
void displayio_colorconverter_compute_fourcolor(const _displayio_colorspace_t* colorspace, uint8_t chroma, uint8_t hue,
                                                uint32_t* color);
uint32_t displayio_colorconverter_dither_noise_1(uint32_t n);
uint32_t displayio_colorconverter_dither_noise_2(uint32_t x, uint32_t y);

// Whether a conversion cached for cached (with those grey settings) holds for colorspace.
inline bool displayio_colorspace_cache_hit(const _displayio_colorspace_t* cached, uint8_t cached_grayscale_bit,
                                           bool cached_grayscale, const _displayio_colorspace_t* colorspace) {
    return cached == colorspace && cached_grayscale_bit == colorspace->grayscale_bit &&
           cached_grayscale == colorspace->grayscale;
}

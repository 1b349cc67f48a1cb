/*
 * Turns a pixel's index into an output colour for a given colour space and keeps the converted
 * result in the entry. Changing a stored colour drops that entry's result, while transparency is
 * tested before the cache and leaves it alone. Colour and transparency edits raise one flag, which
 * stays up until the finish call clears it.
 */
#include "shared-module/displayio/legacy/Palette.h"

#include "py/misc.h"
#include "shared-module/displayio/legacy/ColorConverter.h"

void common_hal_displayio_palette_construct(displayio_palette_t* self, uint32_t color_count, bool dither) {
    // Entries hold a colour-space address only as a cache key, never to keep it alive.
    self->colors = static_cast<_displayio_color_t*>(
        m_malloc_without_collect(m_array_bytes(sizeof(_displayio_color_t), color_count)));
    self->color_count = color_count;
    self->needs_refresh = false;
    self->dither = dither;
}

// The index must be below color_count. Storing the same colour again keeps the cached conversion
// and asks for no refresh.
void common_hal_displayio_palette_set_color(displayio_palette_t* self, uint32_t index, uint32_t rgb888) {
    _displayio_color_t& c = self->colors[index];
    if (c.rgb888 == rgb888) {
        return;
    }
    c.rgb888 = rgb888;
    c.cached_colorspace = nullptr;
    self->needs_refresh = true;
}

uint32_t common_hal_displayio_palette_get_color(const displayio_palette_t* self, uint32_t index) {
    return self->colors[index].rgb888;
}

void common_hal_displayio_palette_make_transparent(displayio_palette_t* self, uint32_t index) {
    self->colors[index].transparent = true;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_make_opaque(displayio_palette_t* self, uint32_t index) {
    self->colors[index].transparent = false;
    self->needs_refresh = true;
}

bool common_hal_displayio_palette_is_transparent(const displayio_palette_t* self, uint32_t index) {
    return self->colors[index].transparent;
}

uint32_t common_hal_displayio_palette_get_len(const displayio_palette_t* self) {
    return self->color_count;
}

bool common_hal_displayio_palette_get_dither(const displayio_palette_t* self) {
    return self->dither;
}

// Cached conversions are kept: they were made without dithering and apply again once it is off.
void common_hal_displayio_palette_set_dither(displayio_palette_t* self, bool dither) {
    self->dither = dither;
}

void displayio_palette_get_color(displayio_palette_t* self, const _displayio_colorspace_t* colorspace,
                                 const displayio_input_pixel_t* input_pixel, displayio_output_pixel_t* output) {
    uint32_t index = input_pixel->pixel;
    // An index past the table counts as transparent, and output->pixel is left unwritten.
    if (index >= self->color_count || self->colors[index].transparent) {
        output->opaque = false;
        return;
    }
    _displayio_color_t& c = self->colors[index];
    if (!self->dither && displayio_colorspace_cache_hit(c.cached_colorspace, c.cached_colorspace_grayscale_bit,
                                                        c.cached_colorspace_grayscale, colorspace)) {
        // A hit writes only the pixel, so output->opaque keeps the value the caller gave it.
        output->pixel = c.cached_color;
        return;
    }
    // The copy swaps the index for the entry's colour and passes the other fields on unchanged.
    displayio_input_pixel_t in = *input_pixel;
    in.pixel = c.rgb888;
    displayio_convert_color(colorspace, self->dither, &in, output);
    // Dithering can give one entry different results at different pixels, and a hit could not
    // report a non-opaque result, so neither is cached.
    if (self->dither || !output->opaque) {
        return;
    }
    c.cached_colorspace = colorspace;
    c.cached_colorspace_grayscale_bit = colorspace->grayscale_bit;
    c.cached_colorspace_grayscale = colorspace->grayscale;
    c.cached_color = output->pixel;
}

bool displayio_palette_needs_refresh(const displayio_palette_t* self) {
    return self->needs_refresh;
}

void displayio_palette_finish_refresh(displayio_palette_t* self) {
    self->needs_refresh = false;
}

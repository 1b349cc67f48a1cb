/*
 * Dispatches on the type of a shader object and packs shaded values into a pixel buffer. A caller
 * shades a source pixel first, then hands the resulting value to displayio_store_pixel, which
 * places it by the display's depth and bit order. The refresh functions make the same type test,
 * so an object that is neither a palette nor a converter reports no change.
 */
#include "shared-module/displayio/legacy/shader.h"

#include <cstring>

#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/ColorConverter.h"
#include "shared-module/displayio/legacy/Palette.h"

void displayio_shader_get_color(qx_obj_t shader, const _displayio_colorspace_t* colorspace,
                                const displayio_input_pixel_t* in, displayio_output_pixel_t* out) {
    if (qx_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(static_cast<displayio_palette_t*>(QX_OBJ_TO_PTR(shader)), colorspace, in, out);
    } else if (qx_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(static_cast<displayio_colorconverter_t*>(QX_OBJ_TO_PTR(shader)), colorspace,
                                         in, out);
    } else {
        out->pixel = in->pixel;
    }
}

void displayio_store_pixel(const _displayio_colorspace_t* colorspace, const displayio_area_t* area, uint32_t k,
                           uint32_t value, uint32_t* buffer) {
    uint8_t depth = colorspace->depth;
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    switch (depth) {
        case 16: {
            uint16_t v = static_cast<uint16_t>(value);
            memcpy(bytes + 2 * k, &v, sizeof v);
            return;
        }
        case 32:
            memcpy(bytes + 4 * k, &value, sizeof value);
            return;
        case 24:
            // Low byte first whatever the processor's byte order: 0x112233 is stored as 33 22 11.
            bytes[3 * k] = static_cast<uint8_t>(value);
            bytes[3 * k + 1] = static_cast<uint8_t>(value >> 8);
            bytes[3 * k + 2] = static_cast<uint8_t>(value >> 16);
            return;
        case 8:
            bytes[k] = static_cast<uint8_t>(value);
            return;
        case 1:
        case 2:
        case 4:
            break;
        // Any other depth, zero included, stores nothing, which also keeps zero out of the
        // division below.
        default:
            return;
    }
    uint32_t p = 8u / depth;
    // Here a byte holds p vertically stacked pixels, so k is renumbered to run down each band of p
    // rows. With depth 1, w = 10 and k = 23, row 2 and column 3 give k = 8 * 3 + 2 = 26, which is
    // bit 2 of byte 3.
    if (!colorspace->pixels_in_byte_share_row) {
        uint32_t w = displayio_area_width(area);
        uint32_t row = k / w;
        uint32_t col = k % w;
        k = p * (col + (row / p) * w) + row % p;
    }
    uint32_t shift = depth * (k % p);
    // Reversal mirrors the pixel's place in its byte: at depth 2 a shift of 2 becomes 6 - 2 = 4.
    if (colorspace->reverse_pixels_in_byte) {
        shift = depth * (p - 1) - shift;
    }
    // Neighbours in a byte are merged with OR, so the buffer must start zeroed, and value must
    // already fit in depth bits or it spills into the next pixel.
    bytes[k / p] = static_cast<uint8_t>(bytes[k / p] | (value << shift));
}

bool displayio_shader_needs_refresh(qx_obj_t shader) {
    if (qx_obj_is_type(shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh(static_cast<const displayio_palette_t*>(QX_OBJ_TO_PTR(shader)));
    }
    if (qx_obj_is_type(shader, &displayio_colorconverter_type)) {
        return displayio_colorconverter_needs_refresh(
            static_cast<const displayio_colorconverter_t*>(QX_OBJ_TO_PTR(shader)));
    }
    return false;
}

void displayio_shader_finish_refresh(qx_obj_t shader) {
    if (qx_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh(static_cast<displayio_palette_t*>(QX_OBJ_TO_PTR(shader)));
    } else if (qx_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_finish_refresh(static_cast<displayio_colorconverter_t*>(QX_OBJ_TO_PTR(shader)));
    }
}

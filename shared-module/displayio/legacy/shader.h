/*
 * What every layer does with one pixel: shade a source value through a
 * Palette or ColorConverter, and store the result at its element of a buffer
 * chunk in the display's packing. Layers call these per pixel, so neither
 * allocates or raises.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"

// Runs a Palette or ColorConverter shader; any other object passes the value through.
void displayio_shader_get_color(qx_obj_t shader, const _displayio_colorspace_t* colorspace,
                                const displayio_input_pixel_t* in, displayio_output_pixel_t* out);
// Stores one opaque pixel at element k (row-major) of the chunk.
void displayio_store_pixel(const _displayio_colorspace_t* colorspace, const displayio_area_t* area, uint32_t k,
                           uint32_t value, uint32_t* buffer);
// A shader's change since the last refresh, and the end of that refresh.
bool displayio_shader_needs_refresh(qx_obj_t shader);
void displayio_shader_finish_refresh(qx_obj_t shader);

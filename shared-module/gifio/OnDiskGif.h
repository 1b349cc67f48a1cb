/*
 * An animated GIF on the drive played into a Bitmap frame by frame. The
 * decoder kit's whole state lives inside the object; the file feeds it
 * through read and seek callbacks and each decoded line lands straight in
 * the Bitmap's rows (RGB565 colours, or palette indexes with a Palette).
 */
#pragma once

#include <cstdint>

#include "gif_kit.h"
#include "py/obj.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/Palette.h"

struct gifio_ondiskgif_t {
    qx_obj_base_t base;
    GIFIMAGE gif;
    qx_obj_t file;
    displayio_bitmap_t* bitmap;  // null: deinitialised
    displayio_palette_t* palette;  // null: colours are RGB565
    int32_t duration;  // milliseconds, as are the delays
    int32_t frame_count;
    int32_t min_delay;
    int32_t max_delay;
};

// file: an open binary file.
void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t* self, qx_obj_t file, bool use_palette);
bool common_hal_gifio_ondiskgif_deinited(const gifio_ondiskgif_t* self);
uint16_t common_hal_gifio_ondiskgif_get_width(const gifio_ondiskgif_t* self);
uint16_t common_hal_gifio_ondiskgif_get_height(const gifio_ondiskgif_t* self);
// The frame's delay in milliseconds (also after a frame that failed to decode).
int32_t common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t* self);
void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t* self);

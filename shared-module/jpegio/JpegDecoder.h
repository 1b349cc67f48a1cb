/*
 * jpegio.JpegDecoder: a baseline JPEG from a file, a stream or a buffer drawn
 * into a 16-bit Bitmap, scaled by 1/1 to 1/8 and cropped, with no image-sized
 * buffer. The platform's decoder kit (tjpgd.h) reads the headers in open()
 * and hands the picture out in small blocks in decode(); each block is copied
 * into the destination as it comes, and the decode stops once the blocks
 * pass below the crop rectangle. The kit works in the pool inside the object.
 *
 * The kit's record is the first field after the object header: its callbacks
 * find the decoder from the record's address.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/bitmaptools/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "tjpgd.h"

constexpr size_t JPEGIO_POOL_SIZE = 3500;

struct jpegio_jpegdecoder_obj_t {
    qx_obj_base_t base;
    JDEC decoder;
    uint8_t workspace[JPEGIO_POOL_SIZE];
    qx_obj_t data_obj;  // null: nothing open
    qx_buffer_info_t bufinfo;  // a buffer source's unread rest
    displayio_bitmap_t* dest;
    uint16_t x;
    uint16_t y;
    bitmaptools_rect_t lim;  // the crop [x1, x2) x [y1, y2) in the scaled image
    uint32_t skip_source_index;
    uint32_t skip_dest_index;
    bool skip_source_index_none;
    bool skip_dest_index_none;
    bool software_ok;
};

void common_hal_jpegio_jpegdecoder_construct(jpegio_jpegdecoder_obj_t* self, bool software_ok);
// Both read the headers and answer (width, height); a failure raises with nothing open.
qx_obj_t common_hal_jpegio_jpegdecoder_set_source_file(jpegio_jpegdecoder_obj_t* self, qx_obj_t file);
qx_obj_t common_hal_jpegio_jpegdecoder_set_source_buffer(jpegio_jpegdecoder_obj_t* self, qx_obj_t buffer);
void common_hal_jpegio_jpegdecoder_decode_into(jpegio_jpegdecoder_obj_t* self, displayio_bitmap_t* bitmap,
                                               int scale, int16_t x, int16_t y, bitmaptools_rect_t lim,
                                               uint32_t skip_source_index, bool skip_source_index_none,
                                               uint32_t skip_dest_index, bool skip_dest_index_none);
void common_hal_jpegio_jpegdecoder_close(jpegio_jpegdecoder_obj_t* self);
void common_hal_jpegio_jpegdecoder_deinit(jpegio_jpegdecoder_obj_t* self);

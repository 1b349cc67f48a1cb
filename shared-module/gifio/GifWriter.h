/*
 * The GIF writer: frames of a display-sized pixel buffer as GIF89a with a
 * fixed 128-colour palette and no real compression (7-bit literal codes with
 * a clear code ahead of every 126, so codes stay 8 bits wide and need no
 * dictionary). One buffer, sized at construction for the largest frame,
 * collects each operation's bytes; every operation ends with one flush.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/stream.h"
#include "shared-module/displayio/__init__.h"

struct gifio_gifwriter_t {
    qx_obj_base_t base;
    qx_obj_t file;  // null: closed
    const qx_stream_p_t* file_proto;
    displayio_colorspace_t colorspace;
    int width;
    int height;
    int error;  // the stream's errno, sticky once set
    uint8_t* data;
    size_t cur;
    size_t size;
    bool own_file;
    bool byteswap;
    bool dither;
};

// width and height are 0..65535; the header is written and flushed.
void shared_module_gifio_gifwriter_construct(gifio_gifwriter_t* self, qx_obj_t file, int width, int height,
                                             displayio_colorspace_t colorspace, bool loop, bool dither,
                                             bool own_file);
// delay in hundredths of a second.
void shared_module_gifio_gifwriter_add_frame(gifio_gifwriter_t* self, const qx_buffer_info_t* bufinfo,
                                             int16_t delay);
void shared_module_gifio_gifwriter_check_for_deinit(gifio_gifwriter_t* self);
void shared_module_gifio_gifwriter_deinit(gifio_gifwriter_t* self);
void shared_module_gifio_gifwriter_close(gifio_gifwriter_t* self);

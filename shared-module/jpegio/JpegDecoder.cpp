/*
 * Opens a JPEG from a stream or a memory buffer and decodes it into a Bitmap through callbacks.
 * Setting a source stores it in the object and runs jd_prepare, which pulls the header bytes
 * through the input callback for that kind of source. decode_into then stores the position, crop
 * and skip values and runs jd_decomp, which pulls the remaining bytes the same way and passes each
 * finished block to the output callback. The callbacks share state only through the decoder
 * object. Once jd_decomp has run the source is closed, so another decode needs a source set again.
 */
#include "shared-module/jpegio/JpegDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "py/nlr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/shared/translate/translate.h"

static_assert(offsetof(jpegio_jpegdecoder_obj_t, decoder) == sizeof(qx_obj_base_t),
              "the kit's callbacks find the decoder right before its record");

namespace {

constexpr size_t skip_chunk = 512;

// Steps back from the kit's record to the object around it, so it is valid only for a JDEC that is
// the decoder field of such an object.
jpegio_jpegdecoder_obj_t* decoder_of(JDEC* jd) {
    return reinterpret_cast<jpegio_jpegdecoder_obj_t*>(reinterpret_cast<uint8_t*>(jd) -
                                                       offsetof(jpegio_jpegdecoder_obj_t, decoder));
}

// Returns only for JDR_OK. The raise calls do not return, so no case runs into the next, and a
// code without a case of its own gets the last message.
void check_jresult(JRESULT code) {
    switch (code) {
        case JDR_OK:
            return;
        case JDR_INTR:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Decoding was interrupted"));
        case JDR_INP:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Device error or wrong termination of input stream"));
        case JDR_MEM1:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Insufficient memory pool for the image"));
        case JDR_MEM2:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Insufficient stream input buffer"));
        case JDR_PAR:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Parameter error"));
        case JDR_FMT1:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Data format error (may be broken data)"));
        case JDR_FMT2:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Right format but not supported"));
        case JDR_FMT3:
        default:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Unsupported JPEG (may be progressive)"));
    }
}

// A null dest asks to skip: the bytes are consumed but not copied. With 10 bytes left, a request
// for 16 yields 10 and the next one 0, which is how the kit learns of the end.
size_t buffer_input(JDEC* jd, uint8_t* dest, size_t len) {
    qx_buffer_info_t* buf = &decoder_of(jd)->bufinfo;
    size_t n = std::min(len, buf->len);
    if (dest != nullptr) {
        memcpy(dest, buf->buf, n);
    }
    buf->buf = static_cast<uint8_t*>(buf->buf) + n;
    buf->len -= n;
    return n;
}

// May return fewer bytes than asked, and 0 at the end of the stream. An error raises straight
// through the kit's call instead of coming back as a count.
size_t read_file(qx_obj_t file, uint8_t* dest, size_t len) {
    int errcode = 0;
    qx_uint_t n = qx_stream_rw(file, dest, len, &errcode, QX_STREAM_RW_READ);
    if (errcode != 0) {
        qx_raise_OSError(errcode);
    }
    return n;
}

size_t file_input(JDEC* jd, uint8_t* dest, size_t len) {
    qx_obj_t file = decoder_of(jd)->data_obj;
    if (dest != nullptr) {
        return read_file(file, dest, len);
    }
    // Skipping reads and discards, so the stream needs no seek, and the scratch size bounds the
    // stack use. A skip of 1200 bytes reads 512, 512 and 176.
    uint8_t scratch[skip_chunk];
    size_t done = 0;
    while (done < len) {
        size_t n = read_file(file, scratch, std::min(len - done, skip_chunk));
        // Without this a skip past the end of the stream would loop forever; the short count tells
        // the kit instead.
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

qx_obj_t decode_common(jpegio_jpegdecoder_obj_t* self, jd_input_fn input) {
    // The kit places its tables in workspace and keeps pointers to them, so the pool must stay
    // untouched until the decode is over.
    JRESULT r = jd_prepare(&self->decoder, input, self->workspace, sizeof self->workspace, nullptr);
    if (r != JDR_OK) {
        // check_jresult does not return for a failure, so the source has to be closed first.
        common_hal_jpegio_jpegdecoder_close(self);
        check_jresult(r);
    }
    qx_obj_t size[2] = {QX_OBJ_NEW_SMALL_INT(self->decoder.width), QX_OBJ_NEW_SMALL_INT(self->decoder.height)};
    return qx_obj_new_tuple(2, size);
}

// Whether a decoded value may be written over the destination's value at (x, y).
bool may_write(const jpegio_jpegdecoder_obj_t* self, int16_t x, int16_t y, uint16_t value) {
    // The source test comes first, and the destination pixel is read only when a destination index
    // is to be kept. A skip index above 65535 never equals the 16-bit value.
    if (!self->skip_source_index_none && value == self->skip_source_index) {
        return false;
    }
    return self->skip_dest_index_none ||
           common_hal_displayio_bitmap_get_pixel(self->dest, x, y) != self->skip_dest_index;
}

// Rows [sy, ey) and columns [sx, ex) of a w-wide block land from (dx, dy) on;
// positions beyond the destination are left out.
struct copy_t {
    int sx, sy, ex, ey, dx, dy;
};

void copy_block(jpegio_jpegdecoder_obj_t* self, const uint16_t* pixels, int w, copy_t c) {
    displayio_bitmap_t* dest = self->dest;
    if (dest->read_only) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Read-only"));
    }
    // Only the far edges need clipping: dx and dy start from unsigned fields and blit_rect only
    // ever increases them.
    int x2 = std::min<int>(c.dx + c.ex - c.sx, dest->width);
    int y2 = std::min<int>(c.dy + c.ey - c.sy, dest->height);
    if (x2 <= c.dx || y2 <= c.dy) {
        return;
    }
    // Marks the whole clipped area once, including pixels that may_write then leaves alone.
    displayio_bitmap_set_dirty(dest, static_cast<int16_t>(c.dx), static_cast<int16_t>(c.dy),
                               static_cast<int16_t>(x2), static_cast<int16_t>(y2));
    for (int y = c.dy; y < y2; ++y) {
        // Destination row dy corresponds to block row sy. With w 16, sy 3 and sx 4, the row at dy
        // + 2 starts at index 5 * 16 + 4 = 84.
        const uint16_t* row = pixels + (c.sy + y - c.dy) * w + c.sx;
        for (int x = c.dx; x < x2; ++x) {
            auto px = static_cast<int16_t>(x);
            auto py = static_cast<int16_t>(y);
            uint16_t value = row[x - c.dx];
            if (may_write(self, px, py, value)) {
                displayio_bitmap_write_pixel(dest, px, py, value);
            }
        }
    }
}

// The part of a block at (left, top) that lies in the crop rectangle goes to
// where the rectangle's corner maps to (x, y). 0 ends the decode: this block,
// and so every later one, lies below the rectangle.
int jpegio_jpegdecoder_blit_rect(jpegio_jpegdecoder_obj_t* self, const uint16_t* pixels, int w, int h, int left,
                                 int top) {
    int rows = self->lim.y2 - top;
    if (rows <= 0) {
        return 0;
    }
    int cols = self->lim.x2 - left;
    // A block to the right of the crop is passed over without ending the decode, since blocks
    // further down can still reach into it.
    if (cols <= 0) {
        return 1;
    }
    // Start and end are relative to the block. For a crop from 20 to 50, the block at 16 of width
    // 16 gives columns 4 to 16 at x; the block at 32 starts at -12, which becomes column 0 at x +
    // 12; the block at 48 gives its first 2 columns at x + 28.
    copy_t c = {self->lim.x1 - left, self->lim.y1 - top, std::min(w, cols), std::min(h, rows), self->x, self->y};
    if (c.sx < 0) {
        c.dx -= c.sx;
        c.sx = 0;
    }
    if (c.sy < 0) {
        c.dy -= c.sy;
        c.sy = 0;
    }
    // A block wholly left of or above the crop has its start at or past its end and copies
    // nothing.
    if (c.sx < c.ex && c.sy < c.ey) {
        copy_block(self, pixels, w, c);
    }
    return 1;
}

// A decode closes its source however it ends, an exception out of a callback included.
struct close_node_t {
    // Must stay the first field: the callback receives this node's address and casts it back to
    // close_node_t.
    nlr_jump_callback_node_t callback;
    jpegio_jpegdecoder_obj_t* self;
};

void close_on_exit(void* ctx) {
    common_hal_jpegio_jpegdecoder_close(static_cast<close_node_t*>(ctx)->self);
}

// The kit's rectangle includes its right and bottom edges, hence the + 1: 0 to 15 is 16 pixels. A
// returned 0 makes jd_decomp stop with JDR_INTR.
int bitmap_output(JDEC* jd, void* pixels, JRECT* rect) {
    int w = rect->right - rect->left + 1;
    int h = rect->bottom - rect->top + 1;
    return jpegio_jpegdecoder_blit_rect(decoder_of(jd), static_cast<const uint16_t*>(pixels), w, h, rect->left,
                                        rect->top);
}

}  // namespace

void common_hal_jpegio_jpegdecoder_construct(jpegio_jpegdecoder_obj_t* self, bool software_ok) {
    self->software_ok = software_ok;
    common_hal_jpegio_jpegdecoder_close(self);
}

qx_obj_t common_hal_jpegio_jpegdecoder_set_source_file(jpegio_jpegdecoder_obj_t* self, qx_obj_t file) {
    self->data_obj = file;
    self->bufinfo = {nullptr, 0, 0};
    return decode_common(self, file_input);
}

qx_obj_t common_hal_jpegio_jpegdecoder_set_source_buffer(jpegio_jpegdecoder_obj_t* self, qx_obj_t buffer) {
    self->data_obj = buffer;
    // bufinfo points into the caller's memory, and most of it is read only during the decode, so
    // the contents must stay unchanged until then.
    qx_get_buffer_raise(buffer, &self->bufinfo, QX_BUFFER_READ);
    return decode_common(self, buffer_input);
}

void common_hal_jpegio_jpegdecoder_decode_into(jpegio_jpegdecoder_obj_t* self, displayio_bitmap_t* bitmap,
                                               int scale, int16_t x, int16_t y, bitmaptools_rect_t lim,
                                               uint32_t skip_source_index, bool skip_source_index_none,
                                               uint32_t skip_dest_index, bool skip_dest_index_none) {
    if (self->data_obj == QX_OBJ_NULL) {
        qx_raise_RuntimeError_varg(QX_ERROR_TEXT("%q() without %q()"), QX_QSTR_decode, QX_QSTR_open);
    }
    self->x = static_cast<uint16_t>(x);
    self->y = static_cast<uint16_t>(y);
    self->lim = lim;
    self->skip_source_index = skip_source_index;
    self->skip_source_index_none = skip_source_index_none;
    self->skip_dest_index = skip_dest_index;
    self->skip_dest_index_none = skip_dest_index_none;
    self->dest = bitmap;
    if (!self->software_ok) {
        qx_raise_ValueError(QX_ERROR_TEXT("Operation or feature not supported"));
    }
    // The node lives in this stack frame and has to be popped before the function returns. Popping
    // with true also runs the callback, so the normal path closes the source as well.
    close_node_t node;
    node.self = self;
    nlr_push_jump_callback(&node.callback, close_on_exit);
    // scale is a power of two exponent: 0 is full size and 3 is one eighth.
    JRESULT r = jd_decomp(&self->decoder, bitmap_output, static_cast<uint8_t>(scale));
    nlr_pop_jump_callback(true);
    // JDR_INTR is the ordinary result when blit_rect ended the decode below the crop. Other
    // failures raise here, after the source has been closed.
    if (r != JDR_INTR) {
        check_jresult(r);
    }
}

// Forgets the source without closing the stream object itself. The null data_obj is what
// decode_into tests, and calling this with nothing open is harmless.
void common_hal_jpegio_jpegdecoder_close(jpegio_jpegdecoder_obj_t* self) {
    self->data_obj = QX_OBJ_NULL;
    self->bufinfo = {nullptr, 0, 0};
    self->dest = nullptr;
}

void common_hal_jpegio_jpegdecoder_deinit(jpegio_jpegdecoder_obj_t*) {}

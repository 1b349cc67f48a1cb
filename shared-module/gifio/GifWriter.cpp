/*
 * GIF writing. The buffer holds the header, palette and loop extension
 * (416 bytes) or the largest frame (128 bytes per 126 pixels plus 22), so
 * appending never needs a check that can fail; sizes are formed in 64 bits,
 * so a frame too large for the machine word is a MemoryError, never a short
 * buffer. The palette's levels are exact integer forms of rounded divisions.
 */
#include "shared-module/gifio/GifWriter.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Signature and screen descriptor take 6 + 2 + 2 + 3 = 13 bytes, the palette three bytes for each
// of 128 colours, the loop extension 19.
constexpr size_t header_bytes = 13 + 3 * 128 + 19;
// A decoder adds one table entry for each literal after the first. Following a clear code, 126
// literals fill entries 130 to 254, just short of the point where codes would widen to 9 bits.
constexpr size_t block_pixels = 126;

// The 4x4 Bayer matrix scaled to 6 and 5 bits, indexed [column * 4 + row].
constexpr uint8_t rb_bayer[16] = {0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21};
constexpr uint8_t g_bayer[16] = {0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10};

void handle_error(int error) {
    if (error != 0) {
        qx_raise_OSError(error);
    }
}

// Hands out the next n bytes of the buffer. Comparing with size - cur avoids an overflow in cur +
// n, and cannot wrap as long as cur stays within size.
uint8_t* reserve(gifio_gifwriter_t* self, size_t n) {
    QX_REQUIRE(n <= self->size - self->cur);
    uint8_t* at = self->data + self->cur;
    self->cur += n;
    return at;
}

void write_data(gifio_gifwriter_t* self, const void* bytes, size_t n) {
    std::memcpy(reserve(self, n), bytes, n);
}

// GIF numbers are little-endian whatever the machine's byte order: 320 goes out as 0x40, 0x01.
void write_u16(gifio_gifwriter_t* self, int value) {
    const uint8_t le[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    write_data(self, le, sizeof(le));
}

// Sends the collected bytes and records a failure without raising, so callers can first tidy up
// and then call handle_error.
void flush_data(gifio_gifwriter_t* self) {
    if (self->cur == 0) {
        return;
    }
    // A local code, so a later successful write does not erase an earlier error.
    int errcode = 0;
    qx_stream_rw(self->file, self->data, self->cur, &errcode, QX_STREAM_RW_WRITE);
    if (errcode != 0) {
        self->error = errcode;
    }
    // Emptied after a failure too: the next operation counts on having the whole buffer.
    self->cur = 0;
}

uint64_t frame_pixels(const gifio_gifwriter_t* self) {
    return uint64_t{static_cast<uint32_t>(self->width)} * static_cast<uint32_t>(self->height);
}

// Sizes the buffer for the larger of header and frame. 320 x 240 is 76800 pixels, so 610 blocks
// and 78080 + 22 = 78102 bytes. Up to three blocks, a frame needs at most 384 + 22 = 406 bytes,
// and the 416 of the header decide.
size_t buffer_size(uint64_t pixels) {
    uint64_t blocks = (pixels + block_pixels - 1) / block_pixels;
    // The 22 extra bytes are 8 for the delay extension, 11 for the image descriptor with its code
    // size, and 3 for the end code block. A change to what add_frame writes must be matched here.
    uint64_t size = 128 * blocks < 512 ? header_bytes : 128 * blocks + 22;
    if (size > SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    return static_cast<size_t>(size);
}

// level(v) = round-half-up of v * 255 / max, as (2 * 255 * v + max) / (2 * max).
uint8_t level(unsigned v, unsigned max) {
    // For example, level(1, 3) = 513 / 6 = 85 and level(64, 127) = 32767 / 254 = 129, where the
    // exact value is about 128.5.
    return static_cast<uint8_t>((510 * v + max) / (2 * max));
}

// Colour index bits are two for the top channel, three for green and two for the low channel, the
// same layout pixel_code and dithered_code produce. Index 0x60 is full red for RGB and full blue
// for BGR.
void write_palette(gifio_gifwriter_t* self) {
    bool bgr = self->colorspace == DISPLAYIO_COLORSPACE_BGR565 ||
               self->colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    for (unsigned i = 0; i < 128; i++) {
        uint8_t rgb[3];
        if (self->colorspace == DISPLAYIO_COLORSPACE_L8) {
            rgb[0] = rgb[1] = rgb[2] = level(i, 127);
        } else {
            uint8_t top = level(i >> 5, 3);
            uint8_t low = level(i & 3, 3);
            // Swapping red and blue here lets the pixel code treat both orders alike, taking the
            // fields by position.
            rgb[0] = bgr ? low : top;
            rgb[1] = level((i >> 2) & 7, 7);
            rgb[2] = bgr ? top : low;
        }
        write_data(self, rgb, sizeof(rgb));
    }
}

// Runs before the header is flushed, so an unsupported colorspace raises with nothing written to
// the file.
void check_colorspace(gifio_gifwriter_t* self) {
    switch (self->colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            self->byteswap = true;
            return;
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_L8:
            return;
        default:
            qx_raise_TypeError(QX_ERROR_TEXT("unsupported colorspace for GifWriter"));
    }
}

// Without the floor at 0, a dark value less its threshold would wrap round to a bright one: -8
// would become 248.
uint8_t clamped(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v);
}

// Subtracts a position-dependent threshold from each channel, then cuts it to 2, 3 and 2 bits. For
// p = 0x8000 the top channel is 128: at (0, 0) the threshold is 0 and the code 0x40, at (0, 1) it
// is 33, leaving 95 and code 0x20. The thresholds stay below one output step, 64 or 32. Green and
// the low channel read the matrix two places off, so the channels do not all step at the same
// pixels.
uint8_t dithered_code(uint16_t p, uint32_t x, uint32_t y) {
    uint8_t a = clamped(((p >> 8) & 0xF8) - rb_bayer[(x & 3) * 4 + (y & 3)]);
    uint8_t b = clamped(((p >> 3) & 0xFC) - g_bayer[(x & 3) * 4 + ((y + 2) & 3)]);
    uint8_t c = clamped(((p << 3) & 0xFF) - rb_bayer[((x + 2) & 3) * 4 + (y & 3)]);
    return static_cast<uint8_t>(((a >> 1) & 0x60) | ((b >> 3) & 0x1C) | (c >> 6));
}

// Keeps the place in the frame across blocks, since a block of 126 pixels can end mid-row. x and y
// advance just when dithering, which alone needs them.
struct cursor_t {
    size_t index;  // the next pixel
    uint32_t x;
    uint32_t y;
};

// Turns the next pixel into a 7-bit palette index and moves the cursor on.
uint8_t pixel_code(const gifio_gifwriter_t* self, const uint8_t* pixels, cursor_t* at) {
    size_t i = at->index++;
    if (self->colorspace == DISPLAYIO_COLORSPACE_L8) {
        return pixels[i] >> 1;
    }
    uint16_t p;
    // Copied bytewise, so the pixel buffer need not be aligned for 16-bit reads.
    std::memcpy(&p, pixels + 2 * i, sizeof(p));
    if (self->byteswap) {
        p = __builtin_bswap16(p);
    }
    if (!self->dither) {
        // Keeps the top two, three and two bits of the 5, 6 and 5-bit fields: 0xFFFF gives 127 and
        // 0x07E0 gives 7 << 2 = 28.
        return static_cast<uint8_t>((p >> 14) << 5 | ((p >> 8) & 7) << 2 | ((p >> 3) & 3));
    }
    uint8_t code = dithered_code(p, at->x, at->y);
    if (++at->x == static_cast<uint32_t>(self->width)) {
        at->x = 0;
        at->y++;
    }
    return code;
}

// Writes the frame as sub-blocks of one length byte, a clear code and up to 126 codes: 130 pixels
// make blocks of 126 and 4, with length bytes 127 and 5. An empty frame writes no block.
void write_pixels(gifio_gifwriter_t* self, const uint8_t* pixels) {
    uint64_t total = frame_pixels(self);
    cursor_t at{0, 0, 0};
    while (at.index < total) {
        size_t n = static_cast<size_t>(total - at.index < block_pixels ? total - at.index : block_pixels);
        uint8_t* out = reserve(self, n + 2);
        out[0] = static_cast<uint8_t>(n + 1);
        out[1] = 0x80;  // clear code: the table never grows past 8-bit codes
        for (size_t k = 0; k < n; k++) {
            out[2 + k] = pixel_code(self, pixels, &at);
        }
    }
}

}  // namespace

void shared_module_gifio_gifwriter_construct(gifio_gifwriter_t* self, qx_obj_t file, int width, int height,
                                             displayio_colorspace_t colorspace, bool loop, bool dither,
                                             bool own_file) {
    // Ioctl is required along with write because closing the writer closes or flushes the file
    // through it.
    const qx_stream_p_t* proto = qx_get_stream_raise(file, QX_STREAM_OP_WRITE | QX_STREAM_OP_IOCTL);
    if (proto->is_text) {
        qx_raise_TypeError(QX_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    self->file_proto = proto;
    self->colorspace = colorspace;
    self->width = width;
    self->height = height;
    self->own_file = own_file;
    self->dither = dither;
    self->error = 0;
    self->cur = 0;
    self->size = buffer_size(frame_pixels(self));
    self->data = static_cast<uint8_t*>(m_malloc_without_collect(self->size));
    check_colorspace(self);
    write_data(self, "GIF89a", 6);
    write_u16(self, width);
    write_u16(self, height);
    // The packed byte announces a global colour table of 2^(6 + 1) = 128 entries, which must match
    // what write_palette emits. The length is explicit because the literal contains zero bytes.
    write_data(self, "\xF6\x00\x00", 3);
    write_palette(self);
    if (loop) {
        // The loop count of 0 means repeat forever.
        write_data(self, "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    // Only a writer whose header went out is open: a failed one writes nothing more.
    self->file = file;
    flush_data(self);
    if (self->error != 0) {
        // With file null again, later calls see a closed writer: check_for_deinit raises and close
        // returns at once.
        self->file = QX_OBJ_NULL;
        handle_error(self->error);
    }
}

void shared_module_gifio_gifwriter_check_for_deinit(gifio_gifwriter_t* self) {
    if (self->file == QX_OBJ_NULL) {
        raise_deinited_error();
    }
}

void shared_module_gifio_gifwriter_add_frame(gifio_gifwriter_t* self, const qx_buffer_info_t* bufinfo,
                                             int16_t delay) {
    uint64_t needed = frame_pixels(self) * (self->colorspace == DISPLAYIO_COLORSPACE_L8 ? 1 : 2);
    // Checked before anything is appended, so a short buffer raises without leaving half a frame
    // behind. A longer one is accepted and its tail ignored.
    if (bufinfo->len < needed) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q index out of range"), QX_QSTR_memoryview);
    }
    // A zero delay leaves out the whole control extension.
    if (delay != 0) {
        write_data(self, "\x21\xF9\x04\x04", 4);  // disposal 1: leave the frame in place
        write_u16(self, static_cast<uint16_t>(delay));
        write_data(self, "\x00\x00", 2);
    }
    write_data(self, "\x2C\x00\x00\x00\x00", 5);
    write_u16(self, self->width);
    write_u16(self, self->height);
    // No local palette, so the global one applies; the minimum code size of 7 makes 0x80 the clear
    // code and 0x81 the end code.
    write_data(self, "\x00\x07", 2);
    write_pixels(self, static_cast<const uint8_t*>(bufinfo->buf));
    write_data(self, "\x01\x81\x00", 3);  // end of information, block terminator
    flush_data(self);
    // The error is sticky, so after one failed write later frames raise as well.
    handle_error(self->error);
}

// A second close does nothing. The first writes the trailer, frees the buffer and raises any error
// last.
void shared_module_gifio_gifwriter_close(gifio_gifwriter_t* self) {
    if (self->file == QX_OBJ_NULL) {
        return;
    }
    write_data(self, "\x3B", 1);
    flush_data(self);
    int errcode = 0;
    // A file the caller owns is flushed and left open.
    qx_uint_t request = self->own_file ? QX_STREAM_CLOSE : QX_STREAM_FLUSH;
    if (self->file_proto->ioctl(self->file, request, 0, &errcode) == QX_STREAM_ERROR) {
        self->error = errcode;
    }
    // The writer is marked closed and its buffer freed before an error is raised, so a failed
    // close cannot run twice.
    self->file = QX_OBJ_NULL;
    m_free(self->data);
    self->data = nullptr;
    handle_error(self->error);
}

void shared_module_gifio_gifwriter_deinit(gifio_gifwriter_t* self) {
    shared_module_gifio_gifwriter_close(self);
}

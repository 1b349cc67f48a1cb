/*
 * BMP reading. Headers of 40, 108 and 124 bytes are the Windows layout; a
 * 12-byte core header has 16-bit sizes and 3-byte palette entries. A
 * negative height stores rows from the top. Everything a file claims is
 * checked before it sizes a read, a shift or a division.
 */
#include "shared-module/displayio/legacy/OnDiskBitmap.h"

#include <algorithm>
#include <cstring>

#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/displayio/legacy/ColorConverter.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "shared-bindings/displayio/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The only accepted header size whose fields end before the compression, colour count and mask
// fields, so the code below supplies defaults for those instead of reading them.
constexpr uint32_t core_header_size = 12;
// The 14-byte file header plus the largest accepted info header, so offsets into the buffer equal
// offsets into the file.
constexpr size_t max_header_end = 14 + 124;
constexpr size_t masks_end = 66;  // the three masks at 54, 58 and 62

// Takes the bytes from last to first, so the first byte ends up lowest: 36 01 gives 0x0136. With n
// at most 4 nothing is shifted out.
uint32_t read_le(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = n; i-- > 0;) {
        v = v << 8 | p[i];
    }
    return v;
}

[[noreturn]] void raise_invalid_file() {
    qx_arg_error_invalid(QX_QSTR_file);
}

// Reads exactly len bytes or raises: OSError for a stream error, else `short_read`.
void read_exactly(qx_obj_t file, uint8_t* buf, size_t len, void (*short_read)()) {
    int errcode = 0;
    qx_uint_t got = qx_stream_rw(file, buf, len, &errcode, QX_STREAM_RW_READ);
    if (got == QX_STREAM_ERROR) {
        qx_raise_OSError(errcode);
    }
    if (got != len) {
        short_read();
    }
}

// Returns only when the seek succeeded, so callers can read straight afterwards.
void seek_or_raise(qx_obj_t file, qx_off_t offset) {
    int errcode = 0;
    if (qx_stream_seek(file, offset, QX_SEEK_SET, &errcode) == static_cast<qx_off_t>(-1)) {
        qx_raise_OSError(errcode);
    }
}

void raise_palette_unreadable() {
    qx_raise_ValueError(QX_ERROR_TEXT("Unable to read color palette data"));
}

// Depths below 8 all divide 8, so a pixel never straddles two bytes and 8 / bits is exact.
// Rejecting 0 here also keeps that division valid.
bool supported_depth(uint32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Width and height as the header gives them; a negative height is a top-down image.
void read_size(displayio_ondiskbitmap_t* self, const uint8_t* header, uint32_t header_size) {
    int32_t w;
    int32_t h;
    if (header_size == core_header_size) {
        // The cast through int16_t extends the sign, so a 16-bit height can be negative as well.
        w = static_cast<int16_t>(read_le(header + 18, 2));
        h = static_cast<int16_t>(read_le(header + 20, 2));
    } else {
        w = static_cast<int32_t>(read_le(header + 18, 4));
        h = static_cast<int32_t>(read_le(header + 22, 4));
    }
    // The lower bound on the height also keeps -h below from overflowing, which it would for
    // INT32_MIN. A height of -240 becomes top_down with 240 rows.
    if (w < 0 || h < -UINT16_MAX) {
        raise_invalid_file();
    }
    self->top_down = h < 0;
    self->width = static_cast<uint16_t>(w);
    self->height = static_cast<uint16_t>(self->top_down ? -h : h);
}

// Called for 16-bit images only, after bitfield_compressed is set. The file position must still be
// just behind the header, since a short header's masks are read from there without a seek.
void read_masks(displayio_ondiskbitmap_t* self, uint8_t* header, uint32_t header_size) {
    // With no masks in the file, each channel gets five bits.
    if (header_size <= 55 && !self->bitfield_compressed) {
        self->r_bitmask = 0x7c00;
        self->g_bitmask = 0x03e0;
        self->b_bitmask = 0x001f;
        return;
    }
    if (header_size + 14 < masks_end) {
        // A 40-byte header: the masks are the 12 bytes that follow it.
        read_exactly(self->file, header + 14 + header_size, masks_end - 14 - header_size, raise_invalid_file);
    }
    self->r_bitmask = read_le(header + 54, 4);
    self->g_bitmask = read_le(header + 58, 4);
    self->b_bitmask = read_le(header + 62, 4);
}

// Needs bits_per_pixel to be set and at most 8, which bounds the table at 256 entries.
void read_palette(displayio_ondiskbitmap_t* self, const uint8_t* header, uint32_t header_size) {
    uint32_t full = 1u << self->bits_per_pixel;
    uint32_t count = header_size == core_header_size ? 0 : read_le(header + 46, 4);
    if (count > full) {
        raise_invalid_file();
    }
    // Zero in the header means a full table, such as 16 entries at 4 bits.
    if (count == 0) {
        count = full;
    }
    auto* palette = qx_obj_malloc<displayio_palette_t>(&displayio_palette_type);
    common_hal_displayio_palette_construct(palette, std::max<uint32_t>(count, 2), false);
    self->pixel_shader = palette;
    // A single declared colour is not read from the file: the two-entry palette becomes black and
    // white.
    if (count == 1) {
        common_hal_displayio_palette_set_color(palette, 0, 0x000000);
        common_hal_displayio_palette_set_color(palette, 1, 0xffffff);
        return;
    }
    seek_or_raise(self->file, static_cast<qx_off_t>(14 + header_size));
    size_t entry_size = header_size == core_header_size ? 3 : 4;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t entry[4];
        read_exactly(self->file, entry, entry_size, raise_palette_unreadable);
        // Entries are stored blue, green, red, so 00 80 ff reads as 0xff8000. The fourth byte of a
        // longer entry is ignored.
        common_hal_displayio_palette_set_color(palette, i, read_le(entry, 3));
    }
}

// Rows are padded to a multiple of four bytes. Ten pixels at 4 bits are 40 bits and take 8 bytes;
// five pixels at 24 bits are 15 bytes and take 16.
uint32_t stride_of(uint32_t bits, uint32_t width) {
    if (bits <= 8) {
        return (bits * width + 31) / 32 * 4;
    }
    return (width * (bits / 8) + 3) / 4 * 4;
}

// True when the n bytes at offset are in the cache, filling it when they are not.
bool cache_holds(displayio_ondiskbitmap_t* self, uint32_t offset, uint32_t n) {
    if (offset >= self->cache_start && offset + n <= self->cache_start + self->cache_len) {
        return true;
    }
    // A backwards walk (a mirrored grid) asks for the bytes just below the
    // cache: read the run that ends there, so the file is still read forwards.
    uint32_t start = offset;
    if (self->cache_len != 0 && offset + n == self->cache_start) {
        // With the cache starting at 1000, a request for 3 bytes at 997 reads from 936, so the
        // following requests further down hit the cache. Near the start of the file the run begins
        // at 0.
        start = offset + n >= sizeof(self->cache) ? offset + n - static_cast<uint32_t>(sizeof(self->cache)) : 0;
    }
    // Emptied before the file is touched: a failed read may have overwritten part of the buffer,
    // and the old range must not match it.
    self->cache_len = 0;
    int errcode = 0;
    if (qx_stream_seek(self->file, static_cast<qx_off_t>(start), QX_SEEK_SET, &errcode) == static_cast<qx_off_t>(-1)) {
        return false;
    }
    qx_uint_t got = qx_stream_rw(self->file, self->cache, sizeof(self->cache), &errcode, QX_STREAM_RW_READ);
    // A short read near the end of the file is fine as long as it reaches the requested bytes.
    if (got == QX_STREAM_ERROR || got < offset - start + n) {
        return false;
    }
    self->cache_start = start;
    self->cache_len = static_cast<uint8_t>(got);
    return true;
}

// Widens a 16-bit pixel to RGB888, leaving the low bits of each channel zero. The green mask alone
// selects between the 5-6-5 and 5-5-5 layouts.
uint32_t sixteen_bit_color(const displayio_ondiskbitmap_t* self, uint32_t v) {
    uint32_t b = (v & self->b_bitmask & 0xff) << 3;
    if (self->g_bitmask == 0x07e0) {
        uint32_t r = (v & self->r_bitmask) >> 11;
        uint32_t g = (v >> 5) & 0x3f;
        // 0xffff gives 0xf8fcf8 here, since green has six bits.
        return (r << 19 | g << 10 | b) & 0xffffff;
    }
    uint32_t r = ((v & self->r_bitmask) >> 10) & 0xff;
    // Shifting by 4 rather than 5 lines five-bit green up with the six-bit case, so both use the
    // same final shift: 0x7fff gives 0xf8f8f8. The masks come from the file, so the results are
    // trimmed to their range.
    uint32_t g = ((v & self->g_bitmask) >> 4) & 0xff;
    return (r << 19 | g << 10 | b) & 0xffffff;
}

}  // namespace

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t* self, qx_obj_t file) {
    self->file = file;
    self->cache_len = 0;
    self->cache_start = 0;
    seek_or_raise(file, 0);
    uint8_t header[max_header_end] = {};
    // 26 bytes cover the file header and a whole core header, including the size field that
    // decides how much more to read.
    read_exactly(file, header, 26, raise_invalid_file);
    if (header[0] != 'B' || header[1] != 'M') {
        raise_invalid_file();
    }
    uint32_t header_size = read_le(header + 14, 4);
    if (header_size != 40 && header_size != 108 && header_size != 124 && header_size != core_header_size) {
        qx_raise_ValueError_varg(
            QX_ERROR_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
            static_cast<int>(header_size));
    }
    if (header_size != core_header_size) {
        // Continues at byte 26 and ends at 14 + header_size. The size check above keeps this
        // inside the buffer.
        read_exactly(file, header + 26, header_size - 12, raise_invalid_file);
    }
    uint32_t compression = header_size == core_header_size ? 0 : read_le(header + 30, 4);
    if (compression != 0 && compression != 3) {
        qx_raise_ValueError(QX_ERROR_TEXT("RLE-compressed BMP not supported"));
    }
    self->bitfield_compressed = compression == 3;
    uint32_t bits = read_le(header + (header_size == core_header_size ? 24 : 28), 2);
    if (!supported_depth(bits)) {
        raise_invalid_file();
    }
    self->bits_per_pixel = static_cast<uint8_t>(bits);
    read_size(self, header, header_size);
    self->data_offset = read_le(header + 10, 4);
    self->stride = stride_of(bits, self->width);
    if (bits == 16) {
        read_masks(self, header, header_size);
    }
    if (bits <= 8) {
        read_palette(self, header, header_size);
        return;
    }
    // Direct colour needs no table: get_pixel already assembles RGB888 values for the converter.
    auto* converter = qx_obj_malloc<displayio_colorconverter_t>(&displayio_colorconverter_type);
    common_hal_displayio_colorconverter_construct(converter, false, DISPLAYIO_COLORSPACE_RGB888);
    self->pixel_shader = converter;
}

uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t* self, int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= self->width || y >= self->height || self->file == QX_OBJ_NULL) {
        return 0;
    }
    uint32_t bits = self->bits_per_pixel;
    // Rows normally run from the bottom up, so in a 10-row image y = 0 is stored row 9.
    uint32_t row = self->top_down ? static_cast<uint32_t>(y) : self->height - 1u - static_cast<uint32_t>(y);
    uint32_t n = bits < 8 ? 1 : bits / 8;
    uint32_t in_row = bits < 8 ? static_cast<uint32_t>(x) / (8 / bits) : static_cast<uint32_t>(x) * n;
    // Computed in 64 bits because offset and stride come from the header and their sum can exceed
    // 32. The limit below then keeps the 32-bit sums in cache_holds from wrapping.
    uint64_t offset = uint64_t{self->data_offset} + uint64_t{self->stride} * row + in_row;
    if (offset + n > static_cast<uint64_t>(INT32_MAX) || !cache_holds(self, static_cast<uint32_t>(offset), n)) {
        return 0;
    }
    uint32_t v = read_le(self->cache + (static_cast<uint32_t>(offset) - self->cache_start), n);
    if (bits < 8) {
        uint32_t per_byte = 8 / bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 4 shifts by 4 and x = 5
        // shifts by 0.
        return (v >> (8 - bits * (static_cast<uint32_t>(x) % per_byte + 1))) & ((1u << bits) - 1);
    }
    if (n == 2) {
        return sixteen_bit_color(self, v);
    }
    // With bit fields the top byte of a 32-bit pixel is dropped; the masks themselves are
    // consulted only at 16 bits.
    return n == 4 && self->bitfield_compressed ? v & 0xffffff : v;
}

uint16_t common_hal_displayio_ondiskbitmap_get_width(const displayio_ondiskbitmap_t* self) {
    return self->width;
}

uint16_t common_hal_displayio_ondiskbitmap_get_height(const displayio_ondiskbitmap_t* self) {
    return self->height;
}

qx_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(const displayio_ondiskbitmap_t* self) {
    return self->pixel_shader;
}

// The null file marks the closed state, which makes a second call harmless and get_pixel answer 0
// even for cached bytes. Size and shader stay readable.
void common_hal_displayio_ondiskbitmap_deinit(displayio_ondiskbitmap_t* self) {
    if (self->file == QX_OBJ_NULL) {
        return;
    }
    qx_stream_close(self->file);
    self->file = QX_OBJ_NULL;
}

bool common_hal_displayio_ondiskbitmap_deinited(const displayio_ondiskbitmap_t* self) {
    return self->file == QX_OBJ_NULL;
}

/*
 * The glue between the GIF decoder kit and displayio. The kit reads the file
 * through GIFReadFile and GIFSeekFile (which raise OSError on a stream error,
 * through the kit's call) and hands over one decoded line at a time; the
 * line is clipped to the Bitmap, so neither a frame placed past the canvas
 * nor one wider than it writes outside the rows. The line buffer is one
 * canvas row of indexes.
 */
#include "shared-module/gifio/OnDiskGif.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"

namespace {

qx_obj_t file_of(const GIFFILE* file) {
    return static_cast<qx_obj_t>(file->fHandle);
}

// Turns the stream's -1 result into an OSError, so callers can use the returned offset directly.
qx_off_t seek_or_raise(qx_obj_t file, qx_off_t offset, int whence) {
    int errcode = 0;
    qx_off_t at = qx_stream_seek(file, offset, whence, &errcode);
    if (at == static_cast<qx_off_t>(-1)) {
        qx_raise_OSError(errcode);
    }
    return at;
}

// The kit's read hook. It keeps iPos in step with the stream and returns the number of bytes got.
int32_t GIFReadFile(GIFFILE* file, uint8_t* buffer, int32_t length) {
    int32_t remaining = file->iSize - file->iPos;
    // A request beyond the end is cut to one byte less than what remains: with 10 bytes left,
    // asking for 20 reads 9, and with 1 left it returns 0 without touching the stream.
    int32_t n = length > remaining ? remaining - 1 : length;
    if (n <= 0) {
        return 0;
    }
    int errcode = 0;
    qx_uint_t got = qx_stream_rw(file_of(file), buffer, static_cast<qx_uint_t>(n), &errcode,
                                 QX_STREAM_RW_READ | QX_STREAM_RW_ONCE);
    if (errcode != 0) {
        qx_raise_OSError(errcode);
    }
    // Advances by what was actually read, since a single read may return less than n.
    file->iPos += static_cast<int32_t>(got);
    return static_cast<int32_t>(got);
}

int32_t GIFSeekFile(GIFFILE* file, int32_t position) {
    // iPos takes the offset the stream reports, because GIFReadFile works out the remaining bytes
    // from it.
    file->iPos = seek_or_raise(file_of(file), position, QX_SEEK_SET);
    return file->iPos;
}

// Loads all 256 colours, packing bytes 0x12, 0x34, 0x56 into 0x123456. Each entry is made opaque
// first, so an index that was transparent in an earlier frame does not stay so; then the current
// transparent index, if there is one, is set.
void load_palette(displayio_palette_t* palette, const GIFDRAW* draw) {
    const uint8_t* rgb = draw->pPalette24;
    for (uint32_t i = 0; i < 256; i++, rgb += 3) {
        common_hal_displayio_palette_set_color(palette, i, uint32_t{rgb[0]} << 16 | rgb[1] << 8 | rgb[2]);
        common_hal_displayio_palette_make_opaque(palette, i);
    }
    if (draw->ucHasTransparency) {
        common_hal_displayio_palette_make_transparent(palette, draw->ucTransparent);
    }
}

// Converts indexes to 16-bit colours. A transparent pixel is skipped, which leaves the earlier
// frame's pixel showing.
void draw_rgb565(uint16_t* row, const GIFDRAW* draw, int32_t width) {
    bool skip_transparent = draw->ucHasTransparency == 1;
    for (int32_t i = 0; i < width; i++) {
        uint8_t index = draw->pPixels[i];
        if (!(skip_transparent && index == draw->ucTransparent)) {
            row[i] = draw->pPalette[index];
        }
    }
}

// The kit's draw hook, called with one decoded line; pUser is the object next_frame passed to
// GIF_playFrame. Whether a palette exists decides between storing indexes and storing colours.
void GIFDraw(GIFDRAW* draw) {
    auto* self = static_cast<gifio_ondiskgif_t*>(draw->pUser);
    displayio_bitmap_t* bitmap = self->bitmap;
    if (self->palette != nullptr) {
        // Done ahead of the clipping, so the colours are updated even when the line itself falls
        // outside the bitmap.
        load_palette(self->palette, draw);
    }
    // Added in 64 bits so that a large frame offset plus the line number cannot overflow before
    // the range test.
    int64_t row = int64_t{draw->iY} + draw->y;
    if (row < 0 || row >= bitmap->height || draw->iX < 0 || draw->iX >= bitmap->width) {
        return;
    }
    // Cuts the line at the right edge: on a bitmap 100 wide, a line of 20 pixels at iX 90 keeps
    // 10.
    int32_t width = QX_MIN<int32_t>(draw->iWidth, bitmap->width - draw->iX);
    if (width <= 0) {
        return;
    }
    // The stride counts 32-bit words, so the row is found first and the pointer is then recast to
    // step iX bytes or 16-bit pixels.
    uint32_t* words = bitmap->data + static_cast<size_t>(row) * bitmap->stride;
    if (self->palette != nullptr) {
        // Transparent indexes are copied like the others here; the palette entry carries the
        // transparency.
        std::memcpy(reinterpret_cast<uint8_t*>(words) + draw->iX, draw->pPixels, static_cast<size_t>(width));
        return;
    }
    draw_rgb565(reinterpret_cast<uint16_t*>(words) + draw->iX, draw, width);
}

[[noreturn]] void raise_invalid_file() {
    qx_arg_error_invalid(QX_QSTR_file);
}

// Finds the size by seeking to the end, then rewinds so the decoder starts at the first byte.
// iSize must be known before GIF_init, because the read hook limits its reads by it.
void measure_file(gifio_ondiskgif_t* self) {
    seek_or_raise(self->file, 0, QX_SEEK_SET);
    qx_off_t size = seek_or_raise(self->file, 0, QX_SEEK_END);
    seek_or_raise(self->file, 0, QX_SEEK_SET);
    self->gif.GIFFile.iSize = static_cast<int32_t>(size);
}

// Palette mode pairs an 8-bit bitmap of indexes with a 256-entry palette; otherwise the bitmap
// holds 16-bit colours. The canvas size must already be known from GIF_init.
void make_picture(gifio_ondiskgif_t* self, bool use_palette) {
    if (use_palette) {
        self->palette = qx_obj_malloc<displayio_palette_t>(&displayio_palette_type);
        common_hal_displayio_palette_construct(self->palette, 256, false);
    }
    self->bitmap = qx_obj_malloc<displayio_bitmap_t>(&displayio_bitmap_type);
    common_hal_displayio_bitmap_construct(self->bitmap, common_hal_gifio_ondiskgif_get_width(self),
                                          common_hal_gifio_ondiskgif_get_height(self), use_palette ? 8 : 16);
}

}  // namespace

// Sets up the kit's hooks, measures the file, initialises the decoder twice and then makes the
// bitmap. The bitmap comes after the steps that reject a bad file, and its presence is what marks
// the object as usable.
void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t* self, qx_obj_t file, bool use_palette) {
    self->file = file;
    GIF_begin(&self->gif, use_palette ? GIF_PALETTE_RGB888 : GIF_PALETTE_RGB565_BE);
    self->gif.pfnRead = GIFReadFile;
    self->gif.pfnSeek = GIFSeekFile;
    self->gif.pfnDraw = GIFDraw;
    // The stream is already open when it arrives, so the kit gets no open or close hook.
    self->gif.pfnOpen = nullptr;
    self->gif.pfnClose = nullptr;
    self->gif.iError = 0;
    self->gif.GIFFile.fHandle = file;
    measure_file(self);
    // The first pass runs without a line buffer and serves to learn the canvas size. Negative
    // sizes are rejected before the width is cast to size_t, where they would become huge.
    if (GIF_init(&self->gif, nullptr, 0) != 1 || self->gif.iCanvasWidth < 0 || self->gif.iCanvasHeight < 0) {
        raise_invalid_file();
    }
    auto line_size = static_cast<size_t>(self->gif.iCanvasWidth);
    auto* line = static_cast<uint8_t*>(m_malloc_without_collect(line_size));
    // The second pass starts the decoder again, this time with a line buffer of one byte per
    // canvas column.
    if (GIF_init(&self->gif, line, self->gif.iCanvasWidth) != 1) {
        // The buffer is released before raising, as the object is not going to be used.
        m_free(line);
        raise_invalid_file();
    }
    make_picture(self, use_palette);
    GIFINFO info{};
    GIF_getInfo(&self->gif, &info);
    self->duration = info.iDuration;
    self->frame_count = info.iFrameCount;
    self->min_delay = info.iMinDelay;
    self->max_delay = info.iMaxDelay;
}

bool common_hal_gifio_ondiskgif_deinited(const gifio_ondiskgif_t* self) {
    return self->bitmap == nullptr;
}

uint16_t common_hal_gifio_ondiskgif_get_width(const gifio_ondiskgif_t* self) {
    return static_cast<uint16_t>(self->gif.iCanvasWidth);
}

uint16_t common_hal_gifio_ondiskgif_get_height(const gifio_ondiskgif_t* self) {
    return static_cast<uint16_t>(self->gif.iCanvasHeight);
}

// Decodes one frame through GIFDraw and returns its delay, which stays 0 unless the kit sets it.
int32_t common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t* self) {
    int delay = 0;
    // A negative result skips the dirty marking. Otherwise the whole bitmap is marked, not just
    // the frame's own rectangle.
    if (GIF_playFrame(&self->gif, &delay, self) >= 0) {
        displayio_bitmap_set_dirty(self->bitmap, 0, 0, static_cast<int16_t>(self->bitmap->width),
                                   static_cast<int16_t>(self->bitmap->height));
    }
    return delay;
}

void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t* self) {
    // The null bitmap doubles as the closed mark, so a repeated deinit returns here and frees
    // nothing twice.
    if (self->bitmap == nullptr) {
        return;
    }
    self->file = QX_OBJ_NULL;
    // This is the line buffer allocated in the constructor; the pointer is cleared so the decoder
    // record does not keep a freed address.
    m_free(self->gif.ucLineBuf);
    self->gif.ucLineBuf = nullptr;
    common_hal_displayio_bitmap_deinit(self->bitmap);
    self->bitmap = nullptr;
    // The palette is not torn down, its reference is just dropped.
    self->palette = nullptr;
}

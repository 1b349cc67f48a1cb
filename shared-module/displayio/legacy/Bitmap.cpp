/*
 * Packs pixel values into a word-aligned store and remembers one rectangle of changes for the
 * display to repaint. Construction turns the depth into the stride, shift and masks that pixel
 * reads and writes then rely on, so it has to come before any other call. A pixel set or a fill
 * first widens the dirty area and then stores; the raw write skips the marking. A refresh takes
 * the dirty area through displayio_bitmap_get_refresh_areas and, once it has been painted, empties
 * it with displayio_bitmap_finish_refresh.
 */
#include "shared-module/displayio/legacy/Bitmap.h"

#include "py/misc.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A byte holds 1 << shift values: at depth 2 the shift is 2, so x = 13 lies in byte 13 >> 2 = 3.
// The default also covers depths of 8 and up, where pixel access indexes whole elements and does
// not use the shift.
uint8_t x_shift_for(uint32_t bits_per_value) {
    switch (bits_per_value) {
        case 1:
            return 3;
        case 2:
            return 2;
        case 4:
            return 1;
        default:
            return 0;
    }
}

// Each accepted depth divides 32, so no value straddles two words and fill can repeat one word
// over the whole store.
bool supported_depth(uint32_t bits_per_value) {
    switch (bits_per_value) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
            return true;
        default:
            return false;
    }
}

// Zeroed storage for the rows; the byte count is formed in 64 bits so that a
// size beyond the machine word fails as any unmeetable allocation does. Even
// an empty bitmap gets a word, since a null data means deinitialised.
uint32_t* alloc_rows(uint32_t stride, uint32_t height) {
    uint64_t bytes = uint64_t{stride} * height * sizeof(uint32_t);
    if (bytes > SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    size_t n = bytes == 0 ? sizeof(uint32_t) : static_cast<size_t>(bytes);
    return static_cast<uint32_t*>(m_malloc_without_collect(n));
}

void check_writable(const displayio_bitmap_t* self) {
    if (self->read_only) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Read-only"));
    }
}

bool inside(const displayio_bitmap_t* self, int16_t x, int16_t y) {
    return x >= 0 && y >= 0 && x < self->width && y < self->height;
}

// Needs a y already passed by inside(): a negative one would turn into a huge size_t. The stride
// counts words, so with stride 3 row 2 starts at word 6.
uint32_t* row_of(const displayio_bitmap_t* self, int16_t y) {
    return self->data + static_cast<size_t>(y) * self->stride;
}

// Bit position of value x inside its byte: the first value sits highest.
unsigned sub_byte_shift(const displayio_bitmap_t* self, int16_t x) {
    // Only for depths below 8. At depth 2, x = 5 is the second of four values in its byte: (4 - 1
    // - 1) * 2 = 4, so it occupies bits 4 and 5.
    unsigned per_byte = 8 / self->bits_per_value;
    return (per_byte - (static_cast<unsigned>(x) & self->x_mask) - 1) * self->bits_per_value;
}

}  // namespace

// A supplied buffer is used in place, not copied, so it must outlive the bitmap and hold stride *
// height words.
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t* self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t* data, bool read_only) {
    if (!supported_depth(bits_per_value)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("Invalid bits per value"));
    }
    // Rounds the row up to whole words: 10 values of 4 bits give (40 + 31) >> 5 = 2 words, leaving
    // 24 bits of padding.
    uint32_t stride = (width * bits_per_value + 31) >> 5;
    self->width = static_cast<uint16_t>(width);
    self->height = static_cast<uint16_t>(height);
    self->stride = static_cast<uint16_t>(stride);
    self->bits_per_value = static_cast<uint8_t>(bits_per_value);
    self->x_shift = x_shift_for(bits_per_value);
    self->x_mask = (size_t{1} << self->x_shift) - 1;
    // Shifted in 64 bits because shifting a 32-bit one by 32 is undefined.
    self->bitmask = static_cast<uint16_t>((uint64_t{1} << bits_per_value) - 1);
    self->read_only = read_only;
    self->data_alloc = data == nullptr;
    self->data = data == nullptr ? alloc_rows(stride, height) : data;
    self->dirty_area = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), nullptr};
}

void common_hal_displayio_bitmap_construct(displayio_bitmap_t* self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value) {
    common_hal_displayio_bitmap_construct_from_buffer(self, width, height, bits_per_value, nullptr, false);
}

void common_hal_displayio_bitmap_deinit(displayio_bitmap_t* self) {
    // Constant bitmaps (the console font) live in constant memory and serve
    // every run: a program's deinit must not take them from the console.
    if (self->read_only && !self->data_alloc) {
        return;
    }
    // Storage handed in by a caller is only forgotten; clearing data_alloc below keeps a second
    // deinit from freeing twice.
    if (self->data_alloc) {
        m_free(self->data);
    }
    self->data = nullptr;
    self->data_alloc = false;
}

bool common_hal_displayio_bitmap_deinited(const displayio_bitmap_t* self) {
    return self->data == nullptr;
}

uint16_t common_hal_displayio_bitmap_get_width(const displayio_bitmap_t* self) {
    return self->width;
}

uint16_t common_hal_displayio_bitmap_get_height(const displayio_bitmap_t* self) {
    return self->height;
}

uint32_t common_hal_displayio_bitmap_get_bits_per_value(const displayio_bitmap_t* self) {
    return self->bits_per_value;
}

uint32_t common_hal_displayio_bitmap_get_pixel(const displayio_bitmap_t* self, int16_t x, int16_t y) {
    if (!inside(self, x, y)) {
        return 0;
    }
    uint32_t* row = row_of(self, y);
    switch (self->bits_per_value) {
        case 8:
            return reinterpret_cast<const uint8_t*>(row)[x];
        case 16:
            return reinterpret_cast<const uint16_t*>(row)[x];
        case 32:
            return row[x];
        default: {
            uint8_t byte = reinterpret_cast<const uint8_t*>(row)[x >> self->x_shift];
            return (byte >> sub_byte_shift(self, x)) & self->bitmask;
        }
    }
}

void displayio_bitmap_write_pixel(displayio_bitmap_t* self, int16_t x, int16_t y, uint32_t value) {
    check_writable(self);
    if (!inside(self, x, y)) {
        return;
    }
    uint32_t* row = row_of(self, y);
    switch (self->bits_per_value) {
        case 8:
            reinterpret_cast<uint8_t*>(row)[x] = static_cast<uint8_t>(value);
            return;
        case 16:
            reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
            return;
        case 32:
            row[x] = value;
            return;
        default: {
            uint8_t* byte = reinterpret_cast<uint8_t*>(row) + (x >> self->x_shift);
            unsigned shift = sub_byte_shift(self, x);
            // Neighbours share the byte, so only this value's bits are replaced: at depth 2, x = 5
            // clears bits 4 and 5 of byte 1.
            unsigned cleared = *byte & ~(self->bitmask << shift);
            *byte = static_cast<uint8_t>(cleared | ((value & self->bitmask) << shift));
        }
    }
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t* self, int16_t x, int16_t y, uint32_t value) {
    check_writable(self);
    displayio_bitmap_set_dirty(self, x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1));
    displayio_bitmap_write_pixel(self, x, y, value);
}

void displayio_bitmap_set_dirty(displayio_bitmap_t* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    displayio_area_t area = {x1, y1, x2, y2, nullptr};
    displayio_bitmap_set_dirty_area(self, &area);
}

void displayio_bitmap_set_dirty_area(displayio_bitmap_t* self, const displayio_area_t* area) {
    check_writable(self);
    displayio_area_t changed = *area;
    displayio_area_canon(&changed);
    // Only one rectangle is kept, so the union with the earlier marks may take in pixels that did
    // not change.
    displayio_area_union(&self->dirty_area, &changed, &changed);
    displayio_area_t whole = {0, 0, static_cast<int16_t>(self->width), static_cast<int16_t>(self->height), nullptr};
    // A union can miss the bitmap only when nothing was dirty before: it stays clean,
    // rather than keeping a backwards rectangle that would be reported as dirty.
    if (!displayio_area_compute_overlap(&whole, &changed, &self->dirty_area)) {
        self->dirty_area.x1 = 0;
        self->dirty_area.x2 = 0;
    }
}

void common_hal_displayio_bitmap_fill(displayio_bitmap_t* self, uint32_t value) {
    check_writable(self);
    displayio_bitmap_set_dirty(self, 0, 0, static_cast<int16_t>(self->width), static_cast<int16_t>(self->height));
    uint32_t v = value & self->bitmask;
    uint32_t word = 0;
    for (unsigned i = 0; i < 32 / self->bits_per_value; ++i) {
        // Shifting a 32-bit word by 32 is undefined, so depth 32 assigns. At depth 4 a value of 10
        // builds 0xAAAAAAAA in eight rounds.
        word = self->bits_per_value == 32 ? v : (word << self->bits_per_value) | v;
    }
    size_t words = static_cast<size_t>(self->stride) * self->height;
    for (size_t i = 0; i < words; ++i) {
        self->data[i] = word;
    }
}

displayio_area_t* displayio_bitmap_get_refresh_areas(displayio_bitmap_t* self, displayio_area_t* tail) {
    if (self->read_only || self->dirty_area.x1 == self->dirty_area.x2) {
        return tail;
    }
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t* self) {
    // Construction marks read-only bitmaps dirty too, and that mark stays;
    // displayio_bitmap_get_refresh_areas passes over them by testing read_only first.
    if (self->read_only) {
        return;
    }
    self->dirty_area.x1 = 0;
    self->dirty_area.x2 = 0;
}

int common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t* self, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    // A deinitialised bitmap has no storage to hand out.
    if (self->data == nullptr || ((flags & QX_BUFFER_WRITE) && self->read_only)) {
        return 1;
    }
    // Writes through this pointer leave the dirty area alone, so the writer has to mark what it
    // changed.
    bufinfo->buf = self->data;
    bufinfo->len = static_cast<size_t>(self->stride) * self->height * sizeof(uint32_t);
    // Depths below 8 are offered as packed bytes, so at depth 1 one element carries eight pixels.
    bufinfo->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}

/*
 * bitmaptools' drawing and conversion. Coordinates are signed 16-bit at the
 * seam, but every position a loop forms (a circle's far points, a blit's
 * destination column) is computed in int and tested against the bitmap
 * before it reaches the pixel write, so nothing wraps back inside. Working
 * rows (dither, readinto) come from the collected heap: a row of a wide
 * bitmap would not fit the board's main stack.
 */
#include "shared-module/bitmaptools/__init__.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "py/misc.h"
#include "py/objexcept.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Shifting a 32-bit one by 32 is undefined, hence the separate case. A depth of 16 gives 0xFFFF.
uint32_t value_mask(const displayio_bitmap_t* self) {
    return self->bits_per_value >= 32 ? UINT32_MAX : (uint32_t{1} << self->bits_per_value) - 1;
}

bool inside(const displayio_bitmap_t* self, int x, int y) {
    return x >= 0 && y >= 0 && x < self->width && y < self->height;
}

// Positions off the bitmap are dropped silently, so callers can pass unclipped points. Reporting
// the changed area is left to them, through mark_dirty.
void put(displayio_bitmap_t* self, int x, int y, uint32_t value) {
    if (inside(self, x, y)) {
        displayio_bitmap_write_pixel(self, static_cast<int16_t>(x), static_cast<int16_t>(y), value);
    }
}

// The coordinates are narrowed without a test, so they must fit 16 bits when they get here.
uint32_t get(const displayio_bitmap_t* self, int x, int y) {
    return common_hal_displayio_bitmap_get_pixel(self, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// Marks [x1, x2) x [y1, y2) clipped to the bitmap; the ends are clamped
// before they become 16-bit, so a box reaching past 32767 cannot wrap.
void mark_dirty(displayio_bitmap_t* self, int x1, int y1, int x2, int y2) {
    auto cx = [&](int v) { return static_cast<int16_t>(std::clamp(v, 0, int{self->width})); };
    auto cy = [&](int v) { return static_cast<int16_t>(std::clamp(v, 0, int{self->height})); };
    displayio_bitmap_set_dirty(self, cx(x1), cy(y1), cx(x2), cy(y2));
}

// Called ahead of the first change, so a refused bitmap keeps its contents and its dirty area.
void check_writable(const displayio_bitmap_t* self) {
    if (self->read_only) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Read-only"));
    }
}

// The stride is in elements of `data`, so it is applied before the cast to bytes.
uint8_t* row_bytes(const displayio_bitmap_t* self, int y) {
    return reinterpret_cast<uint8_t*>(self->data + static_cast<size_t>(y) * self->stride);
}

uint16_t* row16(const displayio_bitmap_t* self, int y) {
    return reinterpret_cast<uint16_t*>(row_bytes(self, y));
}

// Its own inverse, so it converts to and from the byte-swapped colour orders alike.
uint16_t swap16(uint32_t v) {
    return static_cast<uint16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

// A float coordinate truncated toward zero, kept inside 16 bits (a cast of
// an out-of-range float is undefined).
int trunc16(float v) {
    // The negated test sends NaN to the lower bound as well.
    if (!(v > -32768.0f)) {
        return -32768;
    }
    return v < 32767.0f ? static_cast<int>(v) : 32767;
}

// Puts a pair of limits in order and inside [0, size]: 50 and -3 with a size of 40 become 0 and
// 40. The upper limit stays exclusive.
void order_clip(int16_t* a0, int16_t* a1, int16_t size) {
    if (*a0 > *a1) {
        std::swap(*a0, *a1);
    }
    *a0 = std::clamp<int16_t>(*a0, 0, size);
    *a1 = std::clamp<int16_t>(*a1, 0, size);
}

// Both ends belong to the box, so callers add 1 to x2 and y2 for mark_dirty, which takes exclusive
// ends.
struct box_t {
    int x1, y1, x2, y2;  // inclusive
};

// The destination box of the rotated source's corners inside the clip.
box_t rotozoom_box(int16_t ox, int16_t oy, int16_t px, int16_t py, int w, int h, float c, float s, float scale,
                   const bitmaptools_rect_t& clip) {
    // Starts inside out, with the minimum at the clip's end and the maximum at its start, so that
    // the corners can only widen it.
    box_t b = {clip.x2, clip.y2, clip.x1, clip.y1};
    const int corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (const auto& k : corners) {
        float dx = static_cast<float>(k[0] - px);
        float dy = static_cast<float>(k[1] - py);
        // The forward mapping: a corner is taken relative to (px, py), rotated, scaled and placed
        // relative to (ox, oy). The drawing loop uses its inverse.
        int cx = trunc16(ox + scale * (c * dx - s * dy));
        int cy = trunc16(oy + scale * (s * dx + c * dy));
        b.x1 = std::min(b.x1, cx);
        b.y1 = std::min(b.y1, cy);
        b.x2 = std::max(b.x2, cx);
        b.y2 = std::max(b.y2, cy);
    }
    b.x1 = std::max<int>(b.x1, clip.x1);
    b.y1 = std::max<int>(b.y1, clip.y1);
    // The clip's end is exclusive and the box's is inclusive. An empty clip therefore leaves x2
    // below x1, and the drawing loops do not run.
    b.x2 = std::min<int>(b.x2, clip.x2 - 1);
    b.y2 = std::min<int>(b.y2, clip.y2 - 1);
    return b;
}

}  // namespace

// Walks the destination box and asks for each pixel which source point lands there. Going from
// source to destination instead would leave holes when the image is enlarged.
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t* self, int16_t ox, int16_t oy, int16_t dest_clip0_x,
                                     int16_t dest_clip0_y, int16_t dest_clip1_x, int16_t dest_clip1_y,
                                     displayio_bitmap_t* source, int16_t px, int16_t py, int16_t source_clip0_x,
                                     int16_t source_clip0_y, int16_t source_clip1_x, int16_t source_clip1_y,
                                     float angle, float scale, uint32_t skip_index, bool skip_index_none) {
    order_clip(&dest_clip0_x, &dest_clip1_x, static_cast<int16_t>(self->width));
    order_clip(&dest_clip0_y, &dest_clip1_y, static_cast<int16_t>(self->height));
    order_clip(&source_clip0_x, &source_clip1_x, static_cast<int16_t>(source->width));
    order_clip(&source_clip0_y, &source_clip1_y, static_cast<int16_t>(source->height));
    // A negative scale or NaN is replaced by 1; zero passes through and is handled after the area
    // is marked.
    if (!(scale >= 0.0f)) {
        scale = 1.0f;
    }
    float s = sinf(angle);
    float c = cosf(angle);
    bitmaptools_rect_t clip = {dest_clip0_x, dest_clip0_y, dest_clip1_x, dest_clip1_y};
    box_t b = rotozoom_box(ox, oy, px, py, source->width, source->height, c, s, scale, clip);
    mark_dirty(self, b.x1, b.y1, b.x2 + 1, b.y2 + 1);
    if (scale == 0.0f) {
        return;  // every destination pixel would come from a point at infinity
    }
    float inv = 1.0f / scale;
    // How far the source point moves for one destination step right (dux, dvx) and one step down
    // (duy, dvy). At angle 0 and scale 2, dux is 0.5, so a source column covers two destination
    // columns.
    float dux = c * inv, dvx = -s * inv, duy = s * inv, dvy = c * inv;
    // The source point for the box's top left corner. From here the loops only add the steps, with
    // no rotation worked out per pixel.
    float rowu = px + (static_cast<float>(b.x1 - ox) * c + static_cast<float>(b.y1 - oy) * s) * inv;
    float rowv = py + (static_cast<float>(b.y1 - oy) * c - static_cast<float>(b.x1 - ox) * s) * inv;
    for (int y = b.y1; y <= b.y2; ++y, rowu += duy, rowv += dvy) {
        float u = rowu, v = rowv;
        for (int x = b.x1; x <= b.x2; ++x, u += dux, v += dvx) {
            // The range is tested on the floats, before the cast: -0.5 would truncate to 0 and
            // pass as a valid column. The lower limits are at least 0 after order_clip.
            if (u >= source_clip0_x && u < source_clip1_x && v >= source_clip0_y && v < source_clip1_y) {
                uint32_t value = get(source, static_cast<int>(u), static_cast<int>(v));
                if (skip_index_none || value != skip_index) {
                    put(self, x, y, value);
                }
            }
        }
    }
}

// `data` must hold (x2 - x1) * (y2 - y1) elements in row order.
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t* self, const void* data, size_t element_size, int x1,
                                      int y1, int x2, int y2, bool skip_specified, uint32_t skip_value) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t mask = value_mask(self);
    size_t i = 0;
    for (int y = y1; y < y2; ++y) {
        // The index advances for skipped and off-bitmap pixels too, so an element stays tied to
        // its place in the rectangle.
        for (int x = x1; x < x2; ++x, ++i) {
            uint32_t v;
            if (element_size == 2) {
                uint16_t h;
                // memcpy reads the element without asking for an aligned address.
                memcpy(&h, bytes + 2 * i, 2);
                v = h;
            } else if (element_size == 4) {
                memcpy(&v, bytes + 4 * i, 4);
            } else {
                v = bytes[i];
            }
            // The skip value is compared before the element is cut to the bitmap's depth. In an
            // 8-bit bitmap, 0x101 with a skip value of 1 is not skipped, and is stored as 1.
            if (!skip_specified || v != skip_value) {
                put(self, x, y, v & mask);
            }
        }
    }
    mark_dirty(self, x1, y1, x2, y2);
}

namespace {

// Copies whole rows of bytes between bitmaps of equal depth. It clips against the destination
// alone; the caller has already checked that the source rectangle lies inside the source.
void blit_rows(displayio_bitmap_t* dest, displayio_bitmap_t* source, int x, int y, int x1, int y1, int w, int h) {
    // Cutting columns off the left moves the source start by the same amount: x = -3, x1 = 10, w =
    // 8 becomes x = 0, x1 = 13, w = 5.
    if (x < 0) {
        x1 -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        y1 -= y;
        h += y;
        y = 0;
    }
    w = std::min(w, dest->width - x);
    h = std::min(h, dest->height - y);
    if (w <= 0 || h <= 0) {
        return;
    }
    // At least 1, since the caller sends depths below 8 bits down the pixel-by-pixel path.
    size_t bpp = dest->bits_per_value / 8;
    // When a bitmap is copied downward onto itself, the lowest row goes first, or rows would be
    // overwritten before they were read. memmove deals with the overlap within a row.
    bool bottom_up = source == dest && y > y1;
    for (int i = 0; i < h; ++i) {
        int r = bottom_up ? h - 1 - i : i;
        memmove(row_bytes(dest, y + r) + x * bpp, row_bytes(source, y1 + r) + x1 * bpp, w * bpp);
    }
}

}  // namespace

void common_hal_bitmaptools_blit(displayio_bitmap_t* dest, displayio_bitmap_t* source, int16_t x, int16_t y,
                                 int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t skip_source_index,
                                 bool skip_source_index_none, uint32_t skip_dest_index, bool skip_dest_index_none) {
    check_writable(dest);
    // The sums are formed in int, so x + x2 - x1 cannot wrap at 16 bits before it is limited to
    // the bitmap.
    mark_dirty(dest, x, y, std::min(x + x2 - x1, int{dest->width}), std::min(y + y2 - y1, int{dest->height}));
    // Rows can be moved as bytes when no index is skipped, the depths match, a pixel fills whole
    // bytes and the rectangle lies within the source. Otherwise the loops below compare and copy
    // pixel by pixel.
    if (skip_source_index_none && skip_dest_index_none && source->bits_per_value == dest->bits_per_value &&
        dest->bits_per_value >= 8 && x1 >= 0 && y1 >= 0 && x2 <= source->width && y2 <= source->height) {
        blit_rows(dest, source, x, y, x1, y1, x2 - x1, y2 - y1);
        return;
    }
    // Walk away from the destination, so a copy within one bitmap reads each
    // source pixel before it is overwritten.
    bool right_to_left = x1 < x;
    bool bottom_up = y1 < y;
    for (int i = 0; i < y2 - y1; ++i) {
        int sy = bottom_up ? y2 - 1 - i : y1 + i;
        // The destination is derived from the source position, so the walking direction changes
        // the order of the copies but not where a pixel lands. Copying column 0 to column 1 runs
        // from the right, so column 1 is read before it is replaced.
        int dy = y + (sy - y1);
        for (int j = 0; j < x2 - x1; ++j) {
            int sx = right_to_left ? x2 - 1 - j : x1 + j;
            int dx = x + (sx - x1);
            // The destination's own value is tested against the skip index before it is
            // overwritten, and just for pixels on the bitmap.
            if (!inside(dest, dx, dy) || (!skip_dest_index_none && get(dest, dx, dy) == skip_dest_index)) {
                continue;
            }
            uint32_t value = get(source, sx, sy);
            if (skip_source_index_none || value != skip_source_index) {
                put(dest, dx, dy, value);
            }
        }
    }
}

namespace {

// Reverses the bytes inside each element and leaves the order of the elements alone. A partial
// element at the end would stay as it is.
void swap_elements(uint8_t* row, size_t len, int element_size) {
    for (size_t i = 0; i + element_size <= len; i += element_size) {
        std::reverse(row + i, row + i + element_size);
    }
}

// Extracts pixel x from a packed file row. `reverse` matters for depths under 8 bits, where it
// puts the leftmost pixel in the byte's top bits.
uint32_t file_pixel(const uint8_t* row, int x, int bits_per_pixel, bool reverse) {
    switch (bits_per_pixel) {
        case 1: {
            // For x = 10 the pixel is in byte 1: bit 5 when reversed, bit 2 otherwise.
            int bit = reverse ? 7 - (x % 8) : x % 8;
            return (row[x / 8] >> bit) & 1;
        }
        case 2: {
            // For x = 1 the shift is 4 when reversed and 2 otherwise.
            int k = reverse ? 3 - (x % 4) : x % 4;
            return (row[x / 4] >> (2 * k)) & 3;
        }
        case 4: {
            // An even x takes the high half when reversed and the low half otherwise; an odd x
            // does the opposite.
            bool high = (x % 2 == 0) == reverse;
            return high ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        }
        case 8:
            return row[x];
        case 16:
            // The low byte comes first in the file, unlike the 24-bit case, where the first byte
            // becomes the top one.
            return row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
        case 24:
            return (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
        default:
            return row[4 * x] | (uint32_t{row[4 * x + 1]} << 8) | (uint32_t{row[4 * x + 2]} << 16) |
                   (uint32_t{row[4 * x + 3]} << 24);
    }
}

void read_row(qx_obj_t file, uint8_t* row, size_t len) {
    int err;
    qx_uint_t got = qx_stream_rw(file, row, len, &err, QX_STREAM_RW_READ);
    // An I/O error is raised under its own code. A read that merely comes up short means the file
    // ended inside the image and becomes EOFError.
    if (err != 0) {
        qx_raise_OSError(err);
    }
    if (got != len) {
        nlr_raise(qx_obj_new_exception(&qx_type_EOFError));
    }
}

}  // namespace

void common_hal_bitmaptools_readinto(displayio_bitmap_t* self, qx_obj_t file, int element_size, int bits_per_pixel,
                                     bool reverse_pixels_in_element, bool swap_bytes, bool reverse_rows) {
    // Marked before the first read, so if a later row raises, the rows already stored are still
    // within the dirty area.
    mark_dirty(self, 0, 0, self->width, self->height);
    size_t bits_per_element = 8 * static_cast<size_t>(element_size);
    // A file row is padded to whole elements. With 1 bit per pixel and 4-byte elements, a width of
    // 10 takes 4 bytes and a width of 33 takes 8.
    size_t len = element_size * ((size_t{self->width} * bits_per_pixel + bits_per_element - 1) / bits_per_element);
    // Asks for at least one byte, so a bitmap of width 0 does not request an empty block.
    auto* row = m_new<uint8_t>(len == 0 ? 1 : len);
    uint32_t mask = value_mask(self);
    for (int i = 0; i < self->height; ++i) {
        read_row(file, row, len);
        // The bytes must be in order before file_pixel picks the row apart, since it works on the
        // corrected layout.
        if (swap_bytes && element_size > 1) {
            swap_elements(row, len, element_size);
        }
        // Files that store the bottom row first are read in file order and placed from the last
        // row upward.
        int y = reverse_rows ? self->height - 1 - i : i;
        for (int x = 0; x < self->width; ++x) {
            put(self, x, y, file_pixel(row, x, bits_per_pixel, reverse_pixels_in_element) & mask);
        }
    }
    m_free(row);
}

void common_hal_bitmaptools_replace_color(displayio_bitmap_t* self, uint32_t old_color, uint32_t new_color) {
    // Starts inside out; an x2 still at -1 after the loops means that no pixel matched.
    box_t changed = {self->width, self->height, -1, -1};
    for (int x = 0; x < self->width; ++x) {
        for (int y = 0; y < self->height; ++y) {
            if (get(self, x, y) == old_color) {
                put(self, x, y, new_color);
                changed = {std::min(changed.x1, x), std::min(changed.y1, y), std::max(changed.x2, x),
                           std::max(changed.y2, y)};
            }
        }
    }
    // A display shows the new colour only where the bitmap is dirty.
    if (changed.x2 >= 0 && old_color != new_color) {
        mark_dirty(self, changed.x1, changed.y1, changed.x2 + 1, changed.y2 + 1);
    }
}

void common_hal_bitmaptools_fill_region(displayio_bitmap_t* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        uint32_t value) {
    // The corners may come in either order, and the larger one is exclusive: x1 = 8 and x2 = 3
    // fill columns 3 to 7. After clamping, a region wholly outside the bitmap is empty.
    int ax = std::clamp(int{std::min(x1, x2)}, 0, int{self->width});
    int bx = std::clamp(int{std::max(x1, x2)}, 0, int{self->width});
    int ay = std::clamp(int{std::min(y1, y2)}, 0, int{self->height});
    int by = std::clamp(int{std::max(y1, y2)}, 0, int{self->height});
    mark_dirty(self, ax, ay, bx, by);
    for (int y = ay; y < by; ++y) {
        for (int x = ax; x < bx; ++x) {
            put(self, x, y, value);
        }
    }
}

namespace {

// Work-list entries are small ints: a coordinate fits 15 bits.
qx_obj_t pack(int x, int y) {
    // (3, 5) becomes 3 * 32768 + 5 = 98309. Neither coordinate may be negative, or its sign bits
    // would spoil the pair.
    return QX_OBJ_NEW_SMALL_INT((x << 15) | y);
}

// The list is a queue read from `head`; the taken front is dropped once it
// is half the list, so the list stays near the size of the fill's frontier.
qx_obj_t take_front(qx_obj_list_t* list, size_t* head) {
    qx_obj_t item = list->items[(*head)++];
    // Waiting for the taken front to reach half the list means that a move never copies more
    // entries than it drops. The minimum of 64 avoids moves for tiny lists. With head 64 and
    // length 128, the last 64 entries move down and head returns to 0.
    if (*head >= 64 && *head * 2 >= list->len) {
        memmove(list->items, list->items + *head, (list->len - *head) * sizeof(qx_obj_t));
        list->len -= *head;
        *head = 0;
    }
    return item;
}

}  // namespace

// Fills the area of `replaced` pixels connected to the start, with a queue on the heap in place of
// recursion, whose depth would grow with the area.
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t* self, int16_t x, int16_t y, uint32_t fill,
                                          uint32_t replaced) {
    // Without a given colour, the pixel under the start decides what is replaced.
    if (replaced == BITMAPTOOLS_REPLACED_NOT_GIVEN) {
        replaced = get(self, x, y);
    }
    // Filled pixels would still match the colour being replaced, so the loop would queue them
    // again without end.
    if (fill == replaced) {
        return;
    }
    auto* list = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(qx_obj_new_list(0, nullptr)));
    qx_obj_list_append(list, pack(x, y));
    size_t head = 0;
    box_t b = {self->width, self->height, -1, -1};
    while (head < list->len) {
        qx_int_t p = QX_OBJ_SMALL_INT_VALUE(take_front(list, &head));
        int px = static_cast<int>(p >> 15), py = static_cast<int>(p & 0x7FFF);
        // A pixel can be queued by several neighbours. The first visit changes its colour, so
        // later copies are dropped here.
        if (get(self, px, py) != replaced) {
            continue;
        }
        b = {std::min(b.x1, px), std::min(b.y1, py), std::max(b.x2, px), std::max(b.y2, py)};
        put(self, px, py, fill);
        // Neighbours share an edge, not just a corner, so a diagonal line of another colour holds
        // the fill back.
        const int next[4][2] = {{px, py - 1}, {px - 1, py}, {px + 1, py}, {px, py + 1}};
        for (const auto& n : next) {
            // Tested before packing, because pack cannot hold a coordinate of -1.
            if (inside(self, n[0], n[1])) {
                qx_obj_list_append(list, pack(n[0], n[1]));
            }
        }
        // A large fill takes long, so background work runs and an interrupt is checked after each
        // filled pixel. On an interrupt the loop ends early, and the part already filled is still
        // marked below.
        background_callback_run_all();
        if (qx_hal_is_interrupted()) {
            break;
        }
    }
    if (b.x2 >= 0) {
        mark_dirty(self, b.x1, b.y1, b.x2 + 1, b.y2 + 1);
    }
}

namespace {

// Draws a line with both end points included. It marks nothing dirty, so that a polygon can mark
// its whole area once.
void line_pixels(displayio_bitmap_t* self, int x1, int y1, int x2, int y2, uint32_t value) {
    if (x1 == x2) {
        // A vertical or horizontal line is cut to the bitmap before the loop, so far-off ends cost
        // no steps.
        int last = std::min(std::max(y1, y2), self->height - 1);
        for (int y = std::max(std::min(y1, y2), 0); y <= last; ++y) {
            put(self, x1, y, value);
        }
        return;
    }
    if (y1 == y2) {
        int last = std::min(std::max(x1, x2), self->width - 1);
        for (int x = std::max(std::min(x1, x2), 0); x <= last; ++x) {
            put(self, x, y1, value);
        }
        return;
    }
    // Swapping the axes of a steep line makes x the longer direction. y then moves by at most one
    // per step and the line has no gaps.
    bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // The loop counts upward, so the ends are exchanged when needed; `step` then carries the
    // direction of y.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int dx = x2 - x1;
    int dy = std::abs(y2 - y1);
    int step = y1 < y2 ? 1 : -1;
    // Starting at half of dx centres the steps. From (0, 0) to (4, 2), err goes 2, 0, then -2,
    // which moves y and restores 2, so the rows drawn are 0, 0, 1, 1, 2.
    int err = dx / 2;
    for (int x = x1, y = y1; x <= x2; ++x) {
        // The axes of a steep line are swapped back just for the pixel write.
        put(self, steep ? y : x, steep ? x : y, value);
        err -= dy;
        if (err < 0) {
            y += step;
            err += dx;
        }
    }
}

}  // namespace

void common_hal_bitmaptools_draw_line(displayio_bitmap_t* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                      uint32_t value) {
    // The box is exclusive at its far end, hence the + 1, which is formed in int and cannot wrap
    // at 32767.
    mark_dirty(self, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
    line_pixels(self, x1, y1, x2, y2, value);
}

namespace {

// Element i of a coordinate array as a 16-bit coordinate; elements wider
// than 4 bytes contribute their low 4.
int16_t coordinate(const void* array, size_t i, size_t size) {
    // The array is read as bytes and copied out, so its elements need not be aligned.
    const auto* p = static_cast<const uint8_t*>(array) + i * size;
    if (size == 1) {
        // One-byte elements count as signed: 0xFF is -1, not 255.
        return static_cast<int8_t>(*p);
    }
    if (size == 2) {
        int16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    memcpy(&v, p, 4);
    return static_cast<int16_t>(v);
}

}  // namespace

void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t* self, const void* xs, const void* ys,
                                         size_t points_len, size_t point_size, uint32_t value, bool close) {
    if (points_len == 0) {
        return;
    }
    // Starts inside out at the 16-bit limits, so the first point sets all four sides.
    box_t b = {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
    for (size_t i = 0; i < points_len; ++i) {
        int x = coordinate(xs, i, point_size), y = coordinate(ys, i, point_size);
        b = {std::min(b.x1, x), std::min(b.y1, y), std::max(b.x2, x), std::max(b.y2, y)};
        // Each point draws the edge to its successor, and the last one draws back to the first
        // when the shape is closed. A single point draws one pixel if closed and nothing if open.
        if (i + 1 < points_len) {
            line_pixels(self, x, y, coordinate(xs, i + 1, point_size), coordinate(ys, i + 1, point_size), value);
        } else if (close) {
            line_pixels(self, x, y, coordinate(xs, 0, point_size), coordinate(ys, 0, point_size), value);
        }
    }
    mark_dirty(self, b.x1, b.y1, b.x2 + 1, b.y2 + 1);
}

void common_hal_bitmaptools_draw_circle(displayio_bitmap_t* self, int16_t x, int16_t y, int16_t radius,
                                        uint32_t value) {
    int r = radius;
    mark_dirty(self, x - r, y - r, x + r + 1, y + r + 1);
    int cx = std::clamp(int{x}, 0, int{self->width});
    int cy = std::clamp(int{y}, 0, int{self->height});
    // The sign of d decides whether the next column keeps the radius or steps inward. For r = 3, d
    // runs -3, 3, 5, and the offsets drawn are (0, 3), (1, 3) and (2, 2), after which i passes r.
    // A negative radius draws nothing.
    int d = 3 - 2 * r;
    for (int i = 0; i <= r; ++i) {
        // One computed offset gives eight points by mirroring. Some coincide, as when i is 0, and
        // writing the same value twice does no harm.
        const int points[8][2] = {{cx + i, cy + r}, {cx - i, cy + r}, {cx + i, cy - r}, {cx - i, cy - r},
                                  {cx + r, cy + i}, {cx - r, cy + i}, {cx + r, cy - i}, {cx - r, cy - i}};
        for (const auto& p : points) {
            put(self, p[0], p[1], value);
        }
        if (d > 0) {
            d += 4 * (i - r) + 10;
            --r;
        } else {
            d += 4 * i + 6;
        }
    }
}

namespace {

// Indexed by the algorithm's enum value, so the order of the entries matters. Weights are in
// 256ths: the first entry hands on 192 of them in total, the second all 256. The margin of 2 or 1
// cells equals the largest sideways reach of the terms.
constexpr bitmaptools_dither_algorithm_info_t dither_algorithms[] = {
    {5, 2, 32, {{2, 0, 32}, {-1, 1, 32}, {0, 1, 32}, {1, 1, 32}, {0, 2, 32}}},
    {3, 1, 112, {{-1, 1, 48}, {0, 1, 80}, {1, 1, 16}}},
};

bool swapped_space(displayio_colorspace_t cs) {
    return cs == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
}

bool bgr_space(displayio_colorspace_t cs) {
    return cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
}

// Luminance of source row y into cells [mx, mx + width), margins zeroed.
void load_luminance(const displayio_bitmap_t* source, displayio_colorspace_t cs, int y, int16_t* cells, int mx) {
    int w = source->width;
    // The row buffers are reused, so this also clears error left in the margins by an earlier row.
    std::fill(cells, cells + w + 2 * mx, int16_t{0});
    if (cs == DISPLAYIO_COLORSPACE_L8) {
        const uint8_t* row = row_bytes(source, y);
        for (int x = 0; x < w; ++x) {
            cells[mx + x] = row[x];
        }
        return;
    }
    const uint16_t* row = row16(source, y);
    for (int x = 0; x < w; ++x) {
        uint32_t p = swapped_space(cs) ? swap16(row[x]) : row[x];
        // The channels are widened to 8 bits with zeros below, so white arrives as 248, 252 and
        // 248.
        int r = (p >> 8) & 0xF8, g = (p >> 3) & 0xFC, b = (p << 3) & 0xFF;
        if (bgr_space(cs)) {
            // In the BGR orders the top field holds blue, so the two outer channels trade places
            // before weighting.
            std::swap(r, b);
        }
        // The weights add to 261, which makes up for the missing low bits: white gives 65344 >> 8
        // = 255.
        cells[mx + x] = static_cast<int16_t>((78 * r + 154 * g + 29 * b) >> 8);
    }
}

void store_dither_row(displayio_bitmap_t* dest, int y, const uint8_t* out) {
    if (dest->bits_per_value == 16) {
        uint16_t* row = row16(dest, y);
        for (int x = 0; x < dest->width; ++x) {
            // Black and white read the same in either byte order, so no swap is needed.
            row[x] = out[x] ? 0xFFFF : 0x0000;
        }
        return;
    }
    uint8_t* row = row_bytes(dest, y);
    for (int x = 0; x < dest->width; x += 8) {
        uint8_t byte = 0;
        for (int k = 0; k < 8 && x + k < dest->width; ++k) {
            // The leftmost pixel goes into the top bit. With a width of 10, the second byte holds
            // two pixels in bits 7 and 6 and zeros below.
            byte = static_cast<uint8_t>(byte | (out[x + k] << (7 - k)));
        }
        row[x / 8] = byte;
    }
}

}  // namespace

// Turns each pixel black or white and spreads the rounding error over pixels not yet visited.
// Three rows of luminance are in memory, because the terms reach two rows down. The output row is
// sized by the source and read by dest's width, so the two must match.
void common_hal_bitmaptools_dither(displayio_bitmap_t* dest, const displayio_bitmap_t* source,
                                   displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm) {
    check_writable(dest);
    const bitmaptools_dither_algorithm_info_t& info = dither_algorithms[algorithm];
    int w = source->width, h = source->height, mx = info.mx;
    // A margin on both sides catches error sent past the row's ends, so the inner loop needs no
    // edge test.
    size_t cells = static_cast<size_t>(w) + 2 * mx;
    auto* work = m_new<int16_t>(3 * cells);
    auto* out = m_new<uint8_t>(w == 0 ? 1 : w);
    int16_t* rows[3] = {work, work + cells, work + 2 * cells};
    for (int i = 0; i < 3 && i < h; ++i) {
        load_luminance(source, colorspace, i, rows[i], mx);
    }
    int carried = 0;
    for (int y = 0; y < h; ++y) {
        // Odd rows run from right to left, and the terms are mirrored with them through `dir`.
        // This keeps the error from drifting to one side.
        bool reverse = y % 2 == 1;
        int dir = reverse ? -1 : 1;
        for (int i = 0; i < w; ++i) {
            int x = reverse ? w - 1 - i : i;
            // A value of 200 turns white and leaves an error of 200 - 255 = -55. With a weight of
            // 112, the next pixel in the walk receives -55 * 112 / 256 = -24.
            int e = carried + rows[0][mx + x];
            int output = e > 127;
            int a = e - 255 * output;
            out[x] = static_cast<uint8_t>(output);
            for (int t = 0; t < info.count; ++t) {
                const bitmaptools_dither_term_t& term = info.terms[t];
                int16_t& cell = rows[term.dy][mx + x + dir * term.dx];
                cell = static_cast<int16_t>(cell + a * term.dl / 256);
            }
            // Kept apart from the rows because it belongs to the next pixel visited. At a row's
            // end that is the pixel directly below, since the direction turns.
            carried = static_cast<int16_t>(a * info.dl / 256);
        }
        store_dither_row(dest, y, out);
        // The finished row moves to the back and becomes the buffer for row y + 3, while the rows
        // already holding error move up by one. Reloading them here would lose that error.
        std::rotate(rows, rows + 1, rows + 3);
        if (y + 3 < h) {
            load_luminance(source, colorspace, y + 3, rows[2], mx);
        }
    }
    m_free(out);
    m_free(work);
    mark_dirty(dest, 0, 0, dest->width, dest->height);
}

namespace {

// Factors far beyond 1 mean nothing more; bounding them keeps every product
// below in 64 bits.
int64_t factor_of(float f) {
    float bounded = std::clamp(f, -65536.0f, 65536.0f);
    // Factors are held in 256ths: 0.5 becomes 128. The cast drops any finer fraction.
    return static_cast<int64_t>(bounded * 256);
}

// The factors in 256ths and the mode. alphablend copies this per pixel, because a mask changes f2.
struct blend_t {
    int64_t f1, f2;
    bitmaptools_blendmode_t mode;
};

// Both sources' channel values blended, before the division by denom.
int64_t blend_channel(const blend_t& k, int64_t s1, int64_t s2) {
    // The result is 256 times too large. With f1 = 256, f2 = 128, s1 = 200 and s2 = 100, the
    // normal mode gives 12800 + 25600 = 38400 and screen gives 64000 - 10000 = 54000. Divided by a
    // denominator of 256 these are 150 and 210.
    int64_t p1 = k.f1 * s1, p2 = k.f2 * s2;
    if (k.mode == BITMAPTOOLS_BLENDMODE_SCREEN) {
        return p1 + p2 - p1 * p2 / 65536;
    }
    return p2 + p1 * (256 - k.f2) / 256;
}

int64_t blend_denom(const blend_t& k) {
    // The combined weight of the two sources: two factors of 128 give 128 + 128 - 64 = 192. It can
    // be zero or negative, so callers test it before dividing.
    return k.f1 + k.f2 - k.f1 * k.f2 / 256;
}

uint8_t blend_l8(const blend_t& k, bool use1, bool use2, int64_t s1, int64_t s2, uint8_t old) {
    int64_t r;
    if (use1 && use2) {
        int64_t denom = blend_denom(k);
        r = denom <= 0 ? 0 : blend_channel(k, s1, s2) / denom;
    } else if (use1) {
        // A source on its own is scaled by its factor and not divided by a combined weight, so 200
        // at a factor of 128 gives 100.
        r = k.f1 * s1 / 256;
    } else if (use2) {
        r = k.f2 * s2 / 256;
    } else {
        // With both sources skipped, the destination keeps its value.
        return old;
    }
    // Factors above 1 or below 0 can push the result out of a byte, so it is limited before the
    // cast.
    return static_cast<uint8_t>(std::clamp<int64_t>(r, 0, 255));
}

uint32_t scale565(uint32_t p, int64_t f) {
    return static_cast<uint32_t>(((p & 0xF800) * f / 256) | ((p & 0x07E0) * f / 256) | ((p & 0x001F) * f / 256));
}

uint32_t blend_565(const blend_t& k, bool use1, bool use2, uint32_t p1, uint32_t p2, uint32_t old) {
    if (use1 && use2) {
        int64_t denom = blend_denom(k);
        // Without a positive combined weight there is nothing to divide by, and the destination
        // pixel stays.
        if (denom <= 0) {
            return old;
        }
        // The channels are blended on an 8-bit scale, and the return line shifts them back into
        // their 5, 6 and 5 bit fields.
        int64_t r = blend_channel(k, (p1 >> 8) & 0xF8, (p2 >> 8) & 0xF8) / denom;
        int64_t g = blend_channel(k, (p1 >> 3) & 0xFC, (p2 >> 3) & 0xFC) / denom;
        int64_t b = blend_channel(k, (p1 << 3) & 0xFF, (p2 << 3) & 0xFF) / denom;
        return static_cast<uint32_t>(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | ((b >> 3) & 0x1F));
    }
    if (use1) {
        return scale565(p1, k.f1);
    }
    return use2 ? scale565(p2, k.f2) : old;
}

}  // namespace

// Blends source2 over source1 into dest, pixel by pixel. The sources and the mask are read at
// dest's coordinates, so they must cover its size.
void common_hal_bitmaptools_alphablend(displayio_bitmap_t* dest, displayio_bitmap_t* source1,
                                       displayio_bitmap_t* source2, displayio_colorspace_t colorspace, float factor1,
                                       float factor2, bitmaptools_blendmode_t blendmode, uint32_t skip_source1_index,
                                       bool skip_source1_index_none, uint32_t skip_source2_index,
                                       bool skip_source2_index_none, const displayio_bitmap_t* mask) {
    check_writable(dest);
    mark_dirty(dest, 0, 0, dest->width, dest->height);
    blend_t base = {factor_of(factor1), factor_of(factor2), blendmode};
    bool l8 = colorspace == DISPLAYIO_COLORSPACE_L8;
    bool swap = swapped_space(colorspace);
    for (int y = 0; y < dest->height; ++y) {
        // The mask is read as one byte per pixel, whatever the depth of the sources.
        const uint8_t* m = mask == nullptr ? nullptr : row_bytes(mask, y);
        for (int x = 0; x < dest->width; ++x) {
            blend_t k = base;
            uint32_t s1 = l8 ? row_bytes(source1, y)[x] : row16(source1, y)[x];
            uint32_t s2 = l8 ? row_bytes(source2, y)[x] : row16(source2, y)[x];
            // Swapped ahead of the skip tests, so the skip indexes are compared in plain RGB565 or
            // BGR565 order.
            if (swap) {
                s1 = swap16(s1);
                s2 = swap16(s2);
            }
            bool use1 = skip_source1_index_none || s1 != skip_source1_index;
            bool use2 = skip_source2_index_none || s2 != skip_source2_index;
            if (m != nullptr) {
                // A mask value of 0 removes the second source altogether, as if its pixel were
                // skipped.
                use2 = use2 && m[x] != 0;
                // The mask scales the second factor, rounded to nearest for positive factors: 256
                // stays 256 at a mask of 255 and becomes 129 at 128.
                k.f2 = (k.f2 * m[x] + 127) / 255;
            }
            if (l8) {
                uint8_t* d = row_bytes(dest, y) + x;
                *d = blend_l8(k, use1, use2, s1, s2, *d);
                continue;
            }
            uint16_t* d = row16(dest, y) + x;
            // The old value is brought into the same order as the sources, so a kept pixel comes
            // back unchanged after the swap on the way out.
            uint32_t old = swap ? swap16(*d) : *d;
            uint32_t v = blend_565(k, use1, use2, s1, s2, old);
            *d = swap ? swap16(v) : static_cast<uint16_t>(v);
        }
    }
}

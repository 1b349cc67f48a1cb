/*
 * The display core's placement of the root group and its fill. The refresh
 * loops of the display kinds call the fill one chunk at a time; a full-screen
 * render calls it once over the whole area.
 */
#include "shared-module/displayio/legacy/display_core.h"

#include <algorithm>
#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// C++ % keeps the sign of its left operand, so -90 % 360 is -90 and needs 360 added to give 270;
// 450 gives 90 directly.
int normalise_rotation(int rotation) {
    int r = rotation % 360;
    return r < 0 ? r + 360 : r;
}

// Clearing in_group is what lets the group be attached again, since
// displayio_display_core_set_root_group refuses a group whose flag is set.
void detach_root(displayio_display_core_t* self) {
    if (self->current_group == nullptr) {
        return;
    }
    displayio_group_update_transform(self->current_group, nullptr);
    self->current_group->in_group = false;
    self->current_group = nullptr;
}

}  // namespace

// The logical width and height must be stored before this runs. The transform is rebuilt from
// scratch, so no mirror or transpose survives from the previous rotation.
void displayio_display_core_set_rotation(displayio_display_core_t* self, int rotation) {
    self->rotation = static_cast<uint16_t>(normalise_rotation(rotation));
    displayio_buffer_transform_t* t = &self->transform;
    *t = {0, 0, 1, 1, 1, 0, 0, false, false, false};
    if (self->rotation == 180) {
        t->mirror_x = t->mirror_y = true;
    } else if (self->rotation == 270) {
        t->transpose_xy = t->mirror_y = true;
    } else if (displayio_rotation_transposes(self->rotation)) {
        t->transpose_xy = t->mirror_x = true;
    }
    // Undoes the logical swap: at rotation 90 a logical 240x320 display has a native area 320
    // across and 240 down.
    uint16_t across = t->transpose_xy ? self->height : self->width;
    uint16_t down = t->transpose_xy ? self->width : self->height;
    self->area = {0, 0, static_cast<int16_t>(across), static_cast<int16_t>(down), nullptr};
    // A mirrored axis starts at the far edge and steps backwards: with 320 across, x becomes 320
    // and dx -1.
    if (t->mirror_x) {
        t->x = across;
        t->dx = -1;
    }
    if (t->mirror_y) {
        t->y = down;
        t->dy = -1;
    }
}

bool displayio_display_core_set_root_group(displayio_display_core_t* self, displayio_group_t* group) {
    // Must come before the in_group test, because the current root has that flag set itself and
    // would be refused.
    if (group == self->current_group) {
        return true;
    }
    // Tested before anything is detached, so a refused group leaves the old root in place.
    if (group != nullptr && group->in_group) {
        return false;
    }
    detach_root(self);
    if (group != nullptr) {
        displayio_group_update_transform(group, &self->transform);
        group->in_group = true;
        self->current_group = group;
    }
    // Also set when group is null, so that the removal of the old root reaches the panel.
    self->full_refresh = true;
    return true;
}

uint16_t displayio_display_core_get_width(const displayio_display_core_t* self) {
    return self->width;
}

uint16_t displayio_display_core_get_height(const displayio_display_core_t* self) {
    return self->height;
}

bool displayio_display_core_fill_area(displayio_display_core_t* self, const displayio_area_t* area, uint32_t* mask,
                                      uint32_t* buffer) {
    // Without a root group, buffer and mask are left as they were.
    if (self->current_group == nullptr) {
        return false;
    }
    return displayio_group_fill_area(self->current_group, &self->colorspace, area, mask, buffer);
}

void release_display_core(displayio_display_core_t* self) {
    detach_root(self);
}

namespace {

uint32_t pixels_per_word(uint8_t depth) {
    return depth >= 24 ? 1 : 32u / depth;
}

// Pixels that share one byte (and cell) along the packed direction.
uint16_t pixels_per_cell(const _displayio_colorspace_t& cs) {
    // Meaningful only below 8 bits per pixel, which both callers check first: at 16 bits 8 / depth
    // is 0, and the result is used as a divisor. One bit and two bytes per cell give 16.
    return static_cast<uint16_t>((8 / cs.depth) * cs.bytes_per_cell);
}

// Expects v >= 0, because % truncates toward zero: 13 with p 8 gives 8, but -3 would give 0.
// Clipping to an area that starts at 0,0 ensures this.
int16_t round_down(int16_t v, uint16_t p) {
    return static_cast<int16_t>(v - v % p);
}

int16_t round_up(int16_t v, uint16_t p) {
    return v % p == 0 ? v : static_cast<int16_t>(v + p - v % p);
}

uint32_t ceil_div(uint32_t a, uint32_t b) {
    return (a + b - 1) / b;
}

}  // namespace

bool displayio_rotation_transposes(int rotation) {
    int r = normalise_rotation(rotation);
    return r != 0 && r != 180;
}

// The size is stored before the rotation is applied, because the native area is derived from it.
// No redraw is pending afterwards; setting a root group requests one.
void displayio_display_core_construct(displayio_display_core_t* self, uint16_t width, uint16_t height,
                                      int rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word) {
    _displayio_colorspace_t& cs = self->colorspace;
    cs = {};
    cs.depth = static_cast<uint8_t>(color_depth);
    cs.grayscale = grayscale;
    cs.grayscale_bit = static_cast<uint8_t>(8 - color_depth);
    cs.pixels_in_byte_share_row = pixels_in_byte_share_row;
    cs.bytes_per_cell = bytes_per_cell;
    cs.reverse_pixels_in_byte = reverse_pixels_in_byte;
    cs.reverse_bytes_in_word = reverse_bytes_in_word;
    cs.dither = false;
    self->current_group = nullptr;
    self->last_refresh = 0;
    self->full_refresh = false;
    self->refresh_in_progress = false;
    supervisor_start_terminal(width, height);
    self->width = width;
    self->height = height;
    displayio_display_core_set_rotation(self, rotation);
    common_hal_displayio_auto_primary_display();
}

void displayio_display_core_set_rotation_and_update(displayio_display_core_t* self, int rotation) {
    // Compared while self->rotation still holds the old value. Going from 0 to 90 turns 320x240
    // into 240x320, while 90 to 270 keeps the size.
    if (displayio_rotation_transposes(rotation) != displayio_rotation_transposes(self->rotation)) {
        uint16_t w = self->width;
        self->width = self->height;
        self->height = w;
    }
    displayio_display_core_set_rotation(self, rotation);
    // Every display lives in the display slot: the console follows its new size.
    supervisor_stop_terminal();
    supervisor_start_terminal(self->width, self->height);
    if (self->current_group != nullptr) {
        // The rotation rewrote the transform in place, so the group has to be given the new values
        // again.
        displayio_group_update_transform(self->current_group, &self->transform);
    }
    self->full_refresh = true;
}

// A true result must be paired with displayio_display_core_finish_refresh; until then further
// starts return false.
bool displayio_display_core_start_refresh(displayio_display_core_t* self) {
    if (self->refresh_in_progress) {
        return false;
    }
    self->refresh_in_progress = true;
    self->last_refresh = supervisor_ticks_ms64();
    return true;
}

void displayio_display_core_finish_refresh(displayio_display_core_t* self) {
    self->full_refresh = false;
    self->refresh_in_progress = false;
    // Overwrites the start time, so paced refreshes measure their frame age from the end of the
    // last refresh.
    self->last_refresh = supervisor_ticks_ms64();
    if (self->current_group != nullptr) {
        displayio_group_finish_refresh(self->current_group);
    }
}

bool displayio_display_core_clip_area(const displayio_display_core_t* self, const displayio_area_t* area,
                                      displayio_area_t* clipped) {
    if (!displayio_area_compute_overlap(&self->area, area, clipped)) {
        return false;
    }
    clipped->next = nullptr;
    const _displayio_colorspace_t& cs = self->colorspace;
    if (cs.depth >= 8) {
        return true;
    }
    uint16_t p = pixels_per_cell(cs);
    // References pick the axis along which pixels share a byte, so the rounding below edits
    // clipped itself. At 1 bit and one byte per cell, 3..13 becomes 0..16.
    int16_t& lo = cs.pixels_in_byte_share_row ? clipped->x1 : clipped->y1;
    int16_t& hi = cs.pixels_in_byte_share_row ? clipped->x2 : clipped->y2;
    lo = round_down(lo, p);
    // The end may pass the panel's edge: a width of 122 is widened to 128.
    hi = round_up(hi, p);
    return true;
}

namespace {

// The side of the largest power-of-two square within room pixels.
uint32_t square_side(uint32_t room) {
    // Finds the floor of the base-2 logarithm, then halves it: room 256 gives 8 and a side of 16;
    // room 128 gives 7, halved to 3, and a side of 8.
    uint32_t log2 = 0;
    while ((2u << log2) <= room) {
        log2++;
    }
    return 1u << (log2 / 2);
}

// Rows (and columns) of chunks that run along the panel's rows.
void plan_rows(const _displayio_colorspace_t& cs, uint32_t room, uint32_t w, uint32_t* rows, uint32_t* columns) {
    // Reached only when the area exceeds room, so room / w stays below the area's height. At 16
    // bits room is 256: a 100-pixel row gives 2 rows per chunk, a 320-pixel row is cut at 256
    // columns.
    if (w > room) {
        // A row wider than the buffer is split; packed columns stay whole bytes.
        *rows = 1;
        *columns = cs.depth < 8 && cs.pixels_in_byte_share_row ? room - room % pixels_per_cell(cs) : room;
        return;
    }
    *rows = room / w;
}

}  // namespace

// Sizes are counted in pixels that fit the buffer. SH1107 pages are chosen first, so even an area
// that would fit in one chunk is cut into 8-row pages. The clipped area must not be empty, as rows
// and columns are divisors further down.
displayio_chunk_plan_t displayio_display_core_plan_chunks(const displayio_display_core_t* self,
                                                          const displayio_area_t* clipped,
                                                          displayio_chunk_shape_t shape) {
    const _displayio_colorspace_t& cs = self->colorspace;
    uint32_t room = pixels_per_word(cs.depth) * DISPLAYIO_CHUNK_WORDS;
    uint32_t w = displayio_area_width(clipped);
    uint32_t h = displayio_area_height(clipped);
    uint32_t rows = h;
    uint32_t columns = w;
    bool sh1107 = shape == CHUNKS_SH1107;
    bool columns_of_pixels = self->transform.transpose_xy && cs.depth >= 8;
    if (sh1107) {
        rows = 8;
        columns = std::min(w, room / rows);
    } else if (w * h <= room) {
        // One chunk.
    } else if (columns_of_pixels && shape == CHUNKS_BUS) {
        // Tall strips: at 16 bits an area 100 high gets 100 rows by 256 / 100 = 2 columns.
        rows = std::min(h, room);
        columns = room / rows;
    } else if (columns_of_pixels && shape == CHUNKS_SQUARES) {
        // At 16 bits this gives chunks of up to 16x16, which exactly fill the 256 pixels.
        rows = std::min(h, square_side(room));
        columns = std::min(w, room / rows);
    } else {
        plan_rows(cs, room, w, &rows, &columns);
    }
    // When rows equals h no trimming is needed, since displayio_display_core_clip_area has already
    // aligned the height.
    if (!sh1107 && cs.depth < 8 && !cs.pixels_in_byte_share_row && rows < h) {
        // A byte holds a run down a column: whole runs, at least one.
        uint32_t run = 8u / cs.depth;
        // At 1 bit, 13 rows drop to 8, while 3 rows would drop to 0 and are raised to 8.
        rows = std::max(rows - rows % run, run);
        // Raising the rows could overrun the buffer, so the columns are cut again: for 1200 pixels
        // across at 1 bit, 3 rows become 8 and the columns shrink to 4096 / 8 = 512.
        columns = std::min(columns, room / rows);
    }
    displayio_chunk_plan_t plan;
    plan.rows = static_cast<uint16_t>(rows);
    plan.columns = static_cast<uint16_t>(columns);
    plan.count = ceil_div(h, rows) * ceil_div(w, columns);
    // The extra word covers a remainder below 32 pixels; 256 pixels give 9 words, and the largest
    // chunk, 4096 pixels at 1 bit, gives 129.
    plan.mask_words = rows * columns / 32 + 1;
    plan.across_first = shape == CHUNKS_ROWS;
    return plan;
}

// Chunks at the right and bottom edges are cut short by the minimum, so they can be smaller than
// the plan's rows and columns.
void displayio_display_core_first_chunk(const displayio_area_t* clipped, const displayio_chunk_plan_t* plan,
                                        displayio_area_t* chunk) {
    chunk->x1 = clipped->x1;
    chunk->y1 = clipped->y1;
    chunk->x2 = static_cast<int16_t>(std::min<int32_t>(clipped->x1 + plan->columns, clipped->x2));
    chunk->y2 = static_cast<int16_t>(std::min<int32_t>(clipped->y1 + plan->rows, clipped->y2));
    chunk->next = nullptr;
}

// The position comes from *chunk alone, so the caller must pass back the previous chunk unchanged.
// A 40x20 area in 16x16 chunks, walked down first, starts at (0,0), (0,16), (16,0), (16,16),
// (32,0) and (32,16). After the last one *chunk keeps its value.
bool displayio_display_core_next_chunk(const displayio_area_t* clipped, const displayio_chunk_plan_t* plan,
                                       displayio_area_t* chunk) {
    int32_t x1 = chunk->x1;
    int32_t y1 = chunk->y2;
    if (plan->across_first) {
        x1 = chunk->x2;
        y1 = chunk->y1;
        if (x1 >= clipped->x2) {
            x1 = clipped->x1;
            y1 = chunk->y2;
        }
    } else if (y1 >= clipped->y2) {
        y1 = clipped->y1;
        x1 += plan->columns;
    }
    if (x1 >= clipped->x2 || y1 >= clipped->y2) {
        return false;
    }
    chunk->x1 = static_cast<int16_t>(x1);
    chunk->y1 = static_cast<int16_t>(y1);
    chunk->x2 = static_cast<int16_t>(std::min<int32_t>(x1 + plan->columns, clipped->x2));
    chunk->y2 = static_cast<int16_t>(std::min<int32_t>(y1 + plan->rows, clipped->y2));
    return true;
}

// Below 8 bits the division is exact only for chunks aligned to whole bytes: 16x8 pixels at 1 bit
// fill 16 bytes.
uint32_t displayio_display_core_chunk_bytes(const displayio_display_core_t* self, const displayio_area_t* chunk) {
    uint32_t pixels = displayio_area_size(chunk);
    uint8_t depth = self->colorspace.depth;
    return depth < 8 ? pixels / (8u / depth) : pixels * depth / 8;
}

displayio_area_t* displayio_display_core_get_refresh_areas(displayio_display_core_t* self) {
    if (self->full_refresh) {
        // The area is handed out as a list of one, so its link must end the list. The pointer
        // refers into self and is not the caller's to free.
        self->area.next = nullptr;
        return &self->area;
    }
    if (self->current_group == nullptr) {
        return nullptr;
    }
    return displayio_group_get_refresh_areas(self->current_group, nullptr);
}

// The display record lies outside the collected heap, so its root group has to be reported to the
// collector explicitly.
void displayio_display_core_collect_ptrs(displayio_display_core_t* self) {
    gc_collect_ptr(self->current_group);
}

bool displayio_display_core_paced_refresh(displayio_display_core_t* self, uint64_t* last_refresh_call,
                                          bool* first_manual_refresh, bool auto_refresh,
                                          uint32_t target_ms_per_frame, uint32_t maximum_ms_per_real_frame,
                                          void (*refresh)(void* context), void* context) {
    // These cases skip the pacing and the frame-rate check altogether.
    if (auto_refresh || *first_manual_refresh || target_ms_per_frame == UINT32_MAX) {
        *first_manual_refresh = false;
        refresh(context);
        return true;
    }
    uint64_t call = supervisor_ticks_ms64();
    auto elapsed = static_cast<uint32_t>(call - self->last_refresh);
    if (elapsed > maximum_ms_per_real_frame) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Below minimum frame rate"));
    }
    // The call time is stored even when the frame is then dropped, so the next call is measured
    // from this one and can go ahead if it comes within the target.
    uint64_t since_last_call = call - *last_refresh_call;
    *last_refresh_call = call;
    if (since_last_call > target_ms_per_frame) {
        return false;
    }
    // Waits for the next multiple of the target since the last refresh: with target 16 and elapsed
    // 20, the remainder 4 leaves 12 ms. An exact multiple waits a whole frame.
    uint64_t until = call + (target_ms_per_frame - elapsed % target_ms_per_frame);
    uint64_t now = supervisor_ticks_ms64();
    // The clock is read again because time has passed; without the test, until - now would wrap to
    // a huge unsigned delay.
    if (now < until) {
        qx_hal_delay_ms(static_cast<uint32_t>(until - now));
    }
    refresh(context);
    return true;
}

void displayio_display_core_set_auto_refresh(bool* auto_refresh, bool* first_manual_refresh, bool on) {
    *first_manual_refresh = !on;
    // Keeps tick enables and disables balanced when the same state is set twice. The first-manual
    // flag is updated before this, so switching off again still makes the next manual refresh
    // unpaced.
    if (on == *auto_refresh) {
        return;
    }
    if (on) {
        supervisor_enable_tick();
    } else {
        supervisor_disable_tick();
    }
    *auto_refresh = on;
}

// Works through the row in pieces of 256 pixels to keep the stack buffers fixed: a width of 320
// takes 0..256, then 256..320.
void displayio_display_core_fill_row(displayio_display_core_t* self, int16_t y, uint8_t* buffer) {
    constexpr uint16_t piece = 256;  // pixels of a pass: whole mask words, even at 16 bits
    uint16_t width = self->width;
    for (uint32_t x = 0; x < width; x += piece) {
        uint32_t end = std::min<uint32_t>(x + piece, width);
        uint32_t bytes = (end - x) * 2;
        uint32_t pixels[piece / 2];
        uint32_t mask[piece / 32 + 1] = {};
        // Copying through a word array copes with an unaligned buffer, and loading the old pixels
        // first keeps them wherever the layers draw nothing. That is why the fill's result can be
        // ignored.
        std::memcpy(pixels, buffer + x * 2, bytes);
        displayio_area_t row = {static_cast<int16_t>(x), y, static_cast<int16_t>(end), static_cast<int16_t>(y + 1),
                                nullptr};
        (void)displayio_display_core_fill_area(self, &row, mask, pixels);
        std::memcpy(buffer + x * 2, pixels, bytes);
    }
}

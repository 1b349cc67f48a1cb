/*
 * The framebuffer display's refresh: each area is clipped, cut into chunks
 * (squares on a transposed panel, so every chunk row is a real copy), drawn
 * and copied row by row into the frame memory; every row a chunk covers is
 * marked dirty, and one swap pushes them. A copy never reaches past the
 * panel's own bytes of a row, so pixels a byte-aligned area adds beyond the
 * edge never land on a row's trailer or the next row.
 */
#include "shared-bindings/framebufferio/FramebufferDisplay.h"

#include <algorithm>
#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-module/displayio/bus_core.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

namespace {

using self_t = framebufferio_framebufferdisplay_obj_t;

// The framebuffer is still there: a Sharp framebuffer given back zeroes its record.
bool framebuffer_alive(const self_t* self) {
    // Null until the constructor has finished its checks, so a display whose construction failed
    // counts as having no framebuffer and its protocol pointer is not followed.
    if (self->framebuffer == QX_OBJ_NULL) {
        return false;
    }
    // A zeroed record shows up as a null type; a record whose type was set to NoneType counts as
    // gone too.
    const qx_obj_type_t* type = static_cast<const qx_obj_base_t*>(QX_OBJ_TO_PTR(self->framebuffer))->type;
    return type != nullptr && type != &qx_type_NoneType;
}

// Stands in for an optional protocol entry: a null function pointer gives the fallback without
// touching the object.
int int_or(int (*get)(qx_obj_t), qx_obj_t obj, int fallback) {
    return get == nullptr ? fallback : get(obj);
}

bool bool_or(bool (*get)(qx_obj_t), qx_obj_t obj, bool fallback) {
    return get == nullptr ? fallback : get(obj);
}

// Native sizes come from the core's area, so they are valid once construct_core has run.
uint32_t native_width(const self_t* self) {
    return displayio_area_width(&self->core.area);
}

uint32_t native_height(const self_t* self) {
    return displayio_area_height(&self->core.area);
}

// Bytes of a native row's pixels, whole bytes below 8 bits a pixel.
uint32_t row_bytes(const self_t* self, uint32_t pixels) {
    // Rounds up to whole bytes: 400 pixels at 1 bit give 50 bytes, 401 give 51, and 10 pixels at
    // 16 bits give 20.
    return (pixels * self->core.colorspace.depth + 7) / 8;
}

// Copies a drawn chunk into the frame memory, one native row at a time. The source rows are packed
// with no gap between them, while the destination rows lie row_stride bytes apart, so the two
// pointers advance by different amounts.
void copy_chunk(self_t* self, const displayio_area_t* chunk, const uint32_t* buffer) {
    auto* frame = static_cast<uint8_t*>(self->bufinfo.buf);
    const auto* source = reinterpret_cast<const uint8_t*>(buffer);
    // The chunk's left edge must fall on a byte boundary, because row_bytes rounds up: at 1 bit a
    // pixel, x1 = 96 gives byte 12.
    uint32_t first_byte = row_bytes(self, static_cast<uint32_t>(chunk->x1));
    uint32_t len = row_bytes(self, displayio_area_width(chunk));
    // Cuts the copy at the end of the panel's pixels. With 100 pixels at 1 bit a row has 13 bytes;
    // a chunk from 96 to 128 has len 4 and starts at byte 12, so kept is 1. The subtraction is
    // unsigned and relies on first_byte not exceeding the row.
    uint32_t kept = std::min(len, row_bytes(self, native_width(self)) - first_byte);
    for (int32_t y = chunk->y1; y < chunk->y2; y++) {
        std::memcpy(frame + self->first_pixel_offset + static_cast<uint32_t>(y) * self->row_stride + first_byte,
                    source, kept);
        // Steps by the full len rather than kept, since the bytes cut off are still present in the
        // source.
        source += len;
        // Row 10 sets bit 2 of byte 1, the layout swapbuffers expects. Bits are added to the mask,
        // so rows touched by earlier chunks and areas stay marked.
        self->dirty_rows[y >> 3] = static_cast<uint8_t>(self->dirty_rows[y >> 3] | 1u << (y & 7));
    }
}

// Draws one dirty area through a fixed-size stack buffer, however large the area is: the plan
// splits it into chunks, and each is filled and copied before the next is drawn.
void refresh_area(self_t* self, const displayio_area_t* area) {
    displayio_display_core_t* core = &self->core;
    displayio_area_t clipped;
    if (!displayio_display_core_clip_area(core, area, &clipped)) {
        return;
    }
    // The plan must be made from the clipped area, because first_chunk and next_chunk walk that
    // same area with it.
    displayio_chunk_plan_t plan = displayio_display_core_plan_chunks(core, &clipped, CHUNKS_SQUARES);
    uint32_t buffer[DISPLAYIO_CHUNK_WORDS];
    uint32_t mask[DISPLAYIO_CHUNK_MASK_WORDS];
    displayio_area_t chunk;
    displayio_display_core_first_chunk(&clipped, &plan, &chunk);
    do {
        // Both arrays are reused for each chunk and must start at zero, or marks and pixels of the
        // previous chunk would leak into this one. Just the mask words the plan uses are cleared,
        // while the buffer is cleared whole.
        std::memset(mask, 0, plan.mask_words * sizeof(mask[0]));
        std::memset(buffer, 0, sizeof(buffer));
        (void)displayio_display_core_fill_area(core, &chunk, mask, buffer);
        copy_chunk(self, &chunk, buffer);
        // Lets pending background work run between chunks, so a large area does not hold it up
        // until the whole refresh is done.
        background_callback_run_all();
    } while (displayio_display_core_next_chunk(&clipped, &plan, &chunk));
}

// Has the void* signature the guarded refresh calls back with; the context is the display itself.
// The areas form a linked list that ends in null.
void draw_areas(void* context) {
    auto* self = static_cast<self_t*>(context);
    for (const displayio_area_t* area = displayio_display_core_get_refresh_areas(&self->core); area != nullptr;
         area = area->next) {
        refresh_area(self, area);
    }
}

// Does one full refresh: fetch the frame memory, open the refresh, draw the areas, swap once,
// close the refresh. Both the paced manual refresh and the background task come through here,
// hence the void* parameter.
void refresh_display(void* context) {
    auto* self = static_cast<self_t*>(context);
    displayio_display_core_t* core = &self->core;
    if (!framebuffer_alive(self)) {
        return;
    }
    // Asked again at each refresh, so copy_chunk writes to the address the framebuffer reports now
    // and not to one remembered from construction.
    self->framebuffer_protocol->get_bufinfo(self->framebuffer, &self->bufinfo);
    // The buffer is tested first: once start_refresh has succeeded, finish_refresh has to follow,
    // and a missing buffer must not leave a refresh open.
    if (self->bufinfo.buf == nullptr || !displayio_display_core_start_refresh(core)) {
        return;
    }
    // With nothing to draw the refresh is still closed, but the swap is skipped.
    if (displayio_display_core_get_refresh_areas(core) == nullptr) {
        displayio_display_core_finish_refresh(core);
        return;
    }
    // Cleared before drawing so the swap reports the rows of this refresh alone; 240 rows take 30
    // bytes.
    std::memset(self->dirty_rows, 0, (native_height(self) + 7) / 8);
    // No bus is passed, since the pixels go to memory and not over a display bus.
    displayio_display_bus_guarded_refresh(nullptr, core, draw_areas, self);
    // The swap waits until all areas are copied and comes before finish_refresh, so the refresh
    // counts as done after its rows were pushed.
    self->framebuffer_protocol->swapbuffers(self->framebuffer, self->dirty_rows);
    displayio_display_core_finish_refresh(core);
}

// The frame memory must hold every row at the stride after the offset.
void check_frame_length(self_t* self, qx_obj_t framebuffer, uint32_t height) {
    // Needs the core, first_pixel_offset and row_stride set beforehand, and leaves self->bufinfo
    // filled as a side effect.
    self->framebuffer_protocol->get_bufinfo(framebuffer, &self->bufinfo);
    // The last row needs its pixels but not the rest of its stride. With offset 0, stride 52, 240
    // rows and 50 pixel bytes a row, that is 52 * 239 + 50 = 12478 bytes. The size_t operand makes
    // the product a size_t one.
    size_t needed = self->first_pixel_offset + size_t{self->row_stride} * (height - 1) + row_bytes(self, native_width(self));
    (void)qx_arg_validate_length_min(self->bufinfo.len, needed, QX_QSTR_framebuffer);
}

void construct_core(self_t* self, const framebuffer_p_t* p, qx_obj_t fb) {
    // Read ahead of the other properties because the grayscale default depends on it: a 1-bit
    // framebuffer that does not say otherwise is taken as grayscale, a 16-bit one is not.
    int depth = int_or(p->get_color_depth, fb, 16);
    displayio_display_core_construct(
        &self->core, static_cast<uint16_t>(p->get_width(fb)), static_cast<uint16_t>(p->get_height(fb)), 0,
        static_cast<uint16_t>(depth), bool_or(p->get_grayscale, fb, depth < 8),
        bool_or(p->get_pixels_in_byte_share_row, fb, false),
        static_cast<uint8_t>(int_or(p->get_bytes_per_cell, fb, 2)), bool_or(p->get_reverse_pixels_in_byte, fb, false),
        bool_or(p->get_reverse_pixels_in_word, fb, false));
}

}  // namespace

void common_hal_framebufferio_framebufferdisplay_construct(self_t* self, qx_obj_t framebuffer, int rotation,
                                                           bool auto_refresh) {
    // These fields get harmless values before the first call that can raise, so a half-built
    // record neither refreshes in the background nor holds a stale mask pointer.
    self->auto_refresh = false;
    self->dirty_rows = nullptr;
    // Set once the display is whole: a construction that fails leaves the framebuffer alone.
    self->framebuffer = QX_OBJ_NULL;
    const auto* p = static_cast<const framebuffer_p_t*>(
        qx_proto_get_or_throw(QX_QSTR_protocol_framebuffer, framebuffer));
    self->framebuffer_protocol = p;
    // Must come before the stride and length steps, which read the area and depth from the core.
    construct_core(self, p, framebuffer);
    self->first_pixel_offset = static_cast<uint16_t>(int_or(p->get_first_pixel_offset, framebuffer, 0));
    int stride = int_or(p->get_row_stride, framebuffer, 0);
    // Zero or a negative stride means rows packed without a gap.
    self->row_stride = stride > 0 ? static_cast<uint32_t>(stride) : row_bytes(self, native_width(self));
    // Checked before the mask is allocated, so a framebuffer that is too short raises with no
    // port-heap memory left behind.
    check_frame_length(self, framebuffer, native_height(self));
    self->dirty_rows = static_cast<uint8_t*>(port_malloc_zero((native_height(self) + 7) / 8, false));
    if (self->dirty_rows == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    self->first_manual_refresh = !auto_refresh;
    // The clamp keeps the division below from dividing by zero and its result at 1 ms or more; the
    // default 60 frames gives 16 ms.
    self->native_frames_per_second =
        static_cast<uint16_t>(std::clamp(int_or(p->get_native_frames_per_second, framebuffer, 60), 1, 1000));
    self->native_ms_per_frame = static_cast<uint16_t>(1000 / self->native_frames_per_second);
    self->last_refresh_call = 0;
    self->framebuffer = framebuffer;
    if (rotation != 0) {
        displayio_display_core_set_rotation_and_update(&self->core, rotation);
    }
    // Comes last, because with auto refresh on the background task may draw, and by then the mask,
    // stride and framebuffer are all in place.
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, auto_refresh);
}

bool common_hal_framebufferio_framebufferdisplay_refresh(self_t* self, uint32_t target_ms_per_frame,
                                                         uint32_t maximum_ms_per_real_frame) {
    return displayio_display_core_paced_refresh(&self->core, &self->last_refresh_call, &self->first_manual_refresh,
                                                self->auto_refresh, target_ms_per_frame, maximum_ms_per_real_frame,
                                                refresh_display, self);
}

void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self_t* self, bool on) {
    displayio_display_core_set_auto_refresh(&self->auto_refresh, &self->first_manual_refresh, on);
}

// Returns -1.0 when the framebuffer has no brightness entry.
float common_hal_framebufferio_framebufferdisplay_get_brightness(self_t* self) {
    const framebuffer_p_t* p = self->framebuffer_protocol;
    return p->get_brightness == nullptr ? -1.0f : p->get_brightness(self->framebuffer);
}

bool common_hal_framebufferio_framebufferdisplay_set_brightness(self_t* self, float value) {
    const framebuffer_p_t* p = self->framebuffer_protocol;
    return p->set_brightness != nullptr && p->set_brightness(self->framebuffer, value);
}

// Auto refresh goes off first so the background task stops drawing. The framebuffer is given back
// if it is still there, then the mask is freed from the port heap, and the NoneType type marks the
// slot as unused.
void release_framebufferdisplay(self_t* self) {
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
    release_display_core(&self->core);
    if (framebuffer_alive(self)) {
        self->framebuffer_protocol->deinit(self->framebuffer);
    }
    port_free(self->dirty_rows);
    self->dirty_rows = nullptr;
    self->base.type = &qx_type_NoneType;
}

// Keeps the display across a reset as long as its framebuffer still exists; otherwise the display
// is released with it.
void framebufferio_framebufferdisplay_reset(self_t* self) {
    if (!framebuffer_alive(self)) {
        release_framebufferdisplay(self);
        return;
    }
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, true);
    // The program's root group goes with its heap; the next picture is whole.
    (void)displayio_display_core_set_root_group(&self->core, nullptr);
    self->core.full_refresh = true;
}

// Draws when more than native_ms_per_frame has passed since the last refresh: at 16 ms, the
// earliest is 17 ms after it.
void framebufferio_framebufferdisplay_background(self_t* self) {
    if (!self->auto_refresh || supervisor_ticks_ms64() - self->core.last_refresh <= self->native_ms_per_frame) {
        return;
    }
    // Background work is allowed for the length of the refresh, which runs callbacks between
    // chunks, and prevented again afterwards. The two calls must stay paired around it.
    background_callback_allow();
    refresh_display(self);
    background_callback_prevent();
}

void framebufferio_framebufferdisplay_collect_ptrs(self_t* self) {
    // The record lives in the display slot, so the collector has to be told of the objects it
    // refers to. The dirty-row mask is port-heap memory and needs no marking.
    gc_collect_ptr(QX_OBJ_TO_PTR(self->framebuffer));
    displayio_display_core_collect_ptrs(&self->core);
}

/*
 * The Sharp and JDI memory LCD framebuffer. A swap sends one frame inside
 * one chip-select window: the mode byte with VCOM toggled, each dirty row
 * from its address byte to its trailer (runs of dirty rows go out as one
 * write, since they lie back to back), then the closing zeros from constant
 * memory. A bus another user holds drops the frame.
 */
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-module/displayio/bus_core.h"
#include "supervisor/port.h"

namespace {

constexpr uint8_t sharp_mode = 0x80;
constexpr uint8_t jdi_mode = 0x90;
constexpr uint8_t vcom_bit = 0x40;
constexpr uint8_t closing_zeros[2] = {0, 0};

// Swaps nibbles, then bit pairs, then neighbouring bits, which mirrors the byte: 0x01 goes through
// 0x10 and 0x40 to 0x80.
uint8_t reversed_bits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Row 10 is bit 2 of mask byte 1. While full_refresh is set the mask is not read.
bool row_is_dirty(const sharpdisplay_framebuffer_obj_t* self, const uint8_t* mask, uint32_t row) {
    return self->full_refresh || (mask[row >> 3] & (1u << (row & 7))) != 0;
}

// Raises MemoryError before bufinfo is touched, so buf stays null and a later get_bufinfo tries
// again.
void allocate_frame_memory(sharpdisplay_framebuffer_obj_t* self) {
    uint32_t stride = sharpdisplay_framebuffer_row_stride(self);
    size_t len = size_t{stride} * self->height + 2;
    auto* frame = static_cast<uint8_t*>(port_malloc_zero(len, true));
    if (frame == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    frame[0] = self->jdi_display ? jdi_mode : sharp_mode;
    // Addresses count from 1 and are written only here, so drawing code must leave them intact.
    // Row 0 gets 0x80 on Sharp, 0x01 on JDI. Pixels and trailers are already zero from the
    // allocation.
    for (uint32_t r = 0; r < self->height; r++) {
        auto address = static_cast<uint8_t>(r + 1);
        frame[1 + r * stride] = self->jdi_display ? address : reversed_bits(address);
    }
    self->bufinfo = {frame, len, 'B'};
    // The panel has not seen this memory yet, so the first swap must ignore the caller's mask.
    self->full_refresh = true;
}

}  // namespace

// Pixels round up to whole bytes, plus address and trailer: 9 pixels take 2 + 2 bytes on Sharp, 5
// + 2 on JDI.
uint32_t sharpdisplay_framebuffer_row_stride(const sharpdisplay_framebuffer_obj_t* self) {
    uint32_t pixel_bytes = self->jdi_display ? (self->width + 1u) / 2 : (self->width + 7u) / 8;
    return pixel_bytes + 2;
}

void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t* self, busio_spi_obj_t* spi,
                                                   const mcu_pin_obj_t* chip_select, uint32_t baudrate,
                                                   uint16_t width, uint16_t height, bool jdi_display) {
    self->bus = spi;
    self->baudrate = baudrate;
    self->width = width;
    self->height = height;
    self->jdi_display = jdi_display;
    // Must precede the allocation, which can raise; a null buf makes swaps return early.
    self->bufinfo = {nullptr, 0, 'B'};
    (void)common_hal_digitalio_digitalinout_construct(&self->chip_select, chip_select);
    self->chip_select.base.type = &digitalio_digitalinout_type;
    // Active high: the panel stays deselected until a frame, so other
    // traffic on a shared bus never reaches it.
    (void)common_hal_digitalio_digitalinout_switch_to_output(&self->chip_select, false, DRIVE_MODE_PUSH_PULL);
    allocate_frame_memory(self);
}

void common_hal_sharpdisplay_framebuffer_get_bufinfo(sharpdisplay_framebuffer_obj_t* self,
                                                     qx_buffer_info_t* bufinfo) {
    if (self->bufinfo.buf == nullptr) {
        allocate_frame_memory(self);
    }
    if (bufinfo != nullptr) {
        *bufinfo = self->bufinfo;
    }
}

void sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t* self, const uint8_t* dirty_row_bitmask) {
    // The buffer test comes first, so no early return holds the lock. A dropped frame leaves
    // full_refresh and the VCOM bit as they were.
    if (self->bufinfo.buf == nullptr || !common_hal_busio_spi_try_lock(self->bus)) {
        return;
    }
    auto* frame = static_cast<uint8_t*>(self->bufinfo.buf);
    uint32_t stride = sharpdisplay_framebuffer_row_stride(self);
    (void)common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    common_hal_digitalio_digitalinout_set_value(&self->chip_select, true);
    // The toggle is kept in the frame memory, so Sharp alternates 0xC0 and 0x80, even when no row
    // is dirty.
    frame[0] ^= vcom_bit;
    (void)common_hal_busio_spi_write(self->bus, frame, 1);
    // With 8 rows and 2, 3, 4 and 6 dirty, this writes three strides from row 2, then one from row
    // 6.
    for (uint32_t r = 0; r < self->height;) {
        uint32_t end = r;
        while (end < self->height && row_is_dirty(self, dirty_row_bitmask, end)) {
            end++;
        }
        if (end > r) {
            (void)common_hal_busio_spi_write(self->bus, frame + 1 + r * stride, (end - r) * stride);
        }
        // Row end is either clean or past the last row, so skipping it loses nothing and
        // guarantees progress on an empty run.
        r = end + 1;
    }
    (void)common_hal_busio_spi_write(self->bus, closing_zeros, self->jdi_display ? 2 : 1);
    // Deselect before unlocking, or the next bus user's bytes could reach the panel.
    common_hal_digitalio_digitalinout_set_value(&self->chip_select, false);
    common_hal_busio_spi_unlock(self->bus);
    self->full_refresh = false;
}

void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t* self) {
    // The final memset clears the type, so a second deinit returns here.
    if (self->base.type != &sharpdisplay_framebuffer_type) {
        return;
    }
    // Only a bus held inside the record is shut down; a shared one stays with its owner.
    if (self->bus == &self->inline_bus) {
        common_hal_busio_spi_deinit(self->bus);
    }
    common_hal_digitalio_digitalinout_deinit(&self->chip_select);
    port_free(self->bufinfo.buf);
    std::memset(static_cast<void*>(self), 0, sizeof(*self));
}

void common_hal_sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t* self) {
    displayio_display_bus_keep_spi(&self->bus, &self->inline_bus);
}

// Only the bus needs reporting to the collector, since the frame memory lies in the port heap.
void common_hal_sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t* self) {
    gc_collect_ptr(self->bus);
}

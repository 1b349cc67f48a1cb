/*
 * FramebufferDisplay: the layer tree drawn into a framebuffer's memory image
 * chunk by chunk, the rows it touched collected in a mask and pushed with
 * one swap. The record lives in the display slot; the dirty-row mask, one
 * bit a native row, lives in the port heap beside it, so no stack buffer is
 * sized by the panel.
 */
#pragma once

#include <cstdint>

#include "shared-module/displayio/legacy/display_core.h"
#include "shared-module/framebufferio/framebuffer_protocol.h"

struct framebufferio_framebufferdisplay_obj_t {
    qx_obj_base_t base;
    displayio_display_core_t core;
    qx_obj_t framebuffer;
    const framebuffer_p_t* framebuffer_protocol;
    qx_buffer_info_t bufinfo;
    uint8_t* dirty_rows;  // (native height + 7) / 8 bytes
    uint64_t last_refresh_call;
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint16_t first_pixel_offset;
    uint32_t row_stride;
    bool auto_refresh;
    bool first_manual_refresh;
};

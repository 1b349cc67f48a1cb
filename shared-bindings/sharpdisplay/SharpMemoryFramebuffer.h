// sharpdisplay.SharpMemoryFramebuffer: the type and its operations.
#pragma once

#include "shared-module/framebufferio/framebuffer_protocol.h"
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

extern const qx_obj_type_t sharpdisplay_framebuffer_type;
extern const framebuffer_p_t sharpdisplay_framebuffer_proto;

// chip_select is a free pin; the frame memory is made at once (MemoryError
// when the port heap has no room for it).
void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t* self, busio_spi_obj_t* spi,
                                                   const mcu_pin_obj_t* chip_select, uint32_t baudrate,
                                                   uint16_t width, uint16_t height, bool jdi_display);
void common_hal_sharpdisplay_framebuffer_get_bufinfo(sharpdisplay_framebuffer_obj_t* self,
                                                     qx_buffer_info_t* bufinfo);
void sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t* self, const uint8_t* dirty_row_bitmask);
void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t* self);
// End of a program while a display uses it: a heap SPI object moves into the record.
void common_hal_sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t* self);
void common_hal_sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t* self);
// Bytes from one row's address byte to the next.
uint32_t sharpdisplay_framebuffer_row_stride(const sharpdisplay_framebuffer_obj_t* self);

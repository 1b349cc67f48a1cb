/*
 * The Sharp (1 bit a pixel) and JDI (4 bits) memory LCDs on SPI with an
 * active-high chip select. The frame memory is the wire format itself: the
 * mode byte (VCOM in bit 0x40, toggled every frame), then per row its
 * address byte, its pixels and a zero trailer; a swap sends the mode byte,
 * the dirty rows as they lie, and the closing zeros. The record lives in the
 * display bus slot and its frame memory in the port heap, so both outlive
 * the program that made them.
 */
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/SPI.h"
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

struct sharpdisplay_framebuffer_obj_t {
    qx_obj_base_t base;
    busio_spi_obj_t* bus;
    busio_spi_obj_t inline_bus;
    digitalio_digitalinout_obj_t chip_select;  // active high
    qx_buffer_info_t bufinfo;                  // buf null until first use
    uint16_t width;
    uint16_t height;
    uint32_t baudrate;
    bool full_refresh;  // send every row at the next swap
    bool jdi_display;
};

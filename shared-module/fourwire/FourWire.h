/*
 * FourWire: a display controller on SPI clock and data plus optional
 * data/command, chip-select and reset pins. Without a data/command pin the
 * bus runs in 9-bit mode: each byte goes out as a word whose first bit says
 * command (0) or data (1), the words packed back to back into 8-bit SPI
 * writes. The record lives in the display bus slot; its pins are port-heap
 * objects it owns, and at the end of a program a heap SPI object it uses is
 * moved into inline_bus, which it then owns.
 */
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/SPI.h"
#include "py/obj.h"
#include "shared-module/displayio/bus_core.h"

struct fourwire_fourwire_obj_t {
    qx_obj_base_t base;
    busio_spi_obj_t* bus;
    busio_spi_obj_t inline_bus;
    qx_obj_t command;  // DigitalInOut-protocol objects, or None
    qx_obj_t chip_select;
    qx_obj_t reset;
    uint32_t frequency;
    uint8_t polarity;
    uint8_t phase;
    bool own_command;
    bool own_chip_select;
    bool own_reset;
};

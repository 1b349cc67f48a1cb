/*
 * SPIDevice: locks, configures and selects one device on an SPI bus around
 * a `with` block. It talks to the bus only through Python method calls, so
 * busio, bitbangio and any object with those methods serve. The bus is
 * never left locked: an error while configuring on entry, or while sending
 * the extra clocks on exit, unlocks the bus before it goes on.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

struct brindlex_bus_device_spidevice_obj_t {
    qx_obj_base_t base;
    qx_obj_t spi;
    uint32_t baudrate;
    uint8_t polarity;
    uint8_t phase;
    uint8_t extra_clocks;
    qx_obj_t chip_select;  // a DigitalInOut, or None
    bool cs_active_value;
};

// Puts a given chip select at its inactive level at once.
void common_hal_brindlex_bus_device_spidevice_construct(brindlex_bus_device_spidevice_obj_t* self, qx_obj_t spi,
                                                        qx_obj_t chip_select, bool cs_active_value,
                                                        uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                                        uint8_t extra_clocks);
// Answers the bus, locked, configured and with the device selected.
qx_obj_t common_hal_brindlex_bus_device_spidevice_enter(brindlex_bus_device_spidevice_obj_t* self);
void common_hal_brindlex_bus_device_spidevice_exit(brindlex_bus_device_spidevice_obj_t* self);

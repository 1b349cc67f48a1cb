/*
 * SPI in software on any three pins, through the DigitalInOut protocol and
 * microsecond busy-waits on the main thread; all four modes, MSB first.
 * Missing pins and bad arguments are refused before a line moves.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct bitbangio_spi_obj_t {
    qx_obj_base_t base;
    qx_obj_t clock;  // DigitalInOut; none once de-initialised
    qx_obj_t mosi;   // DigitalInOut or None
    qx_obj_t miso;
    uint32_t delay_half;  // microseconds
    bool has_miso : 1;
    bool has_mosi : 1;
    bool polarity : 1;
    bool phase : 1;
    volatile bool locked;
    bool own_clock;
    bool own_mosi;
    bool own_miso;
};

void shared_module_bitbangio_spi_construct(bitbangio_spi_obj_t* self, qx_obj_t clock, qx_obj_t mosi, qx_obj_t miso);
bool shared_module_bitbangio_spi_deinited(const bitbangio_spi_obj_t* self);
void shared_module_bitbangio_spi_deinit(bitbangio_spi_obj_t* self);
void shared_module_bitbangio_spi_configure(bitbangio_spi_obj_t* self, uint32_t baudrate, uint8_t polarity,
                                           uint8_t phase, uint8_t bits);
bool shared_module_bitbangio_spi_try_lock(bitbangio_spi_obj_t* self);
bool shared_module_bitbangio_spi_has_lock(const bitbangio_spi_obj_t* self);
void shared_module_bitbangio_spi_unlock(bitbangio_spi_obj_t* self);
// Transfers raise "No %q pin" when a needed line is missing; they answer
// false when the bus failed.
bool shared_module_bitbangio_spi_write(bitbangio_spi_obj_t* self, const uint8_t* data, size_t len);
bool shared_module_bitbangio_spi_read(bitbangio_spi_obj_t* self, uint8_t* data, size_t len, uint8_t write_value);
bool shared_module_bitbangio_spi_transfer(bitbangio_spi_obj_t* self, const uint8_t* out, uint8_t* in, size_t len);

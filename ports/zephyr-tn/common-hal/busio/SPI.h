/*
 * busio.SPI: the asynchronous SPI bus object run as blocking calls. Each
 * transfer starts with the object's own done flag and is waited for while
 * background work runs; Ctrl-C lets the transfer finish before it raises.
 */
#pragma once

#include "ports/zephyr-tn/common-hal/async_spi/SPI.h"

struct busio_spi_obj_t {
    qx_obj_base_t base;
    async_spi_spi_obj_t async_spi;
    zinnworth_async_flag_t done;
    void* sent;          // cleared at construction, not otherwise used
    void* sent_context;
};

// The object's type is the caller's to set.
void common_hal_busio_spi_construct(busio_spi_obj_t* self, const mcu_pin_obj_t* clock, const mcu_pin_obj_t* mosi,
                                    const mcu_pin_obj_t* miso, bool half_duplex);
bool common_hal_busio_spi_deinited(const busio_spi_obj_t* self);
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t* self);
void common_hal_busio_spi_deinit(busio_spi_obj_t* self);
bool common_hal_busio_spi_configure(busio_spi_obj_t* self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits);
bool common_hal_busio_spi_try_lock(busio_spi_obj_t* self);
bool common_hal_busio_spi_has_lock(const busio_spi_obj_t* self);
void common_hal_busio_spi_unlock(busio_spi_obj_t* self);
uint32_t common_hal_busio_spi_get_frequency(const busio_spi_obj_t* self);
// Blocking transfers: false when the driver reported a failure.
bool common_hal_busio_spi_write(busio_spi_obj_t* self, const uint8_t* data, size_t len);
bool common_hal_busio_spi_read(busio_spi_obj_t* self, uint8_t* data, size_t len, uint8_t write_value);
bool common_hal_busio_spi_transfer(busio_spi_obj_t* self, const uint8_t* out, uint8_t* in, size_t len);
// Tries the lock until it is taken (true), `timeout_ms` passed or an
// exception is pending.
bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t* self, uint32_t timeout_ms);

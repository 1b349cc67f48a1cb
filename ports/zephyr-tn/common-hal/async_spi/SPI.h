/*
 * The SPI bus over the RTOS driver's asynchronous transceive, shared by
 * async_spi.SPI (awaitable transfers) and busio.SPI (blocking ones, which
 * embed this object). A transfer reports its end through a one-byte done
 * flag that the completion sets in interrupt context.
 *
 * Two configuration records: the driver caches the one it applied by
 * address, so a change of settings goes to the idle record, which then
 * becomes the active one; the record the driver used last is never
 * rewritten. The buffer descriptors live here and must not move while a
 * transfer runs.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "supervisor/shared/async.h"
#include "zephyr/device.h"
#include "zephyr/drivers/spi.h"

struct mcu_pin_obj_t;

struct async_spi_spi_obj_t {
    qx_obj_base_t base;
    zinnworth_async_lock_obj_t lock;
    const device* spi_device;  // null once de-initialised
    bool dynamic;              // taken from the broker, given back at deinit
    spi_config config[2];
    uint8_t active_config;
    const mcu_pin_obj_t* clock;
    const mcu_pin_obj_t* mosi;
    const mcu_pin_obj_t* miso;
    zinnworth_async_flag_t* done;  // the transfer in flight's flag, null when idle
    std::atomic<int> result;
    spi_buf tx_buf;
    spi_buf rx_buf;
    spi_buf_set tx;
    spi_buf_set rx;
    uint8_t* fill;  // port heap: what reads send
    size_t fill_len;
};

// Operation word: 8-bit words, mode 0.
constexpr uint16_t async_spi_default_operation = 256;
constexpr uint32_t async_spi_default_frequency = 100000;

void common_hal_async_spi_spi_construct(async_spi_spi_obj_t* self, const mcu_pin_obj_t* clock,
                                        const mcu_pin_obj_t* mosi, const mcu_pin_obj_t* miso);
void common_hal_async_spi_spi_construct_from_device(async_spi_spi_obj_t* self, const device* dev);
bool common_hal_async_spi_spi_deinited(const async_spi_spi_obj_t* self);
void common_hal_async_spi_spi_mark_deinit(async_spi_spi_obj_t* self);
void common_hal_async_spi_spi_deinit(async_spi_spi_obj_t* self);
void common_hal_async_spi_spi_configure(async_spi_spi_obj_t* self, uint32_t baudrate, uint8_t polarity,
                                        uint8_t phase, uint8_t bits);
zinnworth_async_lock_obj_t* common_hal_async_spi_spi_get_lock(async_spi_spi_obj_t* self);
uint32_t common_hal_async_spi_spi_get_frequency(const async_spi_spi_obj_t* self);

// Start a transfer that sets `done` when over; the context is always null.
void* common_hal_async_spi_spi_write_start(async_spi_spi_obj_t* self, const uint8_t* buf, size_t len,
                                           zinnworth_async_flag_t* done);
void* common_hal_async_spi_spi_readinto_start(async_spi_spi_obj_t* self, uint8_t* buf, size_t len,
                                              uint8_t write_value, zinnworth_async_flag_t* done);
void* common_hal_async_spi_spi_write_readinto_start(async_spi_spi_obj_t* self, const uint8_t* out, uint8_t* in,
                                                    size_t len, zinnworth_async_flag_t* done);
// After `done` is set: true when the transfer succeeded (or `done` is not the
// one in flight); forgets it.
bool common_hal_async_spi_spi_transfer_finish(async_spi_spi_obj_t* self, void* context,
                                              zinnworth_async_flag_t* done);
// The same, raising the driver's error.
void common_hal_async_spi_spi_transfer_end(async_spi_spi_obj_t* self, void* context, zinnworth_async_flag_t* done);
// Waits until the transfer of `done` is over.
void common_hal_async_spi_spi_transfer_cancel(async_spi_spi_obj_t* self, void* context,
                                              zinnworth_async_flag_t* done);

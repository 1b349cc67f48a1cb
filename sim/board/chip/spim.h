/*
 * The chip's SPI controllers (SPIM2 and SPIM3) as their RTOS driver drives
 * them, modelled at the transfer level: a transfer exchanges its bytes with
 * the outside parts on the routed pads, writes its SCK/MOSI/MISO edges to the
 * pads with times taken from the clock it runs at, and completes, in
 * interrupt context, when board time reaches the end of its last clock.
 *
 * As the real driver does, the model caches the configuration it applied by
 * the record's address: a transfer handed the same record is not
 * re-configured, even when the caller changed the record in place.
 *
 * The clock on the wire is the fastest the controller can make at or below
 * the requested frequency (125 kHz ... 8 MHz in powers of two, SPIM3 also
 * 16 and 32 MHz); a request below 125 kHz runs at 125 kHz. Words other than
 * 8 bits, target mode and the loop-back mode are refused with -EINVAL.
 */
#pragma once

#include <cstdint>

#include "zephyr/drivers/spi.h"

constexpr uint32_t tn_spim2_reg = 0x40023000;
constexpr uint32_t tn_spim3_reg = 0x4002F000;

using tn_spim_done_fn = void (*)(void* ctx, int result);

// Starts a transfer; `done` runs in interrupt context when it is over.
// Negative when it cannot start (done is then never called).
int tn_spim_transceive(uint32_t reg, const spi_config* config, const spi_buf_set* tx, const spi_buf_set* rx,
                       tn_spim_done_fn done, void* ctx);
// Forgets the cached configuration.
int tn_spim_release(uint32_t reg, const spi_config* config);
// The controller's power (the driver's init and deinit); a transfer on a
// controller that is off fails with -ENODEV.
void tn_spim_power(uint32_t reg, bool on);

// Error injection for tests, 0 to clear: every call answers `code` at once,
// or every transfer runs and completes with `code`.
void tn_spim_fail_calls(uint32_t reg, int code);
void tn_spim_fail_transfers(uint32_t reg, int code);

struct tn_spim_stats {
    uint32_t applies;        // configurations applied (a new record)
    uint32_t frequency;      // the clock on the wire of the last applied one
    uint16_t operation;      // its operation word
    uint32_t transfers;      // transfers run
    uint64_t bytes;          // bytes moved
};
tn_spim_stats tn_spim_stats_of(uint32_t reg);
// Every controller off, nothing cached, knobs and counts cleared (tests).
void tn_spim_reset();

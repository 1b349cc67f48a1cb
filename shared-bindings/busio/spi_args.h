/*
 * The argument forms every SPI class shares (busio.SPI, async_spi.SPI,
 * bitbangio.SPI): configure's keywords with their ranges, and the buffer
 * slices of readinto, write and write_readinto in bytes. Each parser takes
 * the method's arguments after self.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/obj.h"

struct spi_settings_t {
    uint32_t baudrate;
    uint8_t polarity;
    uint8_t phase;
    uint8_t bits;
};

// What one transfer moves: `out` and `in` are null where the method has none.
struct spi_transfer_t {
    const uint8_t* out;
    uint8_t* in;
    size_t len;
    uint8_t write_value;
};

// A constructor's arguments: clock (required), MOSI and MISO (None by
// default), and busio's keyword half_duplex when asked for.
enum { SPI_ARG_clock, SPI_ARG_MOSI, SPI_ARG_MISO, SPI_ARG_half_duplex };
void spi_constructor_args(size_t n_args, size_t n_kw, const qx_obj_t* all_args, bool with_half_duplex,
                          qx_arg_val_t* out);

spi_settings_t spi_settings_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args, qx_int_t min_baudrate);
spi_transfer_t spi_write_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args);
spi_transfer_t spi_readinto_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args);
spi_transfer_t spi_write_readinto_from_args(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args);

[[noreturn]] void spi_raise_lock_required();
// A transfer the bus reported as failed: OSError EIO.
void spi_check_transfer(bool ok);
// A controller without the data line a transfer needs: ValueError "No %q pin".
[[noreturn]] void spi_raise_no_pin(qstr line);

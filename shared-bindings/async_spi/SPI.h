/*
 * async_spi.SPI's Python face, and what busio.SPI shares with it: the pin
 * arguments of the constructors and the refusal of a transfer on a data
 * line the bus lacks.
 */
#pragma once

#include "ports/zephyr-tn/common-hal/async_spi/SPI.h"
#include "py/argcheck.h"
#include "py/obj.h"
#include "shared-bindings/busio/spi_args.h"

extern const qx_obj_type_t async_spi_spi_type;

struct async_spi_pins_t {
    const mcu_pin_obj_t* clock;
    const mcu_pin_obj_t* mosi;
    const mcu_pin_obj_t* miso;
};

// clock (required), MOSI and MISO from parsed arguments, each a free pin;
// at least one data pin.
async_spi_pins_t async_spi_pins_from_args(const qx_arg_val_t* clock_mosi_miso, qstr mosi_name, qstr miso_name);
void async_spi_check_lines(const async_spi_spi_obj_t* self, const spi_transfer_t& transfer);

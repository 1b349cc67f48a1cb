// busio.SPI's Python face and the check other modules use for a bus argument.
#pragma once

#include "ports/zephyr-tn/common-hal/busio/SPI.h"
#include "py/obj.h"

extern const qx_obj_type_t busio_spi_type;

// The object when it is a busio.SPI, else the standard type error.
busio_spi_obj_t* validate_obj_is_spi_bus(qx_obj_t obj, qstr arg_name);

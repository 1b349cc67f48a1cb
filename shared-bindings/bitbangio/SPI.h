// bitbangio.SPI's Python face.
#pragma once

#include "py/obj.h"
#include "shared-module/bitbangio/SPI.h"

extern const qx_obj_type_t bitbangio_spi_type;

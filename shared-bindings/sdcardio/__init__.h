// The sdcardio module: SD cards in SPI mode.
#pragma once

struct qx_obj_module_t;
extern const qx_obj_module_t sdcardio_module;

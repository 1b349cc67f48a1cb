// fourwire.FourWire: the type and the transport operations displays copy.
#pragma once

#include "shared-module/fourwire/FourWire.h"

extern const qx_obj_type_t fourwire_fourwire_type;

// Pins are Pin objects or None.
void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t* self, busio_spi_obj_t* spi, qx_obj_t command,
                                            qx_obj_t chip_select, qx_obj_t reset, uint32_t baudrate,
                                            uint8_t polarity, uint8_t phase);
void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t* self);
bool common_hal_fourwire_fourwire_reset(qx_obj_t self);
bool common_hal_fourwire_fourwire_bus_free(qx_obj_t self);
bool common_hal_fourwire_fourwire_begin_transaction(qx_obj_t self);
void common_hal_fourwire_fourwire_send(qx_obj_t self, display_byte_type_t kind, display_chip_select_behavior_t cs,
                                       const uint8_t* data, uint32_t len);
void common_hal_fourwire_fourwire_end_transaction(qx_obj_t self);
void common_hal_fourwire_fourwire_collect_ptrs(qx_obj_t self);
// End of a program with a display that survives: a heap SPI object moves
// into the record.
void fourwire_fourwire_reset(fourwire_fourwire_obj_t* self);

// i2cdisplaybus.I2CDisplayBus: the type and the transport operations displays copy.
#pragma once

#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

extern const qx_obj_type_t i2cdisplaybus_i2cdisplaybus_type;

// reset: a free Pin or null. Raises ValueError "Unable to find I2C Display
// at %x" (with the slot released) when nothing answers at the address.
void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t* self, busio_i2c_obj_t* i2c,
                                                      uint16_t device_address, const mcu_pin_obj_t* reset);
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t* self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(qx_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(qx_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(qx_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_send(qx_obj_t self, display_byte_type_t kind,
                                                 display_chip_select_behavior_t cs, const uint8_t* data,
                                                 uint32_t len);
void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(qx_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(qx_obj_t self);
// Python's send(command, data): [command] + data as one command transfer.
void i2cdisplaybus_i2cdisplaybus_send_command(i2cdisplaybus_i2cdisplaybus_obj_t* self, uint8_t command,
                                              const uint8_t* data, size_t len);
// End of a program with a display that survives: a heap I2C object moves
// into the record.
void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t* self);

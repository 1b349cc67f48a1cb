// usb_cdc.Serial: a USB CDC port as a stream. The objects are built once by
// the USB set-up and never de-initialised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/UART.h"

using usb_cdc_serial_obj_t = busio_uart_obj_t;

// Gives scripts a class of its own for CDC ports, although each port object has the same struct as
// a busio UART and the functions below work directly on that struct.
extern const qx_obj_type_t usb_cdc_serial_type;

// The caller provides the receive buffer; its size is a uint16_t, so it can be at most 65535
// bytes.
void common_hal_usb_cdc_serial_construct_from_device(usb_cdc_serial_obj_t* self, const device* dev,
                                                     uint16_t receiver_buffer_size, uint8_t* receiver_buffer,
                                                     bool sigint_enabled);
// The return type is unsigned and has no negative value for an error, hence the separate errcode
// pointer.
size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t* self, uint8_t* data, size_t len, int* errcode);
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t* self, const uint8_t* data, size_t len, int* errcode);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t* self);
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t* self);
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t* self);
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t* self);
void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t* self);
void common_hal_usb_cdc_serial_flush(usb_cdc_serial_obj_t* self);
// Seconds; negative for forever.
float common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t* self);
// A float allows fractions of a second, such as 0.5.
void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t* self, float timeout);
float common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t* self);
void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t* self, float timeout);

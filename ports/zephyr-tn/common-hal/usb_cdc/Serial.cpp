// The CDC ports over the RTOS's CDC ACM UARTs: the shared UART object with
// flow control on, so a full receive queue holds the host off instead of
// losing bytes. Writes use the driver's polled output.
#include "shared-bindings/usb_cdc/Serial.h"

// Forwards nearly every call to the shared UART code, which takes the same object and keeps the
// receive buffer and both timeouts. Construction has to come first, since the other calls work on
// the state it sets up. The flow control flag and the type are set after the UART constructor has
// run, so its own values cannot replace them.
void common_hal_usb_cdc_serial_construct_from_device(usb_cdc_serial_obj_t* self, const device* dev,
                                                     uint16_t receiver_buffer_size, uint8_t* receiver_buffer,
                                                     bool sigint_enabled) {
    common_hal_busio_uart_construct_from_device(self, dev, receiver_buffer_size, receiver_buffer, sigint_enabled);
    self->flow_control = true;
    self->base.type = &usb_cdc_serial_type;
}

size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t* self, uint8_t* data, size_t len, int* errcode) {
    return common_hal_busio_uart_read(self, data, len, errcode);
}

// The error code is left untouched and the full length is reported, because the call returns only
// after the blocking write. The write timeout is not consulted here.
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t* self, const uint8_t* data, size_t len, int*) {
    zephyr_uart_write_blocking(self, data, len);
    return len;
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t* self) {
    return common_hal_busio_uart_rx_characters_available(self);
}

// Writes keep no queue in this object, so there is nothing to count, and the output reset and
// flush below are empty for the same reason.
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t*) {
    return 0;
}

// Tells whether the object is still in use, not whether a host has opened the port.
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t* self) {
    return !common_hal_busio_uart_deinited(self);
}

void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t* self) {
    common_hal_busio_uart_clear_rx_buffer(self);
}

void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t*) {}

void common_hal_usb_cdc_serial_flush(usb_cdc_serial_obj_t*) {}

float common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t* self) {
    return common_hal_busio_uart_get_timeout(self);
}

void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t* self, float timeout) {
    common_hal_busio_uart_set_timeout(self, timeout);
}

float common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t* self) {
    return common_hal_busio_uart_get_write_timeout(self);
}

void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t* self, float timeout) {
    common_hal_busio_uart_set_write_timeout(self, timeout);
}

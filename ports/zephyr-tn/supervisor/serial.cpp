// The USB CDC console as a channel of the console fan-out. The channel is
// present once USB has built the console port; its output follows the
// usb_cdc console switch.
#include "supervisor/shared/serial.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "supervisor/shared/usb.h"

namespace {

usb_cdc_serial_obj_t* usb_console = nullptr;

bool console_connected() {
    return usb_console != nullptr && common_hal_usb_cdc_serial_get_connected(usb_console);
}

uint32_t console_bytes_available() {
    return usb_console != nullptr ? common_hal_usb_cdc_serial_get_in_waiting(usb_console) : 0;
}

uint8_t console_read() {
    uint8_t byte = 0xFF;
    int errcode = 0;
    if (usb_console != nullptr) {
        common_hal_usb_cdc_serial_read(usb_console, &byte, 1, &errcode);
    }
    return byte;
}

uint32_t console_write(const char* text, uint32_t len) {
    int errcode = 0;
    if (usb_console == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(
        common_hal_usb_cdc_serial_write(usb_console, reinterpret_cast<const uint8_t*>(text), len, &errcode));
}

constinit const serial_channel_t usb_console_channel = {console_connected, console_bytes_available, console_read,
                                                        console_write, usb_cdc_console_enabled};

}  // namespace

void port_serial_init() {
    usb_console = usb_cdc_serial_get_console();
    serial_channel_set(serial_slot_t::usb_console, usb_console != nullptr ? &usb_console_channel : nullptr);
}

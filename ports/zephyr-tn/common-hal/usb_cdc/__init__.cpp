// Which CDC ports the USB set-up builds: console on and data off at every
// boot, changed only by boot.py before USB starts.
#include "shared-bindings/usb_cdc/__init__.h"

namespace {

bool console_enabled = true;
bool data_enabled = false;

}  // namespace

void usb_cdc_set_defaults() {
    console_enabled = true;
    data_enabled = false;
}

bool usb_cdc_console_enabled() {
    return console_enabled;
}

bool usb_cdc_data_enabled() {
    return data_enabled;
}

bool common_hal_usb_cdc_enable(bool console, bool data) {
    console_enabled = console;
    data_enabled = data;
    return true;
}

bool common_hal_usb_cdc_disable() {
    return common_hal_usb_cdc_enable(false, false);
}

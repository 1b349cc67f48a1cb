// The USB device stack: one full-speed device controller, one context that
// the firmware fills before `usbd_init`. String descriptors, the
// configuration and the class instances (by name: "cdc_acm_0",
// "cdc_acm_1", "msc_0", "hid_0") are added in the order the host will see
// them; the stack builds the device and configuration descriptors from that
// list. After `usbd_init` the set is fixed until the next reset.
//
// The stack reports bus events (VBUS, reset, suspend, configuration) and CDC
// ACM control requests through one message callback, run on the system work
// queue. `usbd_enable` connects the device to the bus (the host sees it),
// `usbd_disable` disconnects it.
#pragma once

#include <cstdint>

#include "zephyr/device.h"

extern "C" {

enum usbd_speed : uint8_t { USBD_SPEED_FS = 1 };

enum usbd_str_desc_kind : uint8_t {
    USBD_DUT_STRING_LANG,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,  // text null: the hardware id in hex
};

struct usbd_desc_node {
    usbd_str_desc_kind kind;
    const char* text;  // ASCII; for the language node, unused
    uint16_t lang;     // the language node's id
};

// Configuration attribute bits (bit 7 is always set on the wire).
enum : uint8_t { USB_SCD_RESERVED = 0x80, USB_SCD_SELF_POWERED = 0x40, USB_SCD_REMOTE_WAKEUP = 0x20 };

struct usbd_config_node {
    uint8_t attributes;
    uint8_t max_power;  // in 2 mA units
};

struct usbd_context {
    const char* name;
    uint16_t vid;
    uint16_t pid;
};

enum usbd_msg_type : uint8_t {
    USBD_MSG_VBUS_READY,
    USBD_MSG_VBUS_REMOVED,
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_CONFIGURATION,
    USBD_MSG_CDC_ACM_LINE_CODING,
    USBD_MSG_CDC_ACM_CONTROL_LINE_STATE,
};

struct usbd_msg {
    usbd_msg_type type;
    int status;          // configuration: the selected value (0: none)
    const device* dev;   // CDC ACM messages: the port's UART device
};

using usbd_msg_cb_t = void (*)(usbd_context* ctx, const usbd_msg* msg);

// All return 0 or a negative error: -EALREADY once initialised, -EINVAL for a
// bad argument, -ENOENT for an unknown class name or configuration.
int usbd_add_descriptor(usbd_context* ctx, usbd_desc_node* node);
int usbd_add_configuration(usbd_context* ctx, usbd_speed speed, usbd_config_node* cfg);
int usbd_register_class(usbd_context* ctx, const char* name, usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(usbd_context* ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol);
int usbd_self_powered(usbd_context* ctx, bool self_powered);
int usbd_msg_register_cb(usbd_context* ctx, usbd_msg_cb_t cb);
int usbd_init(usbd_context* ctx);
int usbd_enable(usbd_context* ctx);
int usbd_disable(usbd_context* ctx);
bool usbd_can_detect_vbus(usbd_context* ctx);
bool usbd_is_suspended(usbd_context* ctx);
}

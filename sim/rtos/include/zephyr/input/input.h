// The input subsystem: input devices (a touch panel's driver) report events,
// and every callback registered with INPUT_CALLBACK_DEFINE receives each of
// them on the input thread. An event with `sync` set ends one report.
#pragma once

#include <stdint.h>

#include "zephyr/device.h"

extern "C" {

#define INPUT_EV_KEY 0x01u
#define INPUT_EV_REL 0x02u
#define INPUT_EV_ABS 0x03u
#define INPUT_ABS_X 0x00u
#define INPUT_ABS_Y 0x01u
#define INPUT_BTN_TOUCH 0x14Au

struct input_event {
    const struct device* dev;
    uint8_t sync;
    uint8_t type;
    uint16_t code;
    int32_t value;
};

struct input_callback {
    const struct device* dev;  // null: events of every device
    void (*callback)(struct input_event* evt, void* user_data);
    void* user_data;
};

// Registers a callback at build time: the records sit in one link section
// that the subsystem walks, so nothing runs to register them.
#define INPUT_CALLBACK_DEFINE(_dev, _callback, _user_data)                                                  \
    __attribute__((section("tn_input_callbacks"), used)) constinit const struct input_callback             \
        tn_input_callback_##_callback = {(_dev), (_callback), (_user_data)}

// A driver's report of one event; delivered on the input thread.
int input_report(const struct device* dev, uint8_t type, uint16_t code, int32_t value, bool sync,
                 int32_t timeout_ticks);
}

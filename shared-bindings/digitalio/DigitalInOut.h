/*
 * digitalio.DigitalInOut: one GPIO line as an input (with an optional pull)
 * or an output (push-pull or open drain). The port layer claims the line
 * from the broker and drives it through the GPIO driver; it reports results,
 * never raises. Other modules (bit-banged buses, bus chip selects, display
 * control pins) use the same object through the protocol at the end.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/digitalio/enums.h"
#include "shared-bindings/microcontroller/Pin.h"

struct device;

struct digitalio_digitalinout_obj_t {
    qx_obj_base_t base;
    const mcu_pin_obj_t* pin;  // null once de-initialised
    const struct device* port;
    uint8_t number;
    digitalio_direction_t direction;
    bool value;  // the last value written
    digitalio_drive_mode_t drive_mode;
    bool fake_open_drain;  // the driver cannot do open drain: emulated
    digitalio_pull_t pull;
};

enum digitalinout_result_t : uint8_t {
    DIGITALINOUT_OK = 0,
    DIGITALINOUT_PIN_BUSY = 1,
    DIGITALINOUT_INVALID_PULL = 2,
};

extern const qx_obj_type_t digitalio_digitalinout_type;

digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t* self,
                                                                  const mcu_pin_obj_t* pin);
bool common_hal_digitalio_digitalinout_deinited(const digitalio_digitalinout_obj_t* self);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t* self);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t* self,
                                                                        digitalio_pull_t pull);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t* self,
                                                                         bool value,
                                                                         digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(const digitalio_digitalinout_obj_t* self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t* self, bool value);
bool common_hal_digitalio_digitalinout_get_value(const digitalio_digitalinout_obj_t* self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t* self,
                                                                       digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(const digitalio_digitalinout_obj_t* self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t* self,
                                                                 digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(const digitalio_digitalinout_obj_t* self);

// The DigitalInOut protocol. from_pin: None gives None when allow_none; any
// other object must be a free Pin; the new object comes from the port heap
// when use_port_allocation (its owner de-initialises and frees it: free with
// digitalinout_free), else from the collected heap; *owns_pin says whether a
// new object was made. A failed construction raises "%q init failed" with
// arg_name; no room in the port heap raises MemoryError.
qx_obj_t digitalinout_protocol_from_pin(qx_obj_t obj, qstr arg_name, bool allow_none, bool use_port_allocation,
                                        bool* owns_pin);
void digitalinout_deinit(qx_obj_t obj);
// De-initialises and gives back an object made with port allocation.
void digitalinout_free(qx_obj_t obj);
digitalinout_result_t digitalinout_switch_to_input(qx_obj_t obj, digitalio_pull_t pull);
digitalinout_result_t digitalinout_switch_to_output(qx_obj_t obj, bool value, digitalio_drive_mode_t drive_mode);
int digitalinout_set_value(qx_obj_t obj, bool value);
int digitalinout_get_value(qx_obj_t obj, bool* value);

extern const struct qx_obj_module_t digitalio_module;

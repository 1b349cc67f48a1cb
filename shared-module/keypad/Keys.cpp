// Keys: a key is pressed while its pin reads value_when_pressed; the
// optional pull holds it at the other level while the key is open.
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/keypad/Keys.h"

namespace {

// Depends on the scanner base sitting at the very start of the keys object.
keypad_keys_obj_t* keys(keypad_scanner_obj_t* self) {
    return reinterpret_cast<keypad_keys_obj_t*>(self);
}

size_t keys_get_key_count(keypad_scanner_obj_t* self) {
    return keypad_count(keys(self)->digitalinouts);
}

// A key's number is its pin's position in the list given to construct. Every key is reported on
// each scan, changed or not.
void keys_scan_now(keypad_scanner_obj_t* self, qx_obj_t timestamp) {
    size_t n;
    qx_obj_t* items = keypad_items(keys(self)->digitalinouts, &n);
    for (size_t i = 0; i < n; i++) {
        // Initialised so that the comparison below has a defined value even if the read does not
        // set one.
        bool value = false;
        digitalinout_get_value(items[i], &value);
        keypad_record_reading(self, i, value == keys(self)->value_when_pressed, timestamp);
    }
}

constexpr keypad_scanner_funcs_t keys_funcs = {keys_scan_now, keys_get_key_count};

}  // namespace

void common_hal_keypad_keys_construct(keypad_keys_obj_t* self, size_t num_pins, const qx_obj_t* pins,
                                      bool value_when_pressed, bool pull, const keypad_common_args_t* args) {
    self->base.events = nullptr;
    self->digitalinouts = keypad_digitalinouts_tuple(num_pins, pins, QX_QSTR_pin);
    self->value_when_pressed = value_when_pressed;
    self->base.funcs = &keys_funcs;
    keypad_allocate_common(&self->base, num_pins, args);
    keypad_eventqueue_obj_t* events = keypad_eventqueue_new(args->max_events);
    // Adding 1 picks the pull: pressed at low casts 1, which must be the pull-up, and pressed at
    // high casts 2, the pull-down. Reordering the enum would break this.
    keypad_switch_to_inputs(self->digitalinouts,
                            pull ? static_cast<digitalio_pull_t>(value_when_pressed + 1) : PULL_NONE);
    // Comes last, once the pins are inputs and everything a scan uses is set.
    keypad_start_common(&self->base, events);
}

void common_hal_keypad_keys_deinit(keypad_keys_obj_t* self) {
    // Makes a second deinit do nothing.
    if (common_hal_keypad_deinited(&self->base)) {
        return;
    }
    // The scanner is deregistered first so that no scan reads pins already released.
    keypad_deregister_scanner(&self->base);
    keypad_deinit_digitalinouts(self->digitalinouts);
    self->digitalinouts = qx_const_none;
    self->base.events = nullptr;
}

/*
 * ShiftRegisterKeys: the latch level value_to_latch holds the registers'
 * parallel inputs; the opposite level loads them. Each chain's first bit is
 * on its data pin before the first rising clock edge, and each rising edge
 * shifts the next one out. Chains of different lengths share the clock; a
 * chain with no key left at a step is not read.
 */
#include "py/misc.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/keypad/ShiftRegisterKeys.h"

namespace {

keypad_shiftregisterkeys_obj_t* chains(keypad_scanner_obj_t* self) {
    return reinterpret_cast<keypad_shiftregisterkeys_obj_t*>(self);
}

// Uses only key_counts and num_key_counts, so construct can call it before the rest is set up.
// Counts of 8 and 16 give 24.
size_t shiftregisterkeys_get_key_count(keypad_scanner_obj_t* self) {
    size_t total = 0;
    for (size_t i = 0; i < chains(self)->num_key_counts; i++) {
        total += chains(self)->key_counts[i];
    }
    return total;
}

// Step k reads bit k of each chain, while keys are numbered chain after chain. With counts 8 and
// 16, step 3 records keys 3 and 11, and step 8 records only key 16, the second chain's ninth.
void shiftregisterkeys_scan_now(keypad_scanner_obj_t* self, qx_obj_t timestamp) {
    keypad_shiftregisterkeys_obj_t* s = chains(self);
    size_t n;
    qx_obj_t* data = keypad_items(s->data_pins, &n);
    // Holds the inputs for the whole scan, so all bits come from one moment even if a key moves
    // meanwhile.
    digitalinout_set_value(s->latch, s->value_to_latch);
    for (size_t k = 0; k < s->max_key_count; k++) {
        // Lowering the clock shifts nothing, so bit k is still on the data pins while they are
        // read.
        digitalinout_set_value(s->clock, false);
        size_t base = 0;
        for (size_t i = 0; i < n; i++) {
            if (s->key_counts[i] > k) {
                bool value = false;
                digitalinout_get_value(data[i], &value);
                keypad_record_reading(self, base + k, value == s->value_when_pressed, timestamp);
            }
            // Advances even when this chain had no key left to read, or the numbers of the chains
            // after it would shift.
            base += s->key_counts[i];
        }
        // This rising edge brings the next bit out, so it has to come after all the chains have
        // been read.
        digitalinout_set_value(s->clock, true);
    }
    // Back to the loading level, so the registers take in fresh inputs before the next scan.
    digitalinout_set_value(s->latch, !s->value_to_latch);
}

constexpr keypad_scanner_funcs_t shiftregisterkeys_funcs = {shiftregisterkeys_scan_now,
                                                            shiftregisterkeys_get_key_count};

// The starting level is passed along with the switch to output, so it needs no separate write
// afterwards.
qx_obj_t output_at(qx_obj_t pin, qstr arg_name, bool value) {
    bool owns = false;
    qx_obj_t dio = digitalinout_protocol_from_pin(pin, arg_name, false, false, &owns);
    digitalinout_switch_to_output(dio, value, DRIVE_MODE_PUSH_PULL);
    return dio;
}

}  // namespace

void common_hal_keypad_shiftregisterkeys_construct(keypad_shiftregisterkeys_obj_t* self, qx_obj_t clock_pin,
                                                   size_t num_data_pins, const qx_obj_t* data_pins,
                                                   qx_obj_t latch_pin, bool value_to_latch, size_t num_key_counts,
                                                   const uint32_t* key_counts, bool value_when_pressed,
                                                   const keypad_common_args_t* args) {
    self->base.events = nullptr;
    self->clock = output_at(clock_pin, QX_QSTR_clock, false);
    self->latch = output_at(latch_pin, QX_QSTR_latch, true);
    self->data_pins = keypad_digitalinouts_tuple(num_data_pins, data_pins, QX_QSTR_data);
    // The counts are copied, so the caller's array need not outlive this call. There must be one
    // for each data pin, because the scan indexes them by pin.
    self->key_counts = m_new<uint32_t>(num_key_counts);
    self->num_key_counts = num_key_counts;
    self->max_key_count = 0;
    for (size_t i = 0; i < num_key_counts; i++) {
        self->key_counts[i] = key_counts[i];
        // The longest chain sets the number of clock steps in a scan: counts of 8 and 16 take 16.
        self->max_key_count = QX_MAX<size_t>(self->max_key_count, key_counts[i]);
    }
    self->value_when_pressed = value_when_pressed;
    self->value_to_latch = value_to_latch;
    self->base.funcs = &shiftregisterkeys_funcs;
    // The total is summed from the copied counts, so this has to follow the loop above.
    keypad_allocate_common(&self->base, shiftregisterkeys_get_key_count(&self->base), args);
    keypad_eventqueue_obj_t* events = keypad_eventqueue_new(args->max_events);
    keypad_switch_to_inputs(self->data_pins, PULL_NONE);
    // Last, when the pins and the counts a scan relies on are all in place.
    keypad_start_common(&self->base, events);
}

void common_hal_keypad_shiftregisterkeys_deinit(keypad_shiftregisterkeys_obj_t* self) {
    if (common_hal_keypad_deinited(&self->base)) {
        return;
    }
    // Stops the scans before the clock, latch and data pins they use are released.
    keypad_deregister_scanner(&self->base);
    digitalinout_deinit(self->clock);
    digitalinout_deinit(self->latch);
    keypad_deinit_digitalinouts(self->data_pins);
    self->clock = qx_const_none;
    self->latch = qx_const_none;
    self->data_pins = qx_const_none;
    self->key_counts = nullptr;
    self->base.events = nullptr;
}

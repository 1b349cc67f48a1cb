/*
 * IncrementalEncoder on the GPIO driver: both lines are pulled-up inputs
 * with an interrupt on both edges; each edge's callback reads both lines and
 * feeds the state machine. Every failure after the first claim gives back
 * what was taken before raising. De-initialisation detaches the callbacks
 * with interrupts held off, so no callback is half-way through meanwhile.
 */
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include <cstddef>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "zephyr/device.h"
#include "zephyr/rtos_errno.h"

namespace {

using self_t = rotaryio_incrementalencoder_obj_t;

constexpr gpio_flags_t input_pulled_up = 0x00010010;  // GPIO_INPUT | GPIO_PULL_UP
constexpr gpio_flags_t both_edges = 0x07400000;       // GPIO_INT_EDGE_BOTH
constexpr gpio_flags_t no_interrupt = 0x00200000;     // GPIO_INT_DISABLE

void incrementalencoder_gpio_callback(const device*, gpio_callback* callback, gpio_port_pins_t) {
    // The driver hands back only its own callback structure. The cast recovers the record around
    // it, which works only while that structure is the record's first member.
    auto* record = reinterpret_cast<rotaryio_gpio_callback_t*>(callback);
    self_t* self = record->encoder;
    // A cleared pin marks an encoder that has been de-initialised, whose ports must no longer be
    // read.
    if (self->pin_a == nullptr) {
        return;
    }
    int a = gpio_pin_get_raw(self->port_a, self->number_a);
    int b = gpio_pin_get_raw(self->port_b, self->number_b);
    if (a < 0 || b < 0) {
        return;
    }
    // Line A goes in bit 1 and line B in bit 0, so A high with B low is 2. The starting state in
    // construct must use the same packing.
    shared_module_softencoder_state_update(self, static_cast<uint8_t>((a > 0) << 1 | (b > 0)));
}

// Cleans up before raising, because control doesn't come back from the raise. Deinit skips ports
// that are still null, so this works from any step of construct.
[[noreturn]] void fail(self_t* self, int err) {
    common_hal_rotaryio_incrementalencoder_deinit(self);
    raise_zephyr_error(err);
    __builtin_unreachable();
}

// The port is stored only once the line is ours, so a failure releases only what was claimed.
int claim(const mcu_pin_obj_t* pin, const device** port, uint8_t* number) {
    const device* claimed = nullptr;
    int err = iobroker_gpio_allocate(pin->package_pin, &claimed, number);
    if (err == 0) {
        *port = claimed;
    }
    return err;
}

int set_up_line(self_t* self, const device* port, uint8_t number, rotaryio_gpio_callback_t* record) {
    if (int err = gpio_pin_configure(port, number, input_pulled_up & ~GPIO_ACTIVE_LOW); err != 0) {
        return err;
    }
    // The mask has one bit per line of the port, so the callback is meant for this line alone.
    gpio_init_callback(&record->callback, incrementalencoder_gpio_callback, 1u << number);
    // Set before the callback is added, as the callback follows this pointer.
    record->encoder = self;
    return gpio_add_callback(port, &record->callback);
}

}  // namespace

void common_hal_rotaryio_incrementalencoder_construct(self_t* self, const mcu_pin_obj_t* pin_a,
                                                      const mcu_pin_obj_t* pin_b) {
    // Must be set before the first step that can fail: deinit returns at once on a null pin A and
    // would then give nothing back.
    self->pin_a = pin_a;
    self->pin_b = pin_b;
    self->port_a = nullptr;
    self->port_b = nullptr;
    self->divisor.store(4);
    if (int err = claim(pin_a, &self->port_a, &self->number_a); err != 0) {
        fail(self, err);
    }
    if (int err = claim(pin_b, &self->port_b, &self->number_b); err != 0) {
        fail(self, err);
    }
    if (!device_is_ready(self->port_a) || !device_is_ready(self->port_b)) {
        fail(self, -ZEPHYR_ENODEV);
    }
    if (int err = set_up_line(self, self->port_a, self->number_a, &self->callback_a); err != 0) {
        fail(self, err);
    }
    if (int err = set_up_line(self, self->port_b, self->number_b, &self->callback_b); err != 0) {
        fail(self, err);
    }
    // Taken before the interrupts are enabled, so the first edge is compared with the real line
    // levels. With both contacts open the pull-ups make the state 3.
    int a = gpio_pin_get_raw(self->port_a, self->number_a);
    int b = gpio_pin_get_raw(self->port_b, self->number_b);
    self->state = static_cast<uint8_t>((a > 0) << 1 | (b > 0));
    self->sub_count = 0;
    self->position.store(0);
    // Interrupts come last, once state, count and position are set, since a callback may run as
    // soon as they are on.
    if (int err = gpio_pin_interrupt_configure(self->port_a, self->number_a, both_edges); err != 0) {
        fail(self, err);
    }
    if (int err = gpio_pin_interrupt_configure(self->port_b, self->number_b, both_edges); err != 0) {
        fail(self, err);
    }
}

bool common_hal_rotaryio_incrementalencoder_deinited(const self_t* self) {
    return self->pin_a == nullptr;
}

void common_hal_rotaryio_incrementalencoder_deinit(self_t* self) {
    if (self->pin_a == nullptr) {
        return;
    }
    common_hal_mcu_disable_interrupts();
    // Callbacks are added only after both lines were claimed, so if either port is null there is
    // nothing to detach.
    if (self->port_a != nullptr && self->port_b != nullptr) {
        gpio_pin_interrupt_configure(self->port_a, self->number_a, no_interrupt);
        gpio_pin_interrupt_configure(self->port_b, self->number_b, no_interrupt);
        gpio_remove_callback(self->port_a, &self->callback_a.callback);
        gpio_remove_callback(self->port_b, &self->callback_b.callback);
    }
    // Cleared while interrupts are still off, so a callback that runs later sees a de-initialised
    // encoder and returns.
    self->pin_a = nullptr;
    common_hal_mcu_enable_interrupts();
    // Each line is checked by itself, because a failed claim of B leaves only A to release.
    if (self->port_a != nullptr) {
        iobroker_gpio_release(self->port_a, self->number_a);
    }
    if (self->port_b != nullptr) {
        iobroker_gpio_release(self->port_b, self->number_b);
    }
    self->pin_b = nullptr;
    self->port_a = nullptr;
    self->port_b = nullptr;
}

/*
 * The LED writer on the port. The pattern buffer of a short strip (the
 * status LED, up to 24 RGB pixels) lives on the stack; a longer one reuses
 * one collected-heap buffer per VM that only grows. Strips too long for one
 * PWM sequence go by GPIO and need none. The latch time is kept across VMs,
 * so the supervisor's writes and a program's keep the strip's latch gap.
 * The pin is lent to the driver for the send and given back to the
 * DigitalInOut with the direction, level, drive and pull it had.
 */
#include "shared-bindings/glintra_write/__init__.h"

#include "ports/zephyr-tn/common-hal/glintra_write/glintra_send.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr size_t stack_pattern_bytes = 1156;
constexpr uint64_t latch_ticks = 4;

uint64_t next_start_raw_ticks = 0;
size_t pattern_buffer_heap_size = 0;

uint16_t* heap_pattern_buffer(size_t bytes) {
    if (pattern_buffer_heap_size < bytes) {
        QX_STATE_VM(led_pattern_buffer) = m_renew(static_cast<uint16_t*>(QX_STATE_VM(led_pattern_buffer)), bytes / 2);
        pattern_buffer_heap_size = bytes;
    }
    return static_cast<uint16_t*>(QX_STATE_VM(led_pattern_buffer));
}

void restore_pin(digitalio_digitalinout_obj_t* self) {
    if (iobroker_gpio_allocate(self->pin->package_pin, &self->port, &self->number) != 0) {
        return;
    }
    if (self->direction == DIRECTION_OUTPUT) {
        common_hal_digitalio_digitalinout_switch_to_output(self, self->value, self->drive_mode);
    } else {
        common_hal_digitalio_digitalinout_switch_to_input(self, self->pull);
    }
}

int send(digitalio_digitalinout_obj_t* self, const uint8_t* pixels, size_t n, uint16_t* buffer, size_t size) {
    while (port_get_raw_ticks(nullptr) < next_start_raw_ticks) {
    }
    iobroker_gpio_release(self->port, self->number);
    int result = glintra_send(self->pin->package_pin, pixels, n, buffer, size);
    restore_pin(self);
    next_start_raw_ticks = port_get_raw_ticks(nullptr) + latch_ticks;
    return result;
}

}  // namespace

void common_hal_glintra_write(digitalio_digitalinout_obj_t* self, const uint8_t* pixels, size_t n) {
    alignas(4) uint16_t stack_buffer[stack_pattern_bytes / 2];
    size_t bytes = glintra_fits_sequence(n) ? glintra_pattern_bytes(n) : 0;
    uint16_t* buffer = bytes <= stack_pattern_bytes ? stack_buffer : heap_pattern_buffer(bytes);
    size_t size = bytes <= stack_pattern_bytes ? stack_pattern_bytes : pattern_buffer_heap_size;
    if (send(self, pixels, n, buffer, size) == -ZEPHYR_EINVAL) {
        qx_arg_error_invalid(QX_QSTR_pin);
    }
}

void glintra_write_reset() {
    QX_STATE_VM(led_pattern_buffer) = nullptr;
    pattern_buffer_heap_size = 0;
}

/*
 * What every keypad scanner shares: the registered list that the supervisor
 * tick walks, the integrating debouncer, start-up, reset and the tick itself.
 *
 * The list is guarded by one supervisor lock. The tick runs in interrupt
 * context and only tries the lock: while the main thread holds it (to add or
 * remove a scanner, or to scan one itself at construction and reset) the
 * tick skips its scans, so a scanner's pins and counters are only ever
 * touched by one context at a time.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/state.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/keypad/__init__.h"
#include "shared-bindings/supervisor/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/lock.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr float ticks_per_second = 1024.0f;
constexpr qx_int_t max_interval_seconds = 4194303;  // below 2^32 ticks
constexpr qx_int_t max_debounce_threshold = 127;

supervisor_lock_t keypad_scanners_linked_list_lock = 0;

keypad_scanner_obj_t* first_scanner() {
    return static_cast<keypad_scanner_obj_t*>(QX_STATE_VM(keypad_scanners_linked_list));
}

void keypad_register_scanner(keypad_scanner_obj_t* self) {
    supervisor_acquire_lock(&keypad_scanners_linked_list_lock);
    self->next = first_scanner();
    QX_STATE_VM(keypad_scanners_linked_list) = self;
    supervisor_release_lock(&keypad_scanners_linked_list_lock);
    supervisor_enable_tick();
}

void keypad_scan_now(keypad_scanner_obj_t* self, uint64_t now) {
    self->next_scan_ticks = now + self->interval_ticks;
    self->funcs->scan_now(self, QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(common_hal_supervisor_ticks_ms())));
}

// A scan from the main thread, with the tick kept off the list meanwhile.
void keypad_scan_exclusively(keypad_scanner_obj_t* self) {
    supervisor_acquire_lock(&keypad_scanners_linked_list_lock);
    keypad_scan_now(self, port_get_raw_ticks(nullptr));
    supervisor_release_lock(&keypad_scanners_linked_list_lock);
}

}  // namespace

keypad_common_args_t keypad_validate_common_args(qx_obj_t interval, qx_int_t max_events,
                                                 qx_int_t debounce_threshold) {
    float seconds = qx_arg_validate_obj_float_non_negative(interval, 0.020f, QX_QSTR_interval);
    float ticks = seconds * ticks_per_second;
    // Also refuses NaN and infinity, which no tick count holds.
    if (!(ticks < 4294967296.0f)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d-%d"), QX_QSTR_interval, 0,
                                 static_cast<int>(max_interval_seconds));
    }
    keypad_common_args_t args;
    args.interval_ticks = static_cast<uint32_t>(ticks);
    args.max_events = static_cast<size_t>(qx_arg_validate_int_min(max_events, 1, QX_QSTR_max_events));
    // A ring whose bytes do not fit the machine word is refused before any pin is claimed.
    if (m_array_bytes(keypad_event_bytes, args.max_events) == SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    args.debounce_threshold = static_cast<uint8_t>(
        qx_arg_validate_int_range(debounce_threshold, 1, max_debounce_threshold, QX_QSTR_debounce_threshold));
    return args;
}

size_t keypad_validate_key_count(uint64_t count, qstr arg_name) {
    if (count > keypad_max_key_count) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be <= %d"), arg_name, static_cast<int>(keypad_max_key_count));
    }
    return static_cast<size_t>(count);
}

void keypad_allocate_common(keypad_scanner_obj_t* self, size_t key_count, const keypad_common_args_t* args) {
    self->debounce_counter = m_new<int8_t>(key_count);
    self->interval_ticks = args->interval_ticks;
    self->debounce_threshold = args->debounce_threshold;
}

void keypad_start_common(keypad_scanner_obj_t* self, keypad_eventqueue_obj_t* events) {
    self->events = events;
    keypad_register_scanner(self);
    keypad_scan_exclusively(self);
}

void keypad_deregister_scanner(keypad_scanner_obj_t* self) {
    supervisor_disable_tick();
    supervisor_acquire_lock(&keypad_scanners_linked_list_lock);
    if (first_scanner() == self) {
        QX_STATE_VM(keypad_scanners_linked_list) = self->next;
    }
    for (keypad_scanner_obj_t* s = first_scanner(); s != nullptr; s = s->next) {
        if (s->next == self) {
            s->next = self->next;
            break;
        }
    }
    self->next = nullptr;
    supervisor_release_lock(&keypad_scanners_linked_list_lock);
}

bool keypad_debounce(keypad_scanner_obj_t* self, size_t key_number, bool current) {
    int8_t& c = self->debounce_counter[key_number];
    auto threshold = static_cast<int8_t>(self->debounce_threshold);
    if (current && c < threshold) {
        if (++c == 0) {
            c = threshold;
            return true;
        }
    } else if (!current && c > -threshold) {
        if (--c == 0) {
            c = static_cast<int8_t>(-threshold);
            return true;
        }
    }
    return false;
}

void keypad_record_reading(keypad_scanner_obj_t* self, size_t key_number, bool current, qx_obj_t timestamp) {
    if (keypad_debounce(self, key_number, current)) {
        keypad_eventqueue_record(self->events, static_cast<uint16_t>(key_number), current, timestamp);
    }
}

bool common_hal_keypad_deinited(const keypad_scanner_obj_t* self) {
    return self->events == nullptr;
}

void common_hal_keypad_generic_reset(keypad_scanner_obj_t* self) {
    size_t n = self->funcs->get_key_count(self);
    supervisor_acquire_lock(&keypad_scanners_linked_list_lock);
    for (size_t i = 0; i < n; i++) {
        self->debounce_counter[i] = static_cast<int8_t>(-self->debounce_threshold);
    }
    keypad_scan_now(self, port_get_raw_ticks(nullptr));
    supervisor_release_lock(&keypad_scanners_linked_list_lock);
}

size_t common_hal_keypad_generic_get_key_count(keypad_scanner_obj_t* self) {
    return self->funcs->get_key_count(self);
}

keypad_eventqueue_obj_t* common_hal_keypad_generic_get_events(keypad_scanner_obj_t* self) {
    return self->events;
}

void keypad_tick() {
    if (!supervisor_try_lock(&keypad_scanners_linked_list_lock)) {
        return;
    }
    uint64_t now = port_get_raw_ticks(nullptr);
    for (keypad_scanner_obj_t* s = first_scanner(); s != nullptr; s = s->next) {
        if (s->next_scan_ticks <= now) {
            keypad_scan_now(s, now);
        }
    }
    supervisor_release_lock(&keypad_scanners_linked_list_lock);
}

qx_obj_t keypad_digitalinouts_tuple(size_t count, const qx_obj_t* pins, qstr arg_name) {
    qx_obj_t* dios = m_new<qx_obj_t>(count);
    for (size_t i = 0; i < count; i++) {
        bool owns = false;
        dios[i] = digitalinout_protocol_from_pin(pins[i], arg_name, false, false, &owns);
    }
    qx_obj_t tuple = qx_obj_new_tuple(count, dios);
    m_free(dios);
    return tuple;
}

void keypad_deinit_digitalinouts(qx_obj_t tuple) {
    size_t n;
    qx_obj_t* items = keypad_items(tuple, &n);
    for (size_t i = 0; i < n; i++) {
        digitalinout_deinit(items[i]);
    }
}

void keypad_scan_columns(keypad_scanner_obj_t* self, qx_obj_t columns, bool columns_to_anodes, size_t first_key,
                         size_t stride, qx_obj_t timestamp) {
    size_t n;
    qx_obj_t* items = keypad_items(columns, &n);
    for (size_t c = 0; c < n; c++) {
        bool value = false;
        digitalinout_get_value(items[c], &value);
        keypad_record_reading(self, first_key + c * stride, value != columns_to_anodes, timestamp);
    }
}

void keypad_switch_to_inputs(qx_obj_t tuple, digitalio_pull_t pull) {
    size_t n;
    qx_obj_t* items = keypad_items(tuple, &n);
    for (size_t i = 0; i < n; i++) {
        digitalinout_switch_to_input(items[i], pull);
    }
}

/*
 * The event queue's ring. The tick's scans record with interrupts already
 * excluded (they run in the tick's interrupt); the main thread's reads take
 * the critical section for the whole ring access, so a read never sees half
 * a recorded event.
 */
#include <cstring>

#include "py/misc.h"
#include "py/obj.h"
#include "shared-bindings/keypad/EventQueue.h"
#include "shared-bindings/microcontroller/__init__.h"

namespace {

// Interrupts come back on in the destructor, so an early return inside the scope restores them
// too. Copying is ruled out because a second destructor would enable them once too often.
struct interrupts_held {
    interrupts_held() { common_hal_mcu_disable_interrupts(); }
    ~interrupts_held() { common_hal_mcu_enable_interrupts(); }
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;
};

}  // namespace

keypad_eventqueue_obj_t* keypad_eventqueue_new(size_t max_events) {
    size_t bytes = m_array_bytes(keypad_event_bytes, max_events);
    auto* self = qx_obj_malloc<keypad_eventqueue_obj_t>(&keypad_eventqueue_type);
    ringbuf_alloc(&self->encoded_events, bytes);
    self->overflowed = false;
    self->event_handler = nullptr;
    return self;
}

// An event is the key number with the pressed bit, then the raw bytes of the timestamp. Nothing
// here allocates; the ring has its full size from the start.
bool keypad_eventqueue_record(keypad_eventqueue_obj_t* self, uint16_t key_number, bool pressed,
                              qx_obj_t timestamp) {
    // Room for a whole event is checked before the first byte, so the ring never holds part of
    // one. When it is full the new event is dropped and the older ones stay.
    if (ringbuf_num_empty(&self->encoded_events) < keypad_event_bytes) {
        self->overflowed = true;
        return false;
    }
    ringbuf_put16(&self->encoded_events, static_cast<uint16_t>(key_number | (pressed ? keypad_pressed_bit : 0)));
    uint8_t word[sizeof(qx_obj_t)];
    memcpy(word, &timestamp, sizeof word);
    ringbuf_put_n(&self->encoded_events, word, sizeof word);
    // Runs in the caller's context, after the event is complete in the ring.
    if (self->event_handler != nullptr) {
        self->event_handler(self);
    }
    return true;
}

bool common_hal_keypad_eventqueue_get_into(keypad_eventqueue_obj_t* self, keypad_event_obj_t* event) {
    int encoded;
    uint8_t word[sizeof(qx_obj_t)];
    {
        interrupts_held held;
        encoded = ringbuf_get16(&self->encoded_events);
        // A negative value means the ring is empty, and event is left untouched. Otherwise the
        // timestamp bytes are certain to follow, as events are stored whole.
        if (encoded < 0) {
            return false;
        }
        ringbuf_get_n(&self->encoded_events, word, sizeof word);
    }
    // Unpacking works on local copies, so interrupts are already on again here.
    qx_obj_t timestamp;
    memcpy(&timestamp, word, sizeof timestamp);
    event->key_number = static_cast<uint16_t>(encoded & ~keypad_pressed_bit);
    event->pressed = (encoded & keypad_pressed_bit) != 0;
    event->timestamp = timestamp;
    return true;
}

// Emptying the queue by reading does not reset overflowed; this does.
void common_hal_keypad_eventqueue_clear(keypad_eventqueue_obj_t* self) {
    interrupts_held held;
    ringbuf_clear(&self->encoded_events);
    self->overflowed = false;
}

size_t common_hal_keypad_eventqueue_get_length(keypad_eventqueue_obj_t* self) {
    interrupts_held held;
    // Divides without remainder, because events enter and leave the ring whole.
    return ringbuf_num_filled(&self->encoded_events) / keypad_event_bytes;
}

bool common_hal_keypad_eventqueue_get_overflowed(keypad_eventqueue_obj_t* self) {
    interrupts_held held;
    return self->overflowed;
}

void common_hal_keypad_event_construct(keypad_event_obj_t* self, uint16_t key_number, bool pressed,
                                       qx_obj_t timestamp) {
    self->key_number = key_number;
    self->pressed = pressed;
    self->timestamp = timestamp;
}

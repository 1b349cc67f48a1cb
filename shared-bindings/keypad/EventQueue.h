// keypad's events: Event objects and the queue a scanner records into. The
// queue holds each event as six bytes (the key number with the pressed bit
// as a high-byte-first word, then the timestamp's object word); the tick's
// scans record and the main thread reads, so every main-thread access runs
// with interrupts held off.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/ringbuf.h"

constexpr size_t keypad_event_bytes = 6;
// Key numbers share their word with the pressed bit.
constexpr uint16_t keypad_pressed_bit = 0x8000;
constexpr size_t keypad_max_key_count = keypad_pressed_bit;

struct keypad_event_obj_t {
    qx_obj_base_t base;
    uint16_t key_number;
    bool pressed;
    qx_obj_t timestamp;
};

struct keypad_eventqueue_obj_t {
    qx_obj_base_t base;
    ringbuf_t encoded_events;
    bool overflowed;
    void (*event_handler)(keypad_eventqueue_obj_t* queue);
};

extern const qx_obj_type_t keypad_event_type;
extern const qx_obj_type_t keypad_eventqueue_type;

void common_hal_keypad_event_construct(keypad_event_obj_t* self, uint16_t key_number, bool pressed,
                                       qx_obj_t timestamp);

// A queue with room for max_events events; MemoryError when their bytes do
// not fit the machine word or the heap.
keypad_eventqueue_obj_t* keypad_eventqueue_new(size_t max_events);
// In the tick (or with the tick held off): false when the queue was full.
bool keypad_eventqueue_record(keypad_eventqueue_obj_t* self, uint16_t key_number, bool pressed,
                              qx_obj_t timestamp);
bool common_hal_keypad_eventqueue_get_into(keypad_eventqueue_obj_t* self, keypad_event_obj_t* event);
void common_hal_keypad_eventqueue_clear(keypad_eventqueue_obj_t* self);
size_t common_hal_keypad_eventqueue_get_length(keypad_eventqueue_obj_t* self);
bool common_hal_keypad_eventqueue_get_overflowed(keypad_eventqueue_obj_t* self);

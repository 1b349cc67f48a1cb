// The background-callback queue: a doubly linked list of caller-owned
// records, changed only inside the critical section. A record is queued when
// it is the head or has a predecessor. run_all remembers the tail when it
// starts and stops after running it, so a record that re-queues itself runs
// once per call; the prevention count doubles as the guard against nesting.
// The head is read before entering the critical section (to return early when
// there is nothing to do, here and in the interpreter's checkpoints), so it is
// atomic.
#include "supervisor/shared/background_callback.h"

#include <atomic>
#include <cstddef>

#include "py/gc.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/port.h"

constinit std::atomic<background_callback_t*> background_callback_head{nullptr};

namespace {

background_callback_t* callback_tail = nullptr;
int background_prevention_count = 0;
bool reject_heap_callbacks = false;

bool heap_bound(background_callback_t* cb) {
    return gc_ptr_on_heap(cb) || gc_ptr_on_heap(cb->data);
}

void append(background_callback_t* cb) {
    cb->next = nullptr;
    cb->prev = callback_tail;
    if (callback_tail) {
        callback_tail->next = cb;
    } else {
        background_callback_head = cb;
    }
    callback_tail = cb;
}

background_callback_t* take_head() {
    background_callback_t* cb = background_callback_head;
    background_callback_head = cb->next;
    if (cb->next) {
        cb->next->prev = nullptr;
    } else {
        callback_tail = nullptr;
    }
    cb->next = nullptr;
    cb->prev = nullptr;
    return cb;
}

}  // namespace

void background_callback_add(background_callback_t* cb, background_callback_fun fun, void* data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

void background_callback_add_core(background_callback_t* cb) {
    common_hal_mcu_disable_interrupts();
    bool queued = cb->prev != nullptr || background_callback_head == cb;
    if (queued || (reject_heap_callbacks && heap_bound(cb))) {
        common_hal_mcu_enable_interrupts();
        return;
    }
    append(cb);
    common_hal_mcu_enable_interrupts();
    port_wake_main_task();
}

void background_callback_run_all() {
    port_background_task();
    if (!background_callback_head) {
        return;
    }
    common_hal_mcu_disable_interrupts();
    if (background_prevention_count) {
        common_hal_mcu_enable_interrupts();
        return;
    }
    background_prevention_count = 1;
    background_callback_t* last = callback_tail;
    while (background_callback_head) {
        background_callback_t* cb = take_head();
        background_callback_fun fun = cb->fun;
        void* data = cb->data;
        common_hal_mcu_enable_interrupts();
        if (fun) {
            fun(data);
        }
        common_hal_mcu_disable_interrupts();
        if (cb == last) {
            break;
        }
    }
    --background_prevention_count;
    common_hal_mcu_enable_interrupts();
}

void background_callback_prevent() {
    common_hal_mcu_disable_interrupts();
    ++background_prevention_count;
    common_hal_mcu_enable_interrupts();
}

void background_callback_allow() {
    common_hal_mcu_disable_interrupts();
    --background_prevention_count;
    common_hal_mcu_enable_interrupts();
}

void background_callback_reset() {
    common_hal_mcu_disable_interrupts();
    background_callback_t* cb = background_callback_head;
    background_callback_head = nullptr;
    callback_tail = nullptr;
    while (cb) {
        background_callback_t* next = cb->next;
        if (heap_bound(cb)) {
            cb->next = nullptr;
            cb->prev = nullptr;
        } else {
            append(cb);
        }
        cb = next;
    }
    background_prevention_count = 0;
    reject_heap_callbacks = true;
    common_hal_mcu_enable_interrupts();
}

void background_callback_heap_ready() {
    common_hal_mcu_disable_interrupts();
    reject_heap_callbacks = false;
    common_hal_mcu_enable_interrupts();
}

void background_callback_gc_collect() {
    common_hal_mcu_disable_interrupts();
    for (background_callback_t* cb = background_callback_head; cb; cb = cb->next) {
        gc_collect_root(&cb->data, 1);
    }
    common_hal_mcu_enable_interrupts();
}

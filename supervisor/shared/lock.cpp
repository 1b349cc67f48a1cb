// The supervisor lock: test-and-set inside the critical section, so it needs
// no atomic type; a waiter keeps the main thread's background work going.
#include "supervisor/shared/lock.h"

#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/background_callback.h"

bool supervisor_try_lock(supervisor_lock_t* lock) {
    common_hal_mcu_disable_interrupts();
    bool grabbed = *lock == 0;
    *lock = 1;
    common_hal_mcu_enable_interrupts();
    return grabbed;
}

void supervisor_acquire_lock(supervisor_lock_t* lock) {
    while (!supervisor_try_lock(lock)) {
        background_callback_run_all();
    }
}

void supervisor_release_lock(supervisor_lock_t* lock) {
    common_hal_mcu_disable_interrupts();
    *lock = 0;
    common_hal_mcu_enable_interrupts();
}

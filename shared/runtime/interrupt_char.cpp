/*
 * The armed interrupt character and the check that receive paths make.
 * Scheduling goes through the pending-exception slot, which is safe from any
 * context; the exception object itself is touched only by the main thread
 * when it takes the slot.
 */
#include "shared/runtime/interrupt_char.h"

#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/port.h"

std::atomic<int> qx_interrupt_char{-1};

void qx_hal_set_interrupt_char(int c) {
    qx_interrupt_char.store(c, std::memory_order_relaxed);
}

bool qx_hal_is_interrupted() {
    return QX_STATE_THREAD(qx_pending_exception).load(std::memory_order_acquire) != QX_OBJ_NULL;
}

bool qx_hal_check_interrupt_char(uint8_t c) {
    if (qx_interrupt_char.load(std::memory_order_relaxed) != c) {
        return false;
    }
    qx_sched_keyboard_interrupt();
    port_wake_main_task();
    return true;
}

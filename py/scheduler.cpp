/*
 * The pending-exception slot.
 *
 * Contexts outside the interpreter's thread (the console's receive callback,
 * the BLE receive path) run truly in parallel with it, so scheduling only
 * stores the preallocated KeyboardInterrupt into the atomic slot and wakes
 * waiters; it never touches the exception itself. The interpreter's thread
 * takes the slot with one atomic exchange, so an interrupt scheduled twice
 * before it is handled is raised once and none is lost, and only then resets
 * the exception's traceback, while nothing else can be using it.
 */
#include <zephyr/kernel.h>

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/background_callback.h"

constinit k_sem qx_interrupt_sem{};

namespace {

qx_obj_t kbd_exception() {
    return QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception));
}

}  // namespace

void qx_sched_init() {
    QX_STATE_THREAD(qx_pending_exception).store(QX_OBJ_NULL);
    k_sem_init(&qx_interrupt_sem, 0, 1);
}

void qx_sched_keyboard_interrupt() {
    QX_STATE_THREAD(qx_pending_exception).store(kbd_exception(), std::memory_order_release);
    k_sem_give(&qx_interrupt_sem);
}

void qx_handle_pending(qx_handle_pending_behaviour_t behaviour) {
    if (behaviour == QX_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    qx_obj_t pending = QX_STATE_THREAD(qx_pending_exception).exchange(QX_OBJ_NULL, std::memory_order_acq_rel);
    if (pending == QX_OBJ_NULL) {
        return;
    }
    if (pending == kbd_exception()) {
        qx_obj_exception_clear_traceback(pending);
    }
    if (behaviour == QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_raise(pending);
    }
}

void qx_event_handle_nowait() {
    background_callback_run_all();
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
}

// Waiting is the callers' loop: each wait does one round of pending work.
void qx_event_wait_indefinite() {
    qx_event_handle_nowait();
}

void qx_event_wait_ms(qx_uint_t) {
    qx_event_handle_nowait();
}

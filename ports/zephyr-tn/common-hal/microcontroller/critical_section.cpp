// The nesting critical section. One global counter (not per thread): on the
// single-core board only the holder can run while it is above 0. Every level
// takes the scheduler lock (outside interrupt context) and the interrupt lock;
// both nest, so inner levels cost nothing on the chip, and on the simulated
// board, where other host threads keep running, it is what keeps a second
// thread from slipping in at an inner level. The outermost level keeps the
// interrupt key that restores the state found on entry.
#include <atomic>
#include <cstdint>

#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/safe_mode.h"
#include "zephyr/irq.h"
#include "zephyr/kernel.h"

namespace {

// Read before the lock by an unbalanced enable, so atomic.
std::atomic<uint32_t> nesting_count{0};
unsigned int _irq_key;

// The key of an inner level: the lock was already held.
constexpr unsigned int inner_key = 1;

}  // namespace

void common_hal_mcu_disable_interrupts() {
    if (!k_is_in_isr()) {
        k_sched_lock();
    }
    unsigned int key = irq_lock();
    if (nesting_count == 0) {
        _irq_key = key;
    }
    nesting_count++;
}

void common_hal_mcu_enable_interrupts() {
    if (nesting_count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    uint32_t left = --nesting_count;
    irq_unlock(left == 0 ? _irq_key : inner_key);
    if (!k_is_in_isr()) {
        k_sched_unlock();
    }
}

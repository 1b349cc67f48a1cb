// What the kernel stand-in's files share. One big kernel lock guards every
// kernel object, and one condition variable is signalled on every change;
// waiters re-check their condition, so no wake-up is ever lost. Lock order:
// scheduler lock, then interrupt lock, then the kernel lock; the kernel lock
// is never held while calling out of the kernel.
#pragma once

#include "sim/rtos/sim_kernel.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "zephyr/kernel.h"

namespace tn_kernel {

// Never destroyed: detached kernel threads still use them while the process exits.
extern std::mutex& lock;
extern std::condition_variable& changed;

inline constexpr int64_t forever = INT64_MAX;

// The absolute tick at which a timeout ends (`forever` for K_FOREVER).
int64_t deadline_of(k_timeout_t timeout);

// Waits with `lk` held until `ready()` or the board clock reaches `deadline`;
// returns ready().
template <class Ready>
bool wait_until(std::unique_lock<std::mutex>& lk, int64_t deadline, Ready ready);

// Blocks on `changed` until at most `deadline` (board ticks), or a little
// while, so that a change of the time scale is noticed.
void wait_step(std::unique_lock<std::mutex>& lk, int64_t deadline);

// A thread blocked for `ns` of board time: a wait of more than a moment (a
// sleep, not a brief lock) ends its burst on the wire (tn_sim_thread_ns).
void wire_blocked(int64_t ns);

template <class Ready>
bool wait_until(std::unique_lock<std::mutex>& lk, int64_t deadline, Ready ready) {
    int64_t start = -1;
    bool done = true;
    while (!ready()) {
        if (k_uptime_ticks() >= deadline) {
            done = false;
            break;
        }
        if (start < 0) {
            start = tn_sim_board_ns();
        }
        wait_step(lk, deadline);
    }
    if (start >= 0) {
        wire_blocked(tn_sim_board_ns() - start);
    }
    return done;
}

// Forgets every timer, pending work and posted interrupt (a board reset).
void reset_state();
// Forgets every pending work item and submitted callback (a board reset).
void reset_work_queue();
// Frees every kernel heap block (a board reset).
void heap_reset();
// Gives up the interrupt and scheduler locks the calling thread holds.
void release_thread_locks();

}  // namespace tn_kernel

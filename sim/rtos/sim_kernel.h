// Simulator-side controls of the kernel stand-in, for the board model, the
// front end and tests (firmware code never includes this).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Runs `handler` on the interrupt dispatcher, in interrupt context, after
// earlier posts; the way simulated peripherals raise their interrupts.
void tn_sim_isr_post(std::function<void()> handler);
// Runs `fn` on the system work queue thread (driver and stack callbacks).
void tn_sim_workqueue_submit(std::function<void()> fn);

// Board time runs `scale` times as fast as the host's monotonic clock.
void tn_sim_time_scale_set(double scale);
// Board time in nanoseconds since the board started.
int64_t tn_sim_board_ns();

// The calling thread's time on the wire, in board nanoseconds: what a pad
// change it makes is stamped with. It follows board time, but while the
// thread works on the wire without pausing (a bit-banged transfer) it moves
// only by its busy-waits and by what tn_sim_thread_advance adds (the cost of
// a register write, a transfer a model emits at once), so a loaded host never
// stretches or squeezes a trace. After a pause of more than 2 ms, or when it
// lags board time by more than 50 ms, it catches up with board time.
int64_t tn_sim_thread_ns();
void tn_sim_thread_advance(int64_t ns);

// While set, the cryptographic random source fails (as a board whose
// generator is broken would), for tests of the callers' refusal.
void tn_sim_random_fail(bool fail);

// The kernel log that printk writes, and clearing it.
std::string tn_sim_kernel_log();
void tn_sim_kernel_log_clear();

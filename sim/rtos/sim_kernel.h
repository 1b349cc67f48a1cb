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

// While set, the cryptographic random source fails (as a board whose
// generator is broken would), for tests of the callers' refusal.
void tn_sim_random_fail(bool fail);

// The kernel log that printk writes, and clearing it.
std::string tn_sim_kernel_log();
void tn_sim_kernel_log_clear();

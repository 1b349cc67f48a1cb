// Simulator-side controls of the kernel stand-in, for the board model, the
// front end and tests (firmware code never includes this).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Runs `handler` on the interrupt dispatcher, in interrupt context, after
// earlier posts; the way simulated peripherals raise their interrupts.
void tn_sim_isr_post(std::function<void()> handler);
// Runs `handler` now on the calling thread, in interrupt context: an
// interrupt that arrives while the thread is still in the call that caused it.
void tn_sim_isr_run(const std::function<void()>& handler);
// Runs `fn` on the system work queue thread (driver and stack callbacks).
void tn_sim_workqueue_submit(std::function<void()> fn);

// Board time runs `scale` times as fast as the host's monotonic clock.
void tn_sim_time_scale_set(double scale);
// Board time in nanoseconds since the board started.
int64_t tn_sim_board_ns();

// The calling thread's time on the wire, in board nanoseconds: what a pad
// change it makes is stamped with. It is board time, except while the thread
// keeps busy-waiting (a bit-banged transfer, a model emitting a transfer):
// then it moves only by its busy-waits, by what tn_sim_thread_advance adds
// (a transfer's duration) and by tn_sim_thread_cost (a register write), so a
// loaded host never stretches or squeezes the edges of a burst. Blocking in
// the kernel for more than 1 ms (a sleep, not a brief lock), 20 ms of board time without a busy-wait or an
// advance, or a lag of more than 50 ms behind board time bring it back to
// board time.
int64_t tn_sim_thread_ns();
void tn_sim_thread_advance(int64_t ns);
// While held (the thread has masked interrupts for a timed burst), the
// thread keeps its own wire time however far the host falls behind.
void tn_sim_thread_hold_wire(bool hold);
// A register write's cost, after the write was stamped with
// tn_sim_thread_ns(); a busy-wait soon after a write starts its burst from
// that write, so the burst's first edge is timed too.
void tn_sim_thread_cost(int64_t ns);

// Called on the waiting thread after each of its busy-waits, with its new
// wire time: how an outside part that holds a line for a while (a clock
// stretch) lets go at the right moment of the wire.
using tn_sim_wire_listener = void (*)(int64_t wire_ns);
void tn_sim_wire_listen(tn_sim_wire_listener fn);

// While set, the cryptographic random source fails (as a board whose
// generator is broken would), for tests of the callers' refusal.
void tn_sim_random_fail(bool fail);

// The kernel log that printk writes, and clearing it.
std::string tn_sim_kernel_log();
void tn_sim_kernel_log_clear();

// The chip's four PWM controllers. Each has four output channels that share
// one period, counted by a 15-bit counter from the 16 MHz clock through a
// power-of-two prescaler. Outputs reach the pads that pin control routed to
// the controller's OUT0..OUT3 functions. Edges are stamped in board time
// from the configuration, never from when the host got round to them. A new
// pulse takes effect at once in the period under way; a new period restarts
// the counter. The edges due are emitted when someone looks (a new load, a
// route change, a stop, a reader calling tn_pwm_sync); one look emits at
// most the latest tn_pwm_emitted_periods periods, so a fast clock cannot
// flood the trace: a longer wait between looks leaves a gap (the pad holds
// its level) before them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int tn_pwm_instance_count = 4;
inline constexpr int tn_pwm_channel_count = 4;
inline constexpr uint64_t tn_pwm_clock_hz = 16000000;
inline constexpr uint32_t tn_pwm_emitted_periods = 4096;

// The controller starts with every channel idle; a stop lets go of its pads.
void tn_pwm_start(int instance);
void tn_pwm_stop(int instance);
bool tn_pwm_running(int instance);

// Loads a channel with a period and pulse in 16 MHz cycles. -EINVAL (RTOS
// code) for a stopped controller, a channel above 3, a period the counter
// cannot reach (3 counts at least, 32767 << 7 cycles at most), or a period
// other than the one another channel is toggling at.
int tn_pwm_set(int instance, int channel, uint32_t period, uint32_t pulse, bool inverted);

// What the firmware last loaded into a channel.
struct tn_pwm_channel_load {
    bool loaded;
    uint32_t period;
    uint32_t pulse;
    bool inverted;
};
tn_pwm_channel_load tn_pwm_channel(int instance, int channel);
// The period the counter really runs at, in 16 MHz cycles (the prescaler
// drops low bits of a long period); 0 when stopped or never loaded.
uint32_t tn_pwm_hw_period(int instance);

// Emits every edge due up to the board's present time.
void tn_pwm_sync();

// The register block (what the LED writer programs): the instance whose
// registers start at `reg_addr` (-1 for none), and word accesses at an
// offset from there. SEQSTART[0] plays SEQ[0]'s CNT compare words from PTR,
// one period each, on the pad routed to OUT0; EVENTS_SEQEND[0] reads 1 once
// the last period has ended in board time. A count or a counter top that
// does not fit its register is recorded as a violation (the count keeps its
// low 15 bits, as the register does).
int tn_pwm_instance_at(uint32_t reg_addr);
void tn_pwm_reg_write(int instance, uint32_t offset, uint32_t value);
uint32_t tn_pwm_reg_read(int instance, uint32_t offset);
std::vector<std::string> tn_pwm_violations();
void tn_pwm_violations_clear();

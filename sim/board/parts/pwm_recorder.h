// A PWM recorder on a pad: it watches the pad's level changes and measures
// each complete period (rise to rise) and its high time, so a test reads
// the waveform as an instrument on the wire saw it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/host/control.h"

struct tn_pwm_measurement {
    uint64_t edges;      // level changes seen since attach or clear
    uint64_t periods;    // complete periods measured
    uint64_t stable;     // consecutive periods equal to the last (within 1 ns)
    uint64_t period_ns;  // the last complete period, 0 before the first
    uint64_t pulse_ns;   // its high time
    double duty;         // pulse / period; for a steady level 0 (low) or 1 (high)
    bool level;          // the pad's level now
};

struct tn_pwm_edge {
    uint64_t ns;
    bool level;
};

// One recorder per pad; attaching again restarts it. False for a bad pad.
bool tn_pwm_recorder_attach(int pad);
void tn_pwm_recorder_detach(int pad);
bool tn_pwm_recorder_attached(int pad);
// Reads bring the chip's PWM edges up to the present first.
// Forgets what was seen (the measurement starts again from the next edge).
void tn_pwm_recorder_clear(int pad);
// False when no recorder is on the pad.
bool tn_pwm_recorder_measure(int pad, tn_pwm_measurement* m);
// The latest edges seen (at most tn_pwm_recorder_log_size), oldest first.
inline constexpr size_t tn_pwm_recorder_log_size = 256;
std::vector<tn_pwm_edge> tn_pwm_recorder_log(int pad);
// Takes every recorder off (a fresh world for tests).
void tn_pwm_recorder_reset();

// A measurement as the control socket reports it.
control_json tn_pwm_measurement_json(const tn_pwm_measurement& m);
// The wiring's part: {"part": "pwm_recorder", "pad": PAD}; its command
// answers the measurement, and {"clear": true} starts it again first.
control_json tn_part_pwm_recorder_attach(const control_json& spec);

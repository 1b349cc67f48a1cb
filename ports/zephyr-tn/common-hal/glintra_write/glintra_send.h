// The LED writer's port driver: the waveform from a PWM instance fed with
// one compare word per bit, or by toggling the GPIO with cycle-counter
// timing when no PWM instance is free or the strip is longer than one
// sequence can hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Pattern words: two per data byte's bits (16 bytes a byte) plus two closing words.
constexpr size_t glintra_pattern_bytes(size_t num_bytes) {
    return 16 * num_bytes + 4;
}
// Whether a strip of num_bytes fits one PWM sequence (else it goes by GPIO
// and needs no pattern buffer).
bool glintra_fits_sequence(size_t num_bytes);

// 0, or a negative RTOS error code (-EINVAL: bad pin, or a pattern buffer
// too small or misaligned for a strip that fits a sequence).
int glintra_send(uint16_t package_pin, const uint8_t* pixels, size_t num_bytes, uint16_t* pattern_buffer,
                 size_t pattern_buffer_size);

// The chip's and the core's memory-mapped registers, for the few drivers of
// the firmware's own that program a peripheral directly (the LED writer).
// Firmware on the chip makes these volatile word accesses; the simulated
// board decodes them into its chip models. Also the core's BASEPRI mask and
// its clock.
#pragma once

#include <stdint.h>

extern "C" {

uint32_t tn_hw_reg_read(uint32_t addr);
void tn_hw_reg_write(uint32_t addr, uint32_t value);
// BASEPRI: interrupts of a priority value at or above it (less urgent) are
// held off while it is non-zero.
uint32_t tn_hw_basepri_get();
void tn_hw_basepri_set(uint32_t value);
// The core clock that the cycle counter counts.
uint32_t tn_hw_core_clock_hz();

}

// Cortex-M4 debug registers: the cycle counter and its enables.
inline constexpr uint32_t TN_HW_DEMCR = 0xE000EDFC;
inline constexpr uint32_t TN_HW_DEMCR_TRCENA = 1u << 24;
inline constexpr uint32_t TN_HW_DWT_CTRL = 0xE0001000;
inline constexpr uint32_t TN_HW_DWT_CYCCNT = 0xE0001004;
inline constexpr uint32_t TN_HW_DWT_CTRL_CYCCNTENA = 1u << 0;

// nRF52840 GPIO port registers (offsets from the port's base).
inline constexpr uint32_t TN_HW_GPIO_OUTSET = 0x508;
inline constexpr uint32_t TN_HW_GPIO_OUTCLR = 0x50C;

// nRF52840 PWM registers (offsets from the instance's base).
inline constexpr uint32_t TN_HW_PWM_TASKS_STOP = 0x004;
inline constexpr uint32_t TN_HW_PWM_TASKS_SEQSTART0 = 0x008;
inline constexpr uint32_t TN_HW_PWM_EVENTS_STOPPED = 0x104;
inline constexpr uint32_t TN_HW_PWM_EVENTS_SEQEND0 = 0x110;
inline constexpr uint32_t TN_HW_PWM_ENABLE = 0x500;
inline constexpr uint32_t TN_HW_PWM_MODE = 0x504;
inline constexpr uint32_t TN_HW_PWM_COUNTERTOP = 0x508;
inline constexpr uint32_t TN_HW_PWM_PRESCALER = 0x50C;
inline constexpr uint32_t TN_HW_PWM_DECODER = 0x510;
inline constexpr uint32_t TN_HW_PWM_LOOP = 0x514;
inline constexpr uint32_t TN_HW_PWM_SEQ0_PTR = 0x520;
inline constexpr uint32_t TN_HW_PWM_SEQ0_CNT = 0x524;
inline constexpr uint32_t TN_HW_PWM_SEQ0_REFRESH = 0x528;
inline constexpr uint32_t TN_HW_PWM_SEQ0_ENDDELAY = 0x52C;
// SEQ[n].CNT holds 15 bits.
inline constexpr uint32_t TN_HW_PWM_SEQ_CNT_MAX = 0x7FFF;

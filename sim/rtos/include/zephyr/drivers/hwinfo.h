// Hardware information: the reset cause (accumulated by the hardware until
// cleared) and the chip's unique id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

extern "C" {

inline constexpr uint32_t RESET_PIN = 1u << 0;
inline constexpr uint32_t RESET_SOFTWARE = 1u << 1;
inline constexpr uint32_t RESET_BROWNOUT = 1u << 2;
inline constexpr uint32_t RESET_POR = 1u << 3;
inline constexpr uint32_t RESET_WATCHDOG = 1u << 4;
inline constexpr uint32_t RESET_DEBUG = 1u << 5;
inline constexpr uint32_t RESET_LOW_POWER_WAKE = 1u << 7;
inline constexpr uint32_t RESET_CPU_LOCKUP = 1u << 8;

// 0 on success.
int hwinfo_get_reset_cause(uint32_t* cause);
int hwinfo_clear_reset_cause();
// Copies up to `length` bytes of the id; returns the count or a negative error.
ssize_t hwinfo_get_device_id(uint8_t* buffer, size_t length);
}

// The microcontroller module's interface to its port implementation.
#pragma once

#include <cstdint>

// The nesting critical section: no interrupt handler and no other thread runs
// between the outermost disable and its enable. An enable without a disable
// restarts the board into safe mode.
void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();

enum mcu_runmode_t : uint8_t { RUNMODE_UF2 = 0, RUNMODE_NORMAL = 1, RUNMODE_SAFE_MODE = 2, RUNMODE_BOOTLOADER = 3 };

// Busy-waits on the RTOS's busy-wait.
void common_hal_mcu_delay_us(uint32_t us);
// What the next reset starts: the bootloader's UF2 mode, normal code, or safe mode.
void common_hal_mcu_on_next_reset(mcu_runmode_t runmode);
// Flushes the filesystem and resets the chip.
[[noreturn]] void common_hal_mcu_reset();

struct qx_obj_module_t;
extern const qx_obj_module_t microcontroller_module;

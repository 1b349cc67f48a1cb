// The microcontroller module's interface to its port implementation.
#pragma once

// The nesting critical section: no interrupt handler and no other thread runs
// between the outermost disable and its enable. An enable without a disable
// restarts the board into safe mode.
void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();

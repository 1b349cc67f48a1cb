// The port seam: what the portable supervisor and interpreter ask of the board.
// A board port implements every function here (ports/zephyr-tn on the RTOS);
// nothing above this header knows which RTOS or simulator runs underneath.
#pragma once

#include <cstddef>
#include <cstdint>

#include "supervisor/shared/safe_mode.h"

safe_mode_t port_init();
void port_heap_init();

// One word in RAM that no warm reset clears.
uint32_t port_get_saved_word();
void port_set_saved_word(uint32_t w);

// Bounds of the calling thread's machine stack (it grows down from the top).
uint32_t* port_stack_get_limit();
uint32_t* port_stack_get_top();

// 1024 Hz supervisor tick source and the 1/1024 s clock.
void port_enable_tick();
void port_disable_tick();
uint64_t port_get_raw_ticks(uint8_t* subticks);

void port_task_sleep_ms(int32_t ms);
void port_task_yield();
void port_wake_main_task();
void port_wake_main_task_from_isr();
void port_interrupt_after_ticks(uint32_t ticks);
void port_idle_until_interrupt();

// Memory that outlives a run of the interpreter.
void* port_malloc(size_t size, bool dma_capable);
void* port_malloc_zero(size_t size, bool dma_capable);
void port_free(void* p);
void* port_realloc(void* p, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size();

bool port_boot_button_pressed();

[[noreturn]] void reset_cpu();
[[noreturn]] void reset_to_bootloader();
void brxboot_request_update_mode(bool uf2);
void brxboot_clear_update_request();
void reset_port();

// Hooks that a port may fill; empty on this board.
void port_gc_collect();
void port_boot_info();
void reset_port_early();
void port_gc_deinit();
void port_start_background_tick();
void port_finish_background_tick();
void port_background_tick();
void port_background_task();

// What the pieces of the QEMU machine's port share: the RAM layout and the
// SysTick rate behind the kernel's clock.
#pragma once

#include <cstdint>

#include "board/build_settings.h"

// The board's RAM (board/build_settings.h): the static image, with the main
// stack at its top below the last word (the word no reset clears), kept
// 8-byte aligned; then the free RAM.
inline constexpr uintptr_t tn_qemu_image_end = tn_board_ram_base + tn_board_image_size;
inline constexpr uintptr_t tn_qemu_stack_top = tn_qemu_image_end - 8;
inline constexpr uintptr_t tn_qemu_stack_start = tn_qemu_stack_top - tn_board_main_stack_size;
inline constexpr uintptr_t tn_qemu_ram_end = tn_board_ram_base + tn_board_ram_size;

// mps2-an386 clocks its core at 25 MHz; SysTick fires 1024 times a second.
inline constexpr uint32_t TN_QEMU_CORE_HZ = 25000000;
inline constexpr uint32_t TN_QEMU_SYSTICK_HZ = 1024;
inline constexpr uint32_t TN_QEMU_SYSTICK_RELOAD = TN_QEMU_CORE_HZ / TN_QEMU_SYSTICK_HZ - 1;

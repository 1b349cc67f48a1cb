// The board's build settings, written once. The chip has 256 KB of RAM at
// 0x20000000: the static image (kernel and driver state, thread stacks, the
// no-init words at its very end) comes first and the kernel heap takes all
// the free RAM after it. The sanitizer build may not map its RAM at the base
// and needs bigger frames, so it gets larger sizes; everything else is the
// same in both builds.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uintptr_t tn_board_ram_base = 0x20000000;

#if defined(TN_SANITIZE)
inline constexpr size_t tn_board_ram_size = 4 * 1024 * 1024;
inline constexpr size_t tn_board_image_size = 1024 * 1024;
inline constexpr size_t tn_board_main_stack_size = 512 * 1024;
#else
inline constexpr size_t tn_board_ram_size = 256 * 1024;
// The static image of a build with the USB and Bluetooth stacks.
inline constexpr size_t tn_board_image_size = 64 * 1024;
// 24 KB: the interpreter's parser, compiler and nested calls recurse on the
// machine stack; with the recursion limit checked against the real bounds,
// this keeps a few dozen nested Python calls and still leaves most RAM free.
inline constexpr size_t tn_board_main_stack_size = 24 * 1024;
#endif

// The kernel heap's arena: all RAM after the image.
inline constexpr size_t tn_board_kernel_heap_size = tn_board_ram_size - tn_board_image_size;

inline constexpr size_t tn_board_default_pystack_size = 2048;
inline constexpr size_t tn_board_default_heap_start_size = 8192;

inline constexpr size_t tn_board_qspi_flash_size = 2 * 1024 * 1024;
inline constexpr size_t tn_board_internal_flash_size = 1024 * 1024;

static_assert(tn_board_image_size % 4096 == 0 && tn_board_image_size < tn_board_ram_size);
static_assert(tn_board_main_stack_size + 16 * 1024 < tn_board_image_size);

// The board description: the REPL banner and sys.implementation._machine.
inline constexpr char tn_board_description[] = "Tindral nRF52840 board with nRF52840";

// The project's web site, which help() names.
inline constexpr char tn_project_website[] = "https://brindlex.org/tindral";

// The USB device's identity (pid.codes' test range).
inline constexpr uint16_t tn_board_usb_vid = 0x1209;
inline constexpr uint16_t tn_board_usb_pid = 0x7D10;
inline constexpr char tn_board_usb_manufacturer[] = "Brindlex";
inline constexpr char tn_board_usb_product[] = "Tindral nRF52840";

// What the BLE workflow's public advertisement names: the file-transfer
// service's 16-bit UUID and the maker's Bluetooth company identifier. Neither
// is assigned to this project yet: the company id is the one the Bluetooth SIG
// keeps for tests before an assignment (0xFFFF), the UUID a stand-in below the
// member UUIDs assigned so far, to be replaced by the maker's own.
inline constexpr uint16_t tn_board_ble_file_service_uuid16 = 0xFC10;
inline constexpr uint16_t tn_board_ble_company_id = 0xFFFF;

// The board id that boot_out.txt names.
inline constexpr char tn_board_id[] = "tindral_nrf52840";

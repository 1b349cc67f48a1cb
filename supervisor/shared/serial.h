/*
 * The console fan-out. Every console the board has (the display terminal,
 * the BLE serial link, the board's own hook, the USB CDC console) is a
 * channel: four functions in a slot of a fixed table. Output goes to every
 * channel that is present and allowed; input comes from the first channel
 * with a byte, in the order BLE, board, USB console. A slot holds a pointer
 * to a constant record owned by the channel, so joining and leaving is one
 * word written on the main thread. The channels' receive queues are filled
 * in other contexts; this layer only asks them for counts and bytes.
 *
 * On top sit the interpreter's console primitives: output with the boot.py
 * capture, cooked output (LF becomes CR LF), and the blocking byte read that
 * services background work while it waits.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/vstr.h"

struct serial_channel_t {
    bool (*connected)();
    uint32_t (*bytes_available)();
    uint8_t (*read)();
    // Answers the count the channel took.
    uint32_t (*write)(const char* text, uint32_t len);
    // Null: output always allowed; else asked before each write.
    bool (*output_enabled)();
};

// Slots in input priority; the display terminal is output only and last.
enum class serial_slot_t : uint8_t { ble, board, usb_console, terminal, count };

// Puts a channel in a slot (null empties it); answers the previous one.
const serial_channel_t* serial_channel_set(serial_slot_t slot, const serial_channel_t* channel);

void serial_early_init();
void serial_init();
// The port's part of serial_init: its channels join.
void port_serial_init();
bool serial_connected();
uint32_t serial_bytes_available();
// 0xFF when no channel has a byte.
char serial_read();
uint32_t serial_write_substring(const char* text, uint32_t len);
void serial_write(const char* text);
// Both answer the previous setting.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);

// The boot.py capture: while set, console output is appended to it, up to
// TN_BOOT_OUTPUT_SIZE bytes including the truncation note.
constexpr size_t TN_BOOT_OUTPUT_SIZE = 512;
extern vstr_t* boot_output;

void qx_hal_stdout_tx_strn(const char* text, size_t len);
void qx_hal_stdout_tx_str(const char* text);
void qx_hal_stdout_tx_strn_cooked(const char* text, size_t len);
int qx_hal_stdin_rx_chr();
// 1 when flag 1 is asked and a byte waits, else 0.
uintptr_t qx_hal_stdio_poll(uintptr_t flags);

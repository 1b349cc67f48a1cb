// The BLE serial service: the console over an RX and a TX characteristic.
// Once started it is the console fan-out's BLE channel, read before any
// other input and written with every console text.
#pragma once

#include <cstddef>
#include <cstdint>

// Once, from the workflow's service start; a later call does nothing.
void supervisor_start_bluetooth_serial();
// True as soon as the service exists: its TX buffer sits on a local characteristic.
bool ble_serial_connected();
uint32_t ble_serial_available();
// 0xFF when nothing can be read.
char ble_serial_read_char();
// Dropped before the service starts, and where no central is subscribed.
void ble_serial_write(const char* text, size_t len);

// The BLE serial service: the console over an RX and a TX characteristic.
#pragma once

#include <cstddef>
#include <cstdint>

void supervisor_start_bluetooth_serial();
bool ble_serial_connected();
uint32_t ble_serial_available();
// 0xFF when nothing can be read.
char ble_serial_read_char();
void ble_serial_write(const char* text, size_t len);

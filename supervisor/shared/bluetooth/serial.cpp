#include "supervisor/shared/bluetooth/serial.h"

// Placeholder until the service is built.
void supervisor_start_bluetooth_serial() {}
bool ble_serial_connected() { return false; }
uint32_t ble_serial_available() { return 0; }
char ble_serial_read_char() { return static_cast<char>(0xFF); }
void ble_serial_write(const char*, size_t) {}

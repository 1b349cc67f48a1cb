/*
 * The display bus protocol: what a display calls to talk to its controller.
 * A display never calls its FourWire or I2CDisplayBus object directly; it
 * copies the transport's operations into this record when it is built, with
 * the controller's window geometry beside them. Here too: the command
 * sequence records that init (and later start/stop) sequences are made of,
 * and the window commands for every addressing form.
 *
 * A sequence is untrusted bytes: every record is checked against what is
 * left before a byte of it is read.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/legacy/display_core.h"

enum display_byte_type_t : uint8_t { DISPLAY_COMMAND = 0, DISPLAY_DATA = 1 };
enum display_chip_select_behavior_t : uint8_t { CHIP_SELECT_UNTOUCHED = 0, CHIP_SELECT_TOGGLE_EVERY_BYTE = 1 };

// A command no byte can encode: "no command" for the optional ones.
constexpr uint16_t NO_COMMAND = 0x100;

using display_bus_bus_reset = bool (*)(qx_obj_t bus);
using display_bus_bus_free = bool (*)(qx_obj_t bus);
using display_bus_begin_transaction = bool (*)(qx_obj_t bus);
using display_bus_send = void (*)(qx_obj_t bus, display_byte_type_t kind, display_chip_select_behavior_t cs,
                                  const uint8_t* data, uint32_t len);
using display_bus_end_transaction = void (*)(qx_obj_t bus);
using display_bus_flush = void (*)(qx_obj_t bus);
using display_bus_collect_ptrs = void (*)(qx_obj_t bus);

struct displayio_display_bus_t {
    qx_obj_t bus;
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_send send_async;  // never set, never called
    display_bus_end_transaction end_transaction;
    display_bus_flush flush;  // after each refresh area; null for both transports
    display_bus_collect_ptrs collect_ptrs;
    uint16_t ram_width;  // above 255: two-byte window addresses
    uint16_t ram_height;
    int16_t colstart;
    int16_t rowstart;
    uint16_t column_command;
    uint16_t row_command;
    uint16_t set_current_column_command;
    uint16_t set_current_row_command;
    bool data_as_commands;
    bool always_toggle_chip_select;
    bool SH1107_addressing;
    bool address_little_endian;
    bool in_transaction;  // between a begin that succeeded and its end
};

// Raises ValueError "Unsupported display bus type" unless bus is a live
// FourWire or I2CDisplayBus.
void displayio_display_bus_validate(qx_obj_t bus);
void displayio_display_bus_construct(displayio_display_bus_t* self, qx_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart,
                                     uint16_t column_command, uint16_t row_command,
                                     uint16_t set_current_column_command, uint16_t set_current_row_command,
                                     bool data_as_commands, bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian);
bool displayio_display_bus_begin_transaction(displayio_display_bus_t* self);
void displayio_display_bus_end_transaction(displayio_display_bus_t* self);
bool displayio_display_bus_is_free(displayio_display_bus_t* self);
void displayio_display_bus_flush(displayio_display_bus_t* self);
void displayio_display_bus_collect_ptrs(displayio_display_bus_t* self);
// Begins a transaction, running background work while the bus is busy;
// false when a pending exception (Ctrl-C) ended the wait without the bus.
bool displayio_display_bus_wait_for_transaction(displayio_display_bus_t* self);

// One record of a command sequence: command, flags byte (bit 7: a delay
// byte follows; bits 0-6: the data length, or a separate length byte with
// two_byte_length), data, then the optional delay (255 means 500 ms).
struct displayio_sequence_record_t {
    uint8_t command;
    const uint8_t* data;
    uint8_t length;
    bool has_delay;
    uint16_t delay_ms;
};
enum displayio_sequence_result_t : uint8_t { SEQUENCE_RECORD, SEQUENCE_END, SEQUENCE_SHORT };
// Reads the record at *offset and moves past it; SEQUENCE_SHORT when the
// record runs past len (nothing of it is read beyond len).
displayio_sequence_result_t displayio_sequence_next(const uint8_t* sequence, size_t len, size_t* offset,
                                                    bool two_byte_length, displayio_sequence_record_t* record);
// True when every record of the sequence lies within it.
bool displayio_sequence_is_whole(const uint8_t* sequence, size_t len, bool two_byte_length);

// Sends a checked init sequence record by record (the bus is waited for);
// false when Ctrl-C stopped the wait for the bus.
bool displayio_display_bus_send_init_sequence(displayio_display_bus_t* self, const uint8_t* sequence, size_t len);
// Points the controller's RAM window at area (native coordinates).
void displayio_display_bus_set_region_to_update(displayio_display_bus_t* self,
                                                const _displayio_colorspace_t* colorspace,
                                                const displayio_area_t* area);

struct busio_spi_obj_t;
// End of a program: a display bus whose SPI object lies in the collected
// heap copies it into its own record (*spi then points at the copy) and
// marks the heap object de-initialised, so its finaliser leaves the
// hardware alone.
void displayio_display_bus_keep_spi(busio_spi_obj_t** spi, busio_spi_obj_t* inline_spi);

// Runs a refresh's transfers (draw(context)) after the core's start_refresh
// succeeded; a raise inside a transfer (Ctrl-C while it waits) gives the bus
// back and clears the refresh-in-progress flag before it goes on, so the
// next refresh can run. self may be null for a display without a bus.
void displayio_display_bus_guarded_refresh(displayio_display_bus_t* self, displayio_display_core_t* core,
                                           void (*draw)(void* context), void* context);

/*
 * The display bus protocol over the two transports, the command sequence
 * records and the window commands. Window coordinates are controller RAM
 * addresses: the visible panel's origin moved by colstart/rowstart, and
 * for depths below 8 counted in bytes along the packed direction.
 */
#include "shared-module/displayio/bus_core.h"

#include <cstring>

#include "supervisor/shared/tick.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "ports/zephyr-tn/common-hal/busio/SPI.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr uint8_t delay_flag = 0x80;
constexpr uint8_t long_delay = 255;
constexpr uint16_t long_delay_ms = 500;
// Pause after an init record that carries no delay byte of its own.
constexpr uint16_t default_init_delay_ms = 10;

bool is_fourwire(qx_obj_t bus) {
    return qx_obj_is_type(bus, &fourwire_fourwire_type);
}

bool is_i2cdisplaybus(qx_obj_t bus) {
    return qx_obj_is_type(bus, &i2cdisplaybus_i2cdisplaybus_type);
}

void send(displayio_display_bus_t* self, display_byte_type_t kind, display_chip_select_behavior_t cs,
          const uint8_t* data, uint32_t len) {
    self->send(self->bus, kind, cs, data, len);
}

// One window axis: [command] start, end - 1 (one or two bytes each), or the
// SH1107 form (column nibbles / page byte) as the whole transfer.
struct axis_transfer {
    // Room for the longest form: one command byte and two addresses of two bytes each.
    uint8_t bytes[5];
    uint8_t len;
    uint8_t params;  // where the addresses begin in bytes
};

// Appends one address. In the two-byte form 0x0123 goes out as 01 23, or as 23 01 when
// little_endian is set; the one-byte form keeps only the low byte.
void put_address(axis_transfer* t, uint16_t value, bool two_bytes, bool little_endian) {
    if (!two_bytes) {
        t->bytes[t->len++] = static_cast<uint8_t>(value);
        return;
    }
    uint8_t high = static_cast<uint8_t>(value >> 8);
    uint8_t low = static_cast<uint8_t>(value);
    t->bytes[t->len++] = little_endian ? low : high;
    t->bytes[t->len++] = little_endian ? high : low;
}

axis_transfer axis_bytes(const displayio_display_bus_t* self, uint16_t command, uint16_t start, uint16_t end,
                         uint16_t ram_size) {
    axis_transfer t = {};
    if (self->data_as_commands) {
        t.bytes[t.len++] = static_cast<uint8_t>(command);
    }
    t.params = t.len;
    // The width follows the RAM size and not the address, so an axis uses the same form for every
    // window, even for small coordinates.
    bool two_bytes = ram_size > 255;
    put_address(&t, start, two_bytes, self->address_little_endian);
    // The area's end is exclusive but the end address sent is inclusive: [0, 128) goes out as 0
    // and 127.
    put_address(&t, static_cast<uint16_t>(end - 1), two_bytes, self->address_little_endian);
    return t;
}

// Sends one axis as a transaction of its own. The command test stands before the begin call, so a
// skipped axis never takes a bus that nothing would then give back.
void send_axis(displayio_display_bus_t* self, uint16_t command, const axis_transfer& t,
               display_chip_select_behavior_t cs, bool sh1107) {
    // An e-paper controller may have no command for one axis.
    if ((command == NO_COMMAND && !sh1107) || !displayio_display_bus_begin_transaction(self)) {
        return;
    }
    // Here the command already leads t.bytes, or in the SH1107 form the bytes are commands
    // themselves, so a single command transfer carries everything.
    if (sh1107 || self->data_as_commands) {
        send(self, DISPLAY_COMMAND, cs, t.bytes, t.len);
    } else {
        uint8_t c = static_cast<uint8_t>(command);
        send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &c, 1);
        send(self, DISPLAY_DATA, cs, t.bytes, t.len);
    }
    displayio_display_bus_end_transaction(self);
}

void send_cursor(displayio_display_bus_t* self, uint16_t command, const axis_transfer& t,
                 display_chip_select_behavior_t cs) {
    if (command == NO_COMMAND || !displayio_display_bus_begin_transaction(self)) {
        return;
    }
    uint8_t c = static_cast<uint8_t>(command);
    send(self, DISPLAY_COMMAND, cs, &c, 1);
    // The addresses are a start and an end of equal width, so half of them is the start alone.
    // With a leading command and two-byte addresses, len is 5 and params 1, which sends 2 bytes
    // from offset 1.
    send(self, DISPLAY_DATA, cs, t.bytes + t.params, static_cast<uint32_t>(t.len - t.params) / 2);
    displayio_display_bus_end_transaction(self);
}

void send_init_record(displayio_display_bus_t* self, const displayio_sequence_record_t& r) {
    if (self->data_as_commands) {
        // Sized for a data length of 7 bits, which holds for records read without two_byte_length.
        // A record read with a separate length byte can carry up to 255 bytes and must not be
        // passed here.
        uint8_t full[1 + 127];
        full[0] = r.command;
        for (uint8_t i = 0; i < r.length; i++) {
            full[1 + i] = r.data[i];
        }
        send(self, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, full, 1u + r.length);
        return;
    }
    send(self, DISPLAY_COMMAND, r.length > 0 ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED, &r.command,
         1);
    send(self, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, r.data, r.length);
}

}  // namespace

void displayio_display_bus_validate(qx_obj_t bus) {
    // The slot test comes first, so the type is looked at only for a bus that a slot still holds.
    if (!displayio_bus_slot_holds(bus) || !(is_fourwire(bus) || is_i2cdisplaybus(bus))) {
        qx_raise_ValueError(QX_ERROR_TEXT("Unsupported display bus type"));
    }
}

void displayio_display_bus_construct(displayio_display_bus_t* self, qx_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart,
                                     uint16_t column_command, uint16_t row_command,
                                     uint16_t set_current_column_command, uint16_t set_current_row_command,
                                     bool data_as_commands, bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian) {
    // Raises before the record is cleared, so a rejected bus leaves self as it was.
    displayio_display_bus_validate(bus);
    *self = {};
    self->bus = bus;
    self->ram_width = ram_width;
    self->ram_height = ram_height;
    self->colstart = colstart;
    self->rowstart = rowstart;
    self->column_command = column_command;
    self->row_command = row_command;
    self->set_current_column_command = set_current_column_command;
    self->set_current_row_command = set_current_row_command;
    self->data_as_commands = data_as_commands;
    self->always_toggle_chip_select = always_toggle_chip_select;
    self->SH1107_addressing = SH1107_addressing;
    self->address_little_endian = address_little_endian;
    self->flush = nullptr;
    if (is_fourwire(bus)) {
        self->bus_reset = common_hal_fourwire_fourwire_reset;
        self->bus_free = common_hal_fourwire_fourwire_bus_free;
        self->begin_transaction = common_hal_fourwire_fourwire_begin_transaction;
        self->send = common_hal_fourwire_fourwire_send;
        self->end_transaction = common_hal_fourwire_fourwire_end_transaction;
        self->collect_ptrs = common_hal_fourwire_fourwire_collect_ptrs;
        return;
    }
    // Validation has let only two types through, so a bus that is not a FourWire is an
    // I2CDisplayBus here.
    self->bus_reset = common_hal_i2cdisplaybus_i2cdisplaybus_reset;
    self->bus_free = common_hal_i2cdisplaybus_i2cdisplaybus_bus_free;
    self->begin_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction;
    self->send = common_hal_i2cdisplaybus_i2cdisplaybus_send;
    self->end_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction;
    self->collect_ptrs = common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs;
}

bool displayio_display_bus_begin_transaction(displayio_display_bus_t* self) {
    if (self->bus == QX_OBJ_NULL || !displayio_bus_slot_holds(self->bus)) {
        return false;
    }
    // The outcome is remembered so that displayio_display_bus_guarded_refresh can tell, after a
    // raise, whether there is a transaction to end.
    self->in_transaction = self->begin_transaction(self->bus);
    return self->in_transaction;
}

void displayio_display_bus_end_transaction(displayio_display_bus_t* self) {
    // Cleared before the transport is called, so a raise from that call cannot lead the refresh
    // guard to end the same transaction twice.
    self->in_transaction = false;
    self->end_transaction(self->bus);
}

// A display without a bus counts as free, while one whose bus is no longer held by a slot does
// not.
bool displayio_display_bus_is_free(displayio_display_bus_t* self) {
    if (self->bus == QX_OBJ_NULL) {
        return true;
    }
    return displayio_bus_slot_holds(self->bus) && self->bus_free(self->bus);
}

void displayio_display_bus_flush(displayio_display_bus_t* self) {
    if (self->flush != nullptr) {
        self->flush(self->bus);
    }
}

void displayio_display_bus_collect_ptrs(displayio_display_bus_t* self) {
    if (self->collect_ptrs != nullptr && self->bus != QX_OBJ_NULL && displayio_bus_slot_holds(self->bus)) {
        self->collect_ptrs(self->bus);
    }
}

// The interrupt is looked at only after a failed attempt, so a bus that can be taken at once is
// taken even with an interrupt pending. On true the caller owns the transaction and has to end it.
bool displayio_display_bus_wait_for_transaction(displayio_display_bus_t* self) {
    while (!displayio_display_bus_begin_transaction(self)) {
        if (qx_hal_is_interrupted()) {
            return false;
        }
        background_callback_run_all();
    }
    return true;
}

// Moves *offset only when a whole record was read. On SEQUENCE_SHORT the offset stays, but some
// fields of record may already be overwritten, so they mean nothing then.
displayio_sequence_result_t displayio_sequence_next(const uint8_t* sequence, size_t len, size_t* offset,
                                                    bool two_byte_length, displayio_sequence_record_t* record) {
    size_t at = *offset;
    if (at >= len) {
        return SEQUENCE_END;
    }
    size_t header = two_byte_length ? 3 : 2;
    // Since at is below len, the subtraction cannot wrap; the length checks compare against what
    // is left for that reason.
    if (len - at < header) {
        return SEQUENCE_SHORT;
    }
    uint8_t flags = sequence[at + 1];
    record->command = sequence[at];
    record->has_delay = (flags & delay_flag) != 0;
    record->length = two_byte_length ? sequence[at + 2] : static_cast<uint8_t>(flags & 0x7F);
    // Example without two_byte_length: 2A 82 00 7F 05 has flags 0x82, so two data bytes and a
    // delay. The whole is 2 + 2 + 1 = 5 bytes, data points at 00 7F, and the delay is 5 ms.
    size_t whole = header + record->length + (record->has_delay ? 1 : 0);
    if (len - at < whole) {
        return SEQUENCE_SHORT;
    }
    // Points into the caller's sequence, which has to outlive the use of the record.
    record->data = sequence + at + header;
    record->delay_ms = 0;
    if (record->has_delay) {
        uint8_t d = sequence[at + whole - 1];
        record->delay_ms = d == long_delay ? long_delay_ms : d;
    }
    *offset = at + whole;
    return SEQUENCE_RECORD;
}

bool displayio_sequence_is_whole(const uint8_t* sequence, size_t len, bool two_byte_length) {
    size_t offset = 0;
    displayio_sequence_record_t record;
    displayio_sequence_result_t result;
    // Each record is at least its header long, so the offset grows every round and the loop ends.
    // An empty sequence counts as whole.
    while ((result = displayio_sequence_next(sequence, len, &offset, two_byte_length, &record)) == SEQUENCE_RECORD) {
    }
    return result == SEQUENCE_END;
}

bool displayio_display_bus_send_init_sequence(displayio_display_bus_t* self, const uint8_t* sequence, size_t len) {
    size_t offset = 0;
    displayio_sequence_record_t record;
    // A short record ends the loop just as the proper end does, and the result is still true.
    // Wholeness therefore has to be established beforehand with displayio_sequence_is_whole.
    while (displayio_sequence_next(sequence, len, &offset, false, &record) == SEQUENCE_RECORD) {
        if (!displayio_display_bus_wait_for_transaction(self)) {
            return false;
        }
        send_init_record(self, record);
        // Ended before the pause, so the bus is not held while the controller is given its time.
        displayio_display_bus_end_transaction(self);
        qx_hal_delay_ms(record.has_delay ? record.delay_ms : default_init_delay_ms);
    }
    return true;
}

void displayio_display_bus_keep_spi(busio_spi_obj_t** spi, busio_spi_obj_t* inline_spi) {
    busio_spi_obj_t* bus = *spi;
    // Nothing to move when there is no SPI object, when it is already the inline copy, or when it
    // lies outside the collected heap. A repeated call therefore does nothing.
    if (bus == nullptr || bus == inline_spi || !gc_ptr_on_heap(bus)) {
        return;
    }
    // The copy has to come before the marking, or the kept record would itself be marked
    // de-initialised.
    std::memcpy(static_cast<void*>(inline_spi), bus, sizeof(*inline_spi));
    common_hal_busio_spi_mark_deinit(bus);
    *spi = inline_spi;
    // A lock the program left held, or awaitables queued on it, ended with the program.
    zinnworth_async_lock_init(&inline_spi->async_spi.lock);
}

void displayio_display_bus_guarded_refresh(displayio_display_bus_t* self, displayio_display_core_t* core,
                                           void (*draw)(void* context), void* context) {
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is set up; a raise inside draw comes back to this point
    // with a nonzero value.
    if (nlr_push(&nlr) != 0) {
        // Without this test, a raise between two transfers would end a transaction this display
        // does not hold.
        if (self != nullptr && self->in_transaction) {
            displayio_display_bus_end_transaction(self);
        }
        core->refresh_in_progress = false;
        // Passes the same exception on, so the caller still sees it after the cleanup.
        nlr_jump(nlr.ret_val);
    }
    draw(context);
    nlr_pop();
}

void displayio_display_bus_set_region_to_update(displayio_display_bus_t* self,
                                                const _displayio_colorspace_t* colorspace,
                                                const displayio_area_t* area) {
    auto x1 = static_cast<uint16_t>(area->x1 + self->colstart);
    auto x2 = static_cast<uint16_t>(area->x2 + self->colstart);
    auto y1 = static_cast<uint16_t>(area->y1 + self->rowstart);
    auto y2 = static_cast<uint16_t>(area->y2 + self->rowstart);
    if (colorspace->depth < 8) {
        // Pixels per address step along the packed axis. With depth 1 and bytes_per_cell 1 it is
        // 8, so rows 16 to 32 become 2 to 4. The division drops remainders, so the shifted edges
        // have to be multiples of this number.
        uint16_t p = static_cast<uint16_t>((8 / colorspace->depth) * colorspace->bytes_per_cell);
        // References, so the division below changes the packed axis in place and leaves the other
        // one in pixels.
        uint16_t& a = colorspace->pixels_in_byte_share_row ? x1 : y1;
        uint16_t& b = colorspace->pixels_in_byte_share_row ? x2 : y2;
        a = static_cast<uint16_t>(a / p);
        b = static_cast<uint16_t>(b / p);
    }
    display_chip_select_behavior_t cs = self->data_as_commands || self->always_toggle_chip_select
                                            ? CHIP_SELECT_TOGGLE_EVERY_BYTE
                                            : CHIP_SELECT_UNTOUCHED;
    axis_transfer column = axis_bytes(self, self->column_command, x1, x2, self->ram_width);
    axis_transfer row = axis_bytes(self, self->row_command, y1, y2, self->ram_height);
    if (self->SH1107_addressing) {
        // Only start positions are sent in this form: column 0x53 becomes 0x15 and 0x03, and page
        // 2 becomes 0xB2. The page relies on y1 having been divided down to pages above.
        column = {{static_cast<uint8_t>(0x10 | (x1 >> 4 & 0x0F)), static_cast<uint8_t>(x1 & 0x0F)}, 2, 0};
        row = {{static_cast<uint8_t>(0xB0 | y1)}, 1, 0};
    }
    send_axis(self, self->column_command, column, cs, self->SH1107_addressing);
    // The cursor follows its axis window and reuses the same bytes, taking the start from them.
    // Controllers without a cursor command skip this step.
    send_cursor(self, self->set_current_column_command, column, cs);
    send_axis(self, self->row_command, row, cs, self->SH1107_addressing);
    send_cursor(self, self->set_current_row_command, row, cs);
}

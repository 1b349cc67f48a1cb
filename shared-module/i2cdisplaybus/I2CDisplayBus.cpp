/*
 * The I2C display transport. Writes are framed in a fixed stack buffer:
 * a command transfer of n bytes is the pairs 0x80 c, a data transfer 0x40
 * and the bytes; past the buffer's size the transfer continues in further
 * writes framed the same way, so no caller's length sizes the stack.
 */
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr uint8_t command_control = 0x80;
constexpr uint8_t data_control = 0x40;
// The limit includes control bytes, so one write carries at most 32 command pairs or 63 data bytes
// behind their single control byte.
constexpr size_t piece_bytes = 64;

i2cdisplaybus_i2cdisplaybus_obj_t* native(qx_obj_t obj) {
    return static_cast<i2cdisplaybus_i2cdisplaybus_obj_t*>(QX_OBJ_TO_PTR(obj));
}

// The type field of the inline pin doubles as the "pin present" flag. Construct and deinit keep it
// at None whenever no pin is held, so the pin calls are skipped then.
bool has_reset(const i2cdisplaybus_i2cdisplaybus_obj_t* self) {
    return self->reset.base.type == &digitalio_digitalinout_type;
}

// Builds one bus write at a time; used counts the bytes waiting in out. commands() may be called
// repeatedly to gather pairs and leaves the last flush to the caller, while data() flushes
// everything itself.
struct framer {
    explicit framer(i2cdisplaybus_i2cdisplaybus_obj_t* bus) : self(bus) {}

    i2cdisplaybus_i2cdisplaybus_obj_t* self;
    uint8_t out[piece_bytes];
    size_t used = 0;

    void flush() {
        // With nothing gathered no write goes out, so a command transfer of length zero leaves the
        // bus alone.
        if (used > 0) {
            (void)common_hal_busio_i2c_write(self->bus, self->address, out, used);
        }
        used = 0;
    }
    void commands(const uint8_t* data, size_t len) {
        for (size_t i = 0; i < len; i++) {
            // A control byte and its command must share a write, so the buffer is flushed unless
            // both fit. Forty commands go out as writes of 64 and 16 bytes.
            if (used + 2 > sizeof(out)) {
                flush();
            }
            out[used++] = command_control;
            out[used++] = data[i];
        }
    }
    void data(const uint8_t* bytes, size_t len) {
        // Each round fills the buffer from index 0 and would overwrite pending command pairs, so
        // this needs a framer with nothing gathered. 150 bytes leave as 63, 63 and 24, each behind
        // its own control byte; a length of zero sends nothing.
        while (len > 0) {
            size_t n = len < sizeof(out) - 1 ? len : sizeof(out) - 1;
            out[0] = data_control;
            std::memcpy(out + 1, bytes, n);
            used = n + 1;
            flush();
            bytes += n;
            len -= n;
        }
    }
};

}  // namespace

void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t* self, busio_i2c_obj_t* i2c,
                                                      uint16_t device_address, const mcu_pin_obj_t* reset) {
    // Set before anything else, so that has_reset() gives a defined answer even when no pin was
    // passed.
    self->reset.base.type = &qx_type_NoneType;
    if (reset != nullptr) {
        self->reset.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_construct(&self->reset, reset);
        common_hal_digitalio_digitalinout_switch_to_output(&self->reset, true, DRIVE_MODE_PUSH_PULL);
        // The pulse comes before the probe, so the controller is already out of reset when it is
        // first addressed.
        common_hal_i2cdisplaybus_i2cdisplaybus_reset(self);
    }
    self->bus = i2c;
    self->address = device_address;
    // The probe runs only under the bus lock. A bus that is already locked therefore ends in the
    // same error as a display that does not answer.
    bool found = common_hal_busio_i2c_try_lock(i2c);
    if (found) {
        found = common_hal_busio_i2c_probe(i2c, static_cast<uint8_t>(device_address));
        common_hal_busio_i2c_unlock(i2c);
    }
    if (!found) {
        // The raise does not return, so the reset pin is released and the record's type set to
        // None first.
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(self);
        self->base.type = &qx_type_NoneType;
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Unable to find I2C Display at %x"), device_address);
    }
}

// Only a bus held inside the record is shut down; one that belongs to the caller is merely let go.
// A second call finds a null bus and no reset pin and does nothing.
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t* self) {
    if (self->bus == &self->inline_bus) {
        common_hal_busio_i2c_deinit(self->bus);
    }
    self->bus = nullptr;
    if (has_reset(self)) {
        common_hal_digitalio_digitalinout_deinit(&self->reset);
        self->reset.base.type = &qx_type_NoneType;
    }
}

// Pulses the pin low for 4 microseconds and leaves it high. Without a pin it answers false and
// touches nothing.
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(qx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t* self = native(obj);
    if (!has_reset(self)) {
        return false;
    }
    common_hal_digitalio_digitalinout_set_value(&self->reset, false);
    common_hal_mcu_delay_us(4);
    common_hal_digitalio_digitalinout_set_value(&self->reset, true);
    return true;
}

// Tests the lock by taking it and giving it straight back, so the answer holds only for that
// moment. After deinit the bus is null and the answer is false.
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(qx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t* self = native(obj);
    if (self->bus == nullptr || !common_hal_busio_i2c_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_i2c_unlock(self->bus);
    return true;
}

// On true the lock stays held until end_transaction; on false nothing is held and end_transaction
// must not follow.
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(qx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t* self = native(obj);
    return self->bus != nullptr && common_hal_busio_i2c_try_lock(self->bus);
}

// Takes no lock itself, so it belongs between begin_transaction and end_transaction. The chip
// select argument goes unused, as I2C selects by address.
void common_hal_i2cdisplaybus_i2cdisplaybus_send(qx_obj_t obj, display_byte_type_t kind,
                                                 display_chip_select_behavior_t, const uint8_t* data,
                                                 uint32_t len) {
    framer f{native(obj)};
    if (kind == DISPLAY_DATA) {
        f.data(data, len);
        return;
    }
    f.commands(data, len);
    f.flush();
}

void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(qx_obj_t obj) {
    common_hal_busio_i2c_unlock(native(obj)->bus);
}

// Reports the bus to the collector, so a heap object that only this record refers to is not freed.
void common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(qx_obj_t obj) {
    gc_collect_ptr(native(obj)->bus);
}

// The command and its parameters share one framer and so share writes; parameters get the command
// control byte too. A command with two parameters is one write of six bytes.
void i2cdisplaybus_i2cdisplaybus_send_command(i2cdisplaybus_i2cdisplaybus_obj_t* self, uint8_t command,
                                              const uint8_t* data, size_t len) {
    framer f{self};
    f.commands(&command, 1);
    f.commands(data, len);
    f.flush();
}

// Moves a bus object from the heap into the record so that the display can outlive that heap. A
// null bus, one already inline and one outside the heap stay as they are.
void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t* self) {
    if (self->bus == nullptr || self->bus == &self->inline_bus || !gc_ptr_on_heap(self->bus)) {
        return;
    }
    // The raw copy brings the mutex and lock flag along in whatever state they were, which is why
    // both are set afresh below.
    std::memcpy(static_cast<void*>(&self->inline_bus), self->bus, sizeof(self->inline_bus));
    common_hal_busio_i2c_mark_deinit(self->bus);
    // From here on deinit sees the inline address and shuts the bus down itself.
    self->bus = &self->inline_bus;
    // A lock the program left held ended with the program.
    k_mutex_init(&self->inline_bus.mutex);
    self->inline_bus.has_lock = false;
}

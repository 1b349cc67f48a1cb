/*
 * The FourWire transport. A transaction is a held SPI lock with chip select
 * low. In 9-bit mode the byte kind rides in front of every byte; when the
 * count is not a multiple of 8 the last SPI byte carries the remaining bits
 * zero-filled, and a chip-select pulse makes the controller drop that
 * incomplete word.
 */
#include "shared-bindings/fourwire/FourWire.h"

#include <cstring>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/tick.h"

namespace {

fourwire_fourwire_obj_t* native(qx_obj_t obj) {
    return static_cast<fourwire_fourwire_obj_t*>(QX_OBJ_TO_PTR(obj));
}

// Takes a pin or a ready digital line and drives it high, the inactive level for chip select and
// reset. owns records whether the line was made here and so has to be freed later; None passes
// through as an absent line.
qx_obj_t output_pin(qx_obj_t pin, qstr name, bool* owns) {
    qx_obj_t line = digitalinout_protocol_from_pin(pin, name, true, true, owns);
    if (line != qx_const_none) {
        digitalinout_switch_to_output(line, true, DRIVE_MODE_PUSH_PULL);
    }
    return line;
}

// A line supplied by the caller is merely dropped. Clearing both fields makes a repeated call
// harmless.
void free_pin(qx_obj_t* line, bool* owns) {
    if (*owns) {
        digitalinout_free(*line);
    }
    *line = qx_const_none;
    *owns = false;
}

// Leaves chip select low again, so the transaction goes on after the pulse.
void pulse_chip_select(fourwire_fourwire_obj_t* self) {
    if (self->chip_select == qx_const_none) {
        return;
    }
    digitalinout_set_value(self->chip_select, true);
    common_hal_mcu_delay_us(1);
    digitalinout_set_value(self->chip_select, false);
}

void write(fourwire_fourwire_obj_t* self, const uint8_t* data, size_t len) {
    (void)common_hal_busio_spi_write(self->bus, data, len);
}

// Nine-bit words [d][b7..b0], most significant bit first, packed into bytes;
// a small stack buffer is flushed as it fills.
void send_nine_bit(fourwire_fourwire_obj_t* self, display_byte_type_t kind, const uint8_t* data, uint32_t len) {
    // Bytes are gathered to avoid one SPI write for each; put empties the buffer the moment it is
    // full, so used stays below 64 between calls.
    uint8_t out[64];
    size_t used = 0;
    auto put = [&](uint8_t b) {
        out[used++] = b;
        if (used == sizeof(out)) {
            write(self, out, used);
            used = 0;
        }
    };
    unsigned d = kind == DISPLAY_DATA ? 1 : 0;
    // p is the previous byte and k the number of its low bits still unsent. Each word adds one bit
    // to the backlog, so k runs 1 to 7 and then back to 0.
    unsigned p = 0;
    unsigned k = 0;
    for (uint32_t i = 0; i < len; i++) {
        unsigned b = data[i];
        k = (k + 1) % 8;
        if (k != 0) {
            // Joins the k - 1 waiting bits of p, the kind bit and the top 8 - k bits of b; the
            // cast drops bits of p that have already gone out. One data byte 0xA5 gives 0xD2 here
            // and 0x80 from the tail below.
            put(static_cast<uint8_t>(p << (9 - k) | d << (8 - k) | b >> k));
        } else {
            // Seven bits wait at the eighth word, so they and the kind bit fill one byte and b
            // follows whole. Eight data bytes thus become exactly nine, with no tail.
            put(static_cast<uint8_t>(p << 1 | d));
            put(static_cast<uint8_t>(b));
        }
        p = b;
    }
    if (k != 0) {
        put(static_cast<uint8_t>(p << (8 - k)));
    }
    // Must be flushed before the pulse, which is meant to follow the incomplete word on the wire.
    if (used > 0) {
        write(self, out, used);
    }
    if (k != 0) {
        pulse_chip_select(self);
    }
}

}  // namespace

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t* self, busio_spi_obj_t* spi, qx_obj_t command,
                                            qx_obj_t chip_select, qx_obj_t reset, uint32_t baudrate,
                                            uint8_t polarity, uint8_t phase) {
    self->bus = spi;
    self->frequency = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    // Every line starts absent and unowned, so if one of the calls below raises, deinit frees just
    // the lines taken so far.
    self->command = self->chip_select = self->reset = qx_const_none;
    self->own_command = self->own_chip_select = self->own_reset = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        self->command = output_pin(command, QX_QSTR_command, &self->own_command);
        self->reset = output_pin(reset, QX_QSTR_reset, &self->own_reset);
        common_hal_fourwire_fourwire_reset(self);
        self->chip_select = output_pin(chip_select, QX_QSTR_chip_select, &self->own_chip_select);
        nlr_pop();
        return;
    }
    // Reached when a pin could not be set up: what was taken is given back and the same exception
    // is raised again.
    common_hal_fourwire_fourwire_deinit(self);
    self->base.type = &qx_type_NoneType;  // the bus slot is free again
    nlr_jump(nlr.ret_val);
}

void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t* self) {
    // A bus held inside this object is shut down here; one that was passed in may serve other
    // devices and is only let go. The null pointer then makes bus_free and begin_transaction
    // return false.
    if (self->bus == &self->inline_bus) {
        common_hal_busio_spi_deinit(self->bus);
    }
    self->bus = nullptr;
    free_pin(&self->command, &self->own_command);
    free_pin(&self->chip_select, &self->own_chip_select);
    free_pin(&self->reset, &self->own_reset);
}

bool common_hal_fourwire_fourwire_reset(qx_obj_t obj) {
    fourwire_fourwire_obj_t* self = native(obj);
    if (self->reset == qx_const_none) {
        return false;
    }
    // Low for 1 ms, then 1 ms for the controller to come up. Without a reset line the function
    // returns false and the panel is left as it was.
    digitalinout_set_value(self->reset, false);
    qx_hal_delay_ms(1);
    digitalinout_set_value(self->reset, true);
    qx_hal_delay_ms(1);
    return true;
}

bool common_hal_fourwire_fourwire_bus_free(qx_obj_t obj) {
    fourwire_fourwire_obj_t* self = native(obj);
    // Probes by taking the lock and releasing it at once, so the answer holds for this moment and
    // begin_transaction must still be checked.
    if (self->bus == nullptr || !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_spi_unlock(self->bus);
    return true;
}

bool common_hal_fourwire_fourwire_begin_transaction(qx_obj_t obj) {
    fourwire_fourwire_obj_t* self = native(obj);
    if (self->bus == nullptr || !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    // Configured for each transaction because another user of the bus may have changed the speed
    // or mode. On failure the lock is returned before chip select has moved.
    if (!common_hal_busio_spi_configure(self->bus, self->frequency, self->polarity, self->phase, 8)) {
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    if (self->chip_select != qx_const_none) {
        digitalinout_set_value(self->chip_select, false);
    }
    return true;
}

void common_hal_fourwire_fourwire_send(qx_obj_t obj, display_byte_type_t kind, display_chip_select_behavior_t cs,
                                       const uint8_t* data, uint32_t len) {
    fourwire_fourwire_obj_t* self = native(obj);
    // Returns before the command line is touched.
    if (len == 0) {
        return;
    }
    // With no command line the kind has to travel in the data itself; cs is not consulted on this
    // path.
    if (self->command == qx_const_none) {
        send_nine_bit(self, kind, data, len);
        return;
    }
    // High marks data and low a command, set anew at each call so that both kinds can be sent in
    // one transaction.
    digitalinout_set_value(self->command, kind == DISPLAY_DATA);
    if (cs != CHIP_SELECT_TOGGLE_EVERY_BYTE) {
        write(self, data, len);
        return;
    }
    for (uint32_t i = 0; i < len; i++) {
        write(self, data + i, 1);
        pulse_chip_select(self);
    }
}

void common_hal_fourwire_fourwire_end_transaction(qx_obj_t obj) {
    fourwire_fourwire_obj_t* self = native(obj);
    // Chip select rises before the lock is released, so the next user's bytes do not reach this
    // display.
    if (self->chip_select != qx_const_none) {
        digitalinout_set_value(self->chip_select, true);
    }
    common_hal_busio_spi_unlock(self->bus);
}

void common_hal_fourwire_fourwire_collect_ptrs(qx_obj_t obj) {
    gc_collect_ptr(native(obj)->bus);
}

void fourwire_fourwire_reset(fourwire_fourwire_obj_t* self) {
    // Passes the address of the bus pointer so the helper can point it at inline_bus; deinit then
    // treats the bus as this object's own.
    displayio_display_bus_keep_spi(&self->bus, &self->inline_bus);
}

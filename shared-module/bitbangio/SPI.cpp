/*
 * Bit-banged SPI. Each bit costs two half-period busy-waits, MSB first:
 * phase 0 puts the bit on MOSI, waits, makes the leading clock edge, samples
 * MISO, waits and returns the clock to idle; phase 1 puts the bit out and
 * makes the leading edge at once, waits, samples, returns the clock to idle
 * and waits. The pin objects live in the same heap as the bus object, so a
 * bus made outside the collected heap keeps working between programs.
 */
#include "shared-module/bitbangio/SPI.h"

#include "py/gc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/busio/spi_args.h"

namespace {

bool pin_value(qx_obj_t pin) {
    bool value = false;
    digitalinout_get_value(pin, &value);
    return value;
}

void set_clock(bitbangio_spi_obj_t* self, bool active) {
    digitalinout_set_value(self->clock, active != self->polarity);
}

void wait_half(const bitbangio_spi_obj_t* self) {
    common_hal_mcu_delay_us(self->delay_half);
}

// One byte out on MOSI (when there is one) while MISO is read into the answer.
uint8_t shift_byte(bitbangio_spi_obj_t* self, uint8_t out, bool sample) {
    uint8_t in = 0;
    for (int bit = 7; bit >= 0; bit--) {
        if (self->has_mosi) {
            digitalinout_set_value(self->mosi, (out >> bit & 1) != 0);
        }
        if (!self->phase) {
            wait_half(self);
        }
        set_clock(self, true);
        if (self->phase) {
            wait_half(self);
        }
        if (sample && pin_value(self->miso)) {
            in = static_cast<uint8_t>(in | 1u << bit);
        }
        if (!self->phase) {
            wait_half(self);
        }
        set_clock(self, false);
        if (self->phase) {
            wait_half(self);
        }
    }
    return in;
}

void require(bool present, qstr name) {
    if (!present) {
        spi_raise_no_pin(name);
    }
}

// A pin object from the heap the bus itself lives in.
qx_obj_t make_pin(const bitbangio_spi_obj_t* self, qx_obj_t pin, qstr name, bool allow_none, bool* owns) {
    bool port_heap = !gc_alloc_possible() || !gc_ptr_on_heap(self);
    return digitalinout_protocol_from_pin(pin, name, allow_none, port_heap, owns);
}

void free_pin(qx_obj_t* pin, bool* owns) {
    if (*owns && gc_ptr_on_heap(*pin)) {
        digitalinout_deinit(*pin);
    } else if (*owns) {
        digitalinout_free(*pin);
    }
    *owns = false;
    *pin = qx_const_none;
}

}  // namespace

void shared_module_bitbangio_spi_construct(bitbangio_spi_obj_t* self, qx_obj_t clock, qx_obj_t mosi, qx_obj_t miso) {
    self->mosi = qx_const_none;
    self->miso = qx_const_none;
    self->has_mosi = false;
    self->has_miso = false;
    self->own_mosi = false;
    self->own_miso = false;
    self->delay_half = 5;
    self->polarity = false;
    self->phase = false;
    self->locked = false;
    self->clock = make_pin(self, clock, QX_QSTR_clock, false, &self->own_clock);
    digitalinout_switch_to_output(self->clock, false, DRIVE_MODE_PUSH_PULL);
    // A data pin that cannot be had gives the clock back before the error goes on.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        shared_module_bitbangio_spi_deinit(self);
        nlr_jump(nlr.ret_val);
    }
    if (mosi != qx_const_none) {
        self->mosi = make_pin(self, mosi, QX_QSTR_mosi, false, &self->own_mosi);
        self->has_mosi = true;
        digitalinout_switch_to_output(self->mosi, false, DRIVE_MODE_PUSH_PULL);
    }
    if (miso != qx_const_none) {
        self->miso = make_pin(self, miso, QX_QSTR_miso, false, &self->own_miso);
        self->has_miso = true;
    }
    nlr_pop();
}

bool shared_module_bitbangio_spi_deinited(const bitbangio_spi_obj_t* self) {
    return self->clock == QX_OBJ_NULL || self->clock == qx_const_none;
}

void shared_module_bitbangio_spi_deinit(bitbangio_spi_obj_t* self) {
    if (shared_module_bitbangio_spi_deinited(self)) {
        return;
    }
    if (self->has_mosi) {
        free_pin(&self->mosi, &self->own_mosi);
    }
    if (self->has_miso) {
        free_pin(&self->miso, &self->own_miso);
    }
    free_pin(&self->clock, &self->own_clock);
}

void shared_module_bitbangio_spi_configure(bitbangio_spi_obj_t* self, uint32_t baudrate, uint8_t polarity,
                                           uint8_t phase, uint8_t) {
    self->delay_half = (500000 + baudrate - 1) / baudrate;
    bool polarity_changed = self->polarity != (polarity != 0);
    self->polarity = polarity != 0;
    self->phase = phase != 0;
    if (polarity_changed) {
        set_clock(self, false);
    }
}

bool shared_module_bitbangio_spi_try_lock(bitbangio_spi_obj_t* self) {
    common_hal_mcu_disable_interrupts();
    bool taken = !self->locked;
    self->locked = true;
    common_hal_mcu_enable_interrupts();
    return taken;
}

bool shared_module_bitbangio_spi_has_lock(const bitbangio_spi_obj_t* self) {
    return self->locked;
}

void shared_module_bitbangio_spi_unlock(bitbangio_spi_obj_t* self) {
    self->locked = false;
}

bool shared_module_bitbangio_spi_write(bitbangio_spi_obj_t* self, const uint8_t* data, size_t len) {
    return shared_module_bitbangio_spi_transfer(self, data, nullptr, len);
}

bool shared_module_bitbangio_spi_read(bitbangio_spi_obj_t* self, uint8_t* data, size_t len, uint8_t write_value) {
    if (len == 0) {
        return true;
    }
    require(self->has_miso, QX_QSTR_miso);
    if (self->has_mosi) {
        digitalinout_set_value(self->mosi, false);
    }
    for (size_t i = 0; i < len; i++) {
        data[i] = shift_byte(self, write_value, true);
    }
    return true;
}

bool shared_module_bitbangio_spi_transfer(bitbangio_spi_obj_t* self, const uint8_t* out, uint8_t* in, size_t len) {
    if (len == 0) {
        return true;
    }
    require(out == nullptr || self->has_mosi, QX_QSTR_mosi);
    require(in == nullptr || self->has_miso, QX_QSTR_miso);
    for (size_t i = 0; i < len; i++) {
        uint8_t got = shift_byte(self, out != nullptr ? out[i] : 0, in != nullptr);
        if (in != nullptr) {
            in[i] = got;
        }
    }
    return true;
}

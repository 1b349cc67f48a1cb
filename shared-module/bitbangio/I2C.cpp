/*
 * The bit-banged I2C controller (I2C.h). Line operations report a failed
 * pin call as false; a clock stretched past the limit raises at once, in
 * the middle of whatever transfer is under way, with SCL left released.
 * A probe of an address above 0x7F answers false without moving the bus:
 * shifted into the address byte it would be another target's address.
 */
#include "shared-module/bitbangio/I2C.h"

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr int bus_error = -1;

// One step of the bus timing; a clock cycle is made of at least two of these, so us_delay sets the
// upper limit of the speed.
void wait(const bitbangio_i2c_obj_t* self) {
    common_hal_mcu_delay_us(self->us_delay);
}

bool set(qx_obj_t line, bool value) {
    return digitalinout_set_value(line, value) == 0;
}

// Made an output with the value true, which in open-drain mode lets go of the line, so the switch
// itself does not pull it low.
bool as_open_drain(qx_obj_t line) {
    return digitalinout_switch_to_output(line, true, DRIVE_MODE_OPEN_DRAIN) == DIGITALINOUT_OK;
}

// Reads a line as an input with pull-up, then makes it a released output again.
bool sample(qx_obj_t line, bool* level) {
    if (digitalinout_switch_to_input(line, PULL_UP) != DIGITALINOUT_OK) {
        return false;
    }
    digitalinout_get_value(line, level);
    return as_open_drain(line);
}

bool scl_release(bitbangio_i2c_obj_t* self) {
    set(self->scl, true);
    wait(self);
    if (digitalinout_switch_to_input(self->scl, PULL_UP) != DIGITALINOUT_OK) {
        return false;
    }
    bool high = false;
    // A target may hold SCL low to gain time, so the line is read back as an input, up to
    // us_timeout times with 1 us between reads.
    for (uint32_t polls = self->us_timeout; polls > 0; polls--) {
        digitalinout_get_value(self->scl, &high);
        if (high) {
            break;
        }
        common_hal_mcu_delay_us(1);
    }
    // Comes before the raise so that SCL is an output again, and released, when the exception
    // leaves.
    bool ok = as_open_drain(self->scl);
    if (!high) {
        qx_raise_msg_varg(&qx_type_TimeoutError, QX_ERROR_TEXT("%q too long"), QX_QSTR_timeout);
    }
    return ok;
}

// SDA falls while SCL is high. Raising SDA before SCL is released lets this also serve as a
// repeated start after a write that left SCL low.
bool start(bitbangio_i2c_obj_t* self) {
    bool ok = set(self->sda, true);
    wait(self);
    // The call stands to the left of ok on purpose: after a failed step the rest of the sequence
    // still runs and the failure is kept for the result.
    ok = scl_release(self) && ok;
    ok = set(self->sda, false) && ok;
    wait(self);
    return ok;
}

// SDA is pulled low before SCL is released and rises only after it, because a rise of SDA while
// SCL is high is what marks the stop.
bool stop(bitbangio_i2c_obj_t* self) {
    wait(self);
    bool ok = set(self->sda, false);
    wait(self);
    ok = scl_release(self) && ok;
    ok = set(self->sda, true) && ok;
    wait(self);
    return ok;
}

// 1 acknowledged, 0 not acknowledged, bus_error.
int write_byte(bitbangio_i2c_obj_t* self, uint8_t byte) {
    wait(self);
    bool ok = set(self->scl, false);
    // Highest bit first: 0xA5 goes out as 1 0 1 0 0 1 0 1. SDA changes while SCL is low, as a
    // change during the high phase would read as a start or stop.
    for (int bit = 7; bit >= 0; bit--) {
        ok = set(self->sda, ((byte >> bit) & 1) != 0) && ok;
        wait(self);
        ok = scl_release(self) && ok;
        ok = set(self->scl, false) && ok;
    }
    // Let go of for the ninth clock, so that the target can pull SDA low to acknowledge.
    ok = set(self->sda, true) && ok;
    wait(self);
    ok = scl_release(self) && ok;
    bool nack = true;
    ok = sample(self->sda, &nack) && ok;
    wait(self);
    ok = set(self->scl, false) && ok;
    return ok ? (nack ? 0 : 1) : bus_error;
}

// Expects SDA to be released on entry, which write_byte and the end of this function both see to;
// otherwise the target could not drive it.
bool read_byte(bitbangio_i2c_obj_t* self, uint8_t* byte, bool ack) {
    wait(self);
    if (!set(self->scl, false)) {
        return false;
    }
    wait(self);
    bool ok = true;
    uint8_t value = 0;
    for (int bit = 0; bit < 8; bit++) {
        ok = scl_release(self) && ok;
        bool level = false;
        ok = sample(self->sda, &level) && ok;
        // The first bit read ends up highest: after the bits 1, 0, 1 the value is 5.
        value = static_cast<uint8_t>(value << 1 | (level ? 1 : 0));
        ok = set(self->scl, false) && ok;
        wait(self);
    }
    // Without ack SDA stays released during the ninth clock, which tells the target that no more
    // bytes are wanted.
    if (ack) {
        ok = set(self->sda, false) && ok;
    }
    wait(self);
    ok = scl_release(self) && ok;
    ok = set(self->scl, false) && ok;
    ok = set(self->sda, true) && ok;
    *byte = value;
    return ok;
}

// The address byte after a start: 0, or the errno of the transaction.
uint8_t open(bitbangio_i2c_obj_t* self, uint16_t addr, bool read) {
    if (!start(self)) {
        return ZEPHYR_EIO;
    }
    // The address takes the upper seven bits and the direction the lowest: 0x3C becomes 0x78 for a
    // write and 0x79 for a read.
    int acked = write_byte(self, static_cast<uint8_t>(addr << 1 | (read ? 1 : 0)));
    if (acked == bus_error) {
        return ZEPHYR_EIO;
    }
    return acked == 1 ? 0 : ZEPHYR_ENODEV;
}

qx_obj_t pin_object(qx_obj_t pin, qstr name, bool port_allocation, bool* owns) {
    return digitalinout_protocol_from_pin(pin, name, false, port_allocation, owns);
}

// A line object the bus made goes with it: the collector frees one from its
// heap, the port heap's is given back here.
void free_line(qx_obj_t line, bool owned) {
    if (line == QX_OBJ_NULL || !owned) {
        return;
    }
    if (gc_ptr_on_heap(QX_OBJ_TO_PTR(line))) {
        digitalinout_deinit(line);
    } else {
        digitalinout_free(line);
    }
}

}  // namespace

void shared_module_bitbangio_i2c_construct(bitbangio_i2c_obj_t* self, qx_obj_t scl, qx_obj_t sda,
                                           uint32_t frequency, uint32_t us_timeout) {
    // Half a clock period in whole microseconds: 100000 Hz gives 5 and 400000 Hz gives 1. Above
    // 500000 Hz the division would give 0, so the delay is held at 1.
    self->us_delay = frequency > 500000 ? 1 : 500000 / frequency;
    self->us_timeout = us_timeout;
    // Set before the code that may raise, because the cleanup through deinit reads both fields
    // even when the SDA line was never made.
    self->sda = QX_OBJ_NULL;
    self->own_sda = false;
    self->locked = false;
    bool port_allocation = !gc_alloc_possible() || !gc_ptr_on_heap(self);
    self->scl = pin_object(scl, QX_QSTR_scl, port_allocation, &self->own_scl);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        self->sda = pin_object(sda, QX_QSTR_sda, port_allocation, &self->own_sda);
        // The stop leaves both lines released, so the first transfer starts from an idle bus.
        bool ok = as_open_drain(self->scl) && as_open_drain(self->sda) && stop(self);
        if (!ok) {
            qx_raise_OSError(ZEPHYR_EIO);
        }
        nlr_pop();
        return;
    }
    shared_module_bitbangio_i2c_deinit(self);
    nlr_jump(nlr.ret_val);
}

bool shared_module_bitbangio_i2c_deinited(const bitbangio_i2c_obj_t* self) {
    // A null scl is the mark of a closed bus, which makes a second deinit do nothing.
    return self->scl == QX_OBJ_NULL;
}

void shared_module_bitbangio_i2c_deinit(bitbangio_i2c_obj_t* self) {
    if (shared_module_bitbangio_i2c_deinited(self)) {
        return;
    }
    free_line(self->sda, self->own_sda);
    free_line(self->scl, self->own_scl);
    self->sda = QX_OBJ_NULL;
    self->scl = QX_OBJ_NULL;
}

bool shared_module_bitbangio_i2c_try_lock(bitbangio_i2c_obj_t* self) {
    // With interrupts off, an interrupt handler cannot get in between the test and the set and
    // take the lock as well. locked ends up true either way; the return value tells whether this
    // caller took it.
    common_hal_mcu_disable_interrupts();
    bool taken = !self->locked;
    self->locked = true;
    common_hal_mcu_enable_interrupts();
    return taken;
}

bool shared_module_bitbangio_i2c_has_lock(const bitbangio_i2c_obj_t* self) {
    return self->locked;
}

void shared_module_bitbangio_i2c_unlock(bitbangio_i2c_obj_t* self) {
    self->locked = false;
}

bool shared_module_bitbangio_i2c_probe(bitbangio_i2c_obj_t* self, uint8_t addr) {
    if (addr > 0x7f) {
        return false;
    }
    if (!start(self)) {
        qx_raise_OSError(ZEPHYR_EIO);
    }
    int acked = write_byte(self, static_cast<uint8_t>(addr << 1));
    // Sent before the result is looked at, so the bus is given back also when the address byte
    // failed.
    stop(self);
    if (acked == bus_error) {
        qx_raise_OSError(ZEPHYR_EIO);
    }
    return acked == 1;
}

uint8_t shared_module_bitbangio_i2c_write(bitbangio_i2c_obj_t* self, uint16_t addr, const uint8_t* data, size_t len,
                                          bool stop_after) {
    uint8_t status = open(self, addr, false);
    for (size_t i = 0; status == 0 && i < len; i++) {
        // A data byte that is not acknowledged gives EIO, while a refused address gives ENODEV
        // from open.
        status = write_byte(self, data[i]) == 1 ? 0 : ZEPHYR_EIO;
    }
    // Without the stop SCL stays low and SDA released, from where the start of the next transfer
    // makes a repeated start.
    if (stop_after) {
        stop(self);
    }
    return status;
}

uint8_t shared_module_bitbangio_i2c_read(bitbangio_i2c_obj_t* self, uint16_t addr, uint8_t* data, size_t len) {
    uint8_t status = open(self, addr, true);
    for (size_t i = 0; status == 0 && i < len; i++) {
        // Every byte but the last is acknowledged: for len 3, bytes 0 and 1 are and byte 2 is not,
        // so the target lets go of SDA before the stop.
        status = read_byte(self, &data[i], i + 1 < len) ? 0 : ZEPHYR_EIO;
    }
    stop(self);
    return status;
}

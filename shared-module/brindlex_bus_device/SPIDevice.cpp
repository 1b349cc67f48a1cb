// SPIDevice over the bus's Python methods (try_lock, configure, write,
// unlock).
#include "shared-module/brindlex_bus_device/SPIDevice.h"

#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {

// Every bit is one, so the data sent does not change during the extra clocks.
constexpr uint8_t clock_fill = 0xFF;

// `args` holds the positional arguments first, then a name and a value for each keyword. The first
// two slots of `dest` belong to the method lookup, which leaves room for eight values: the four
// keyword pairs of configure() fill it exactly, so a longer call needs a larger array.
qx_obj_t call(qx_obj_t spi, qstr method, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_obj_t dest[2 + 2 * 4];
    qx_load_method(spi, method, dest);
    for (size_t i = 0; i < n_args + 2 * n_kw; i++) {
        dest[2 + i] = args[i];
    }
    return qx_call_method_n_kw(n_args, n_kw, dest);
}

void lock(qx_obj_t spi) {
    while (!qx_obj_is_true(call(spi, QX_QSTR_try_lock, 0, 0, nullptr))) {
        qx_event_handle_nowait();
    }
}

void unlock(qx_obj_t spi) {
    call(spi, QX_QSTR_unlock, 0, 0, nullptr);
}

void configure(const brindlex_bus_device_spidevice_obj_t* self) {
    // The baud rate is a full 32-bit value and may not fit a small int, so it goes through the
    // general int constructor; the other values are at most 8 bits wide.
    const qx_obj_t kw[] = {
        QX_OBJ_NEW_QSTR(QX_QSTR_baudrate), qx_obj_new_int_from_uint(self->baudrate),
        QX_OBJ_NEW_QSTR(QX_QSTR_polarity), QX_OBJ_NEW_SMALL_INT(self->polarity),
        QX_OBJ_NEW_QSTR(QX_QSTR_phase),    QX_OBJ_NEW_SMALL_INT(self->phase),
        QX_OBJ_NEW_QSTR(QX_QSTR_bits),     QX_OBJ_NEW_SMALL_INT(8),
    };
    call(self->spi, QX_QSTR_configure, 0, 4, kw);
}

void send_extra_clocks(const brindlex_bus_device_spidevice_obj_t* self) {
    // Rounds up to whole bytes: 1 to 8 extra clocks send one byte, 9 send two.
    for (int i = 0; i < (self->extra_clocks + 7) / 8; i++) {
        qx_obj_t byte = qx_obj_new_bytearray(1, &clock_fill);
        call(self->spi, QX_QSTR_write, 1, 0, &byte);
    }
}

// Turns "selected or not" into a pin level. With an active-low device (cs_active_value false),
// selecting gives true == false, a low pin, and deselecting gives false == false, a high pin.
// Without a chip select it does nothing.
void select(const brindlex_bus_device_spidevice_obj_t* self, bool active) {
    if (self->chip_select != qx_const_none) {
        digitalinout_set_value(self->chip_select, active == self->cs_active_value);
    }
}

// The bus is configured first, so the device is not selected while the clock settings may still
// change, and an error in configure() leaves it unselected.
void configure_and_select(const brindlex_bus_device_spidevice_obj_t* self) {
    configure(self);
    select(self, true);
}

// Runs `step`; if it raises, unlocks the bus before the error goes on.
void unlocking_on_error(const brindlex_bus_device_spidevice_obj_t* self,
                        void (*step)(const brindlex_bus_device_spidevice_obj_t*)) {
    nlr_buf_t nlr;
    // A raise inside `step` lands here with a nonzero answer. The normal path must reach
    // nlr_pop(), or the handler would stay registered after this frame is gone.
    if (nlr_push(&nlr) != 0) {
        unlock(self->spi);
        nlr_jump(nlr.ret_val);
    }
    step(self);
    nlr_pop();
}

}  // namespace

void common_hal_brindlex_bus_device_spidevice_construct(brindlex_bus_device_spidevice_obj_t* self, qx_obj_t spi,
                                                        qx_obj_t chip_select, bool cs_active_value,
                                                        uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                                        uint8_t extra_clocks) {
    self->spi = spi;
    self->baudrate = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->extra_clocks = extra_clocks;
    self->chip_select = chip_select;
    self->cs_active_value = cs_active_value;
    if (chip_select != qx_const_none) {
        digitalinout_switch_to_output(chip_select, !cs_active_value, DRIVE_MODE_PUSH_PULL);
    }
}

qx_obj_t common_hal_brindlex_bus_device_spidevice_enter(brindlex_bus_device_spidevice_obj_t* self) {
    // The lock is taken outside the guard: if the wait itself is interrupted, this call holds no
    // lock that would have to be given back.
    lock(self->spi);
    unlocking_on_error(self, configure_and_select);
    return self->spi;
}

void common_hal_brindlex_bus_device_spidevice_exit(brindlex_bus_device_spidevice_obj_t* self) {
    // The device is deselected before the extra clocks go out, so they reach it with its chip
    // select inactive.
    select(self, false);
    if (self->extra_clocks != 0) {
        unlocking_on_error(self, send_extra_clocks);
    }
    // Reached only when the extra clocks went well or none were asked for; after an error the
    // guard has already unlocked the bus and the raise passes this line by.
    unlock(self->spi);
}

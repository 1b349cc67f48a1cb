// AnalogOut: the broker has no DAC to hand out on this chip, so every
// construction ends in NotImplementedError.
#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/argcheck.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/analogio/AnalogOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

void common_hal_analogio_analogout_construct(analogio_analogout_obj_t* self, const mcu_pin_obj_t* pin) {
    self->dac = nullptr;
    const device* dac = nullptr;
    uint8_t channel = 0;
    uint8_t input = 0;
    int err = iobroker_dac_allocate(pin->package_pin, &dac, &channel, &input);
    if (err == -ZEPHYR_ENOSYS) {
        qx_raise_msg_varg(&qx_type_NotImplementedError, QX_ERROR_TEXT("%q"), QX_QSTR_AnalogOut);
    }
    if (err == -ZEPHYR_EINVAL) {
        qx_arg_error_invalid(QX_QSTR_pin);
    }
    if (err < 0) {
        raise_zephyr_error(err);
    }
    self->pin = pin;
    self->dac = dac;
    self->channel_id = channel;
    self->resolution = 0;
}

bool common_hal_analogio_analogout_deinited(const analogio_analogout_obj_t* self) {
    return self->dac == nullptr;
}

void common_hal_analogio_analogout_deinit(analogio_analogout_obj_t* self) {
    if (self->dac == nullptr) {
        return;
    }
    iobroker_dac_release(self->dac, self->channel_id);
    self->pin = nullptr;
    self->dac = nullptr;
}

// No converter to write: a held DAC cannot exist on this chip.
void common_hal_analogio_analogout_set_value(analogio_analogout_obj_t*, uint16_t) {}

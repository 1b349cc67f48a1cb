/*
 * TouchIn by charge time: the pin drives the pad to the level away from its
 * outside pull, lets go, and counts the reads for which the pad still holds
 * that level. A finger adds capacitance, so the pad holds longer. Ten
 * charges make one reading; a pad that never lets go (no pull resistor)
 * stops the count at its limit.
 */
#include "shared-bindings/touchio/TouchIn.h"

#include "py/raise.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr uint16_t no_release = 10000;
constexpr int charges = 10;
constexpr uint32_t charge_us = 10;

bool holds(touchio_touchin_obj_t* self, bool charge_level) {
    bool level = !charge_level;
    digitalinout_get_value(self->digitalinout, &level);
    return level == charge_level;
}

uint16_t get_raw_reading(touchio_touchin_obj_t* self) {
    bool charge_level = self->pull != PULL_UP;
    uint16_t ticks = 0;
    for (int i = 0; i < charges; i++) {
        digitalinout_switch_to_output(self->digitalinout, charge_level, DRIVE_MODE_PUSH_PULL);
        common_hal_mcu_delay_us(charge_us);
        digitalinout_switch_to_input(self->digitalinout, PULL_NONE);
        while (holds(self, charge_level)) {
            if (ticks >= no_release) {
                return no_release;
            }
            ticks++;
        }
    }
    return ticks;
}

}  // namespace

void common_hal_touchio_touchin_construct(touchio_touchin_obj_t* self, qx_obj_t pin, digitalio_pull_t pull) {
    bool owns = false;
    self->digitalinout = digitalinout_protocol_from_pin(pin, QX_QSTR_pin, false, false, &owns);
    self->pull = pull;
    uint16_t reading = get_raw_reading(self);
    if (reading == no_release) {
        common_hal_touchio_touchin_deinit(self);
        if (pull == PULL_UP) {
            qx_raise_ValueError_varg(QX_ERROR_TEXT("No pullup on pin; 1Mohm recommended"));
        }
        qx_raise_ValueError_varg(QX_ERROR_TEXT("No pulldown on pin; 1Mohm recommended"));
    }
    // 5% above the untouched reading, plus a margin; in integers, which give
    // the same whole part as the decimal factor.
    self->threshold = static_cast<uint16_t>(uint32_t{reading} * 105 / 100 + 100);
}

bool common_hal_touchio_touchin_deinited(const touchio_touchin_obj_t* self) {
    return self->digitalinout == qx_const_none;
}

void common_hal_touchio_touchin_deinit(touchio_touchin_obj_t* self) {
    if (common_hal_touchio_touchin_deinited(self)) {
        return;
    }
    digitalinout_deinit(self->digitalinout);
    self->digitalinout = qx_const_none;
}

bool common_hal_touchio_touchin_get_value(touchio_touchin_obj_t* self) {
    return get_raw_reading(self) > self->threshold;
}

uint16_t common_hal_touchio_touchin_get_raw_value(touchio_touchin_obj_t* self) {
    return get_raw_reading(self);
}

uint16_t common_hal_touchio_touchin_get_threshold(touchio_touchin_obj_t* self) {
    return self->threshold;
}

void common_hal_touchio_touchin_set_threshold(touchio_touchin_obj_t* self, uint16_t threshold) {
    self->threshold = threshold;
}

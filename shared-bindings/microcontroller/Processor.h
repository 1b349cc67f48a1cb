// microcontroller.cpu: the one Processor object and its facts.
#pragma once

#include <cstdint>

#include "py/obj.h"

enum mcu_reset_reason_t : uint8_t {
    MCU_RESET_REASON_POWER_ON = 0,
    MCU_RESET_REASON_BROWNOUT = 1,
    MCU_RESET_REASON_SOFTWARE = 2,
    MCU_RESET_REASON_DEEP_SLEEP_ALARM = 3,
    MCU_RESET_REASON_RESET_PIN = 4,
    MCU_RESET_REASON_WATCHDOG = 5,
    MCU_RESET_REASON_UNKNOWN = 6,
    MCU_RESET_REASON_RESCUE_DEBUG = 7,
};

struct mcu_processor_obj_t {
    qx_obj_base_t base;
};

constexpr size_t COMMON_HAL_MCU_PROCESSOR_UID_LENGTH = 8;

extern const qx_obj_type_t mcu_processor_type, mcu_reset_reason_type, mcu_runmode_type;
extern const mcu_processor_obj_t common_hal_mcu_processor_obj;

uint32_t common_hal_mcu_processor_get_frequency();
float common_hal_mcu_processor_get_temperature();
float common_hal_mcu_processor_get_voltage();
// Always fills all 8 bytes (zeros where the id is shorter or cannot be read).
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]);
// From the reset cause saved at start-up.
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason();

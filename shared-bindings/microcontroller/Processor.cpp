/*
 * microcontroller.Processor (the single object microcontroller.cpu, whose
 * read-only attributes its type's attribute slot answers) and the
 * ResetReason enum.
 */
#include "shared-bindings/microcontroller/Processor.h"

#include <cmath>

#include "py/enum.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/runtime.h"

// Answers attribute reads on the single processor object and defines the reset reasons as enum
// members. The object holds nothing but its type: each read goes through the type's attribute
// handler, which asks the common_hal layer for a current value and wraps it for Python. A reset
// cause comes back as a number and is exchanged for the matching member object of the ResetReason
// type.
constinit const mcu_processor_obj_t common_hal_mcu_processor_obj = {{&mcu_processor_type}};

namespace {

// Pastes the name into both the object and the enum constant: WATCHDOG yields reason_WATCHDOG with
// the value MCU_RESET_REASON_WATCHDOG, which is 5.
#define RESET_REASON(member, q) \
    constinit const tn_enum_obj_t reason_##member = TN_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_##member, q)
RESET_REASON(POWER_ON, QX_QSTR_POWER_ON);
RESET_REASON(BROWNOUT, QX_QSTR_BROWNOUT);
RESET_REASON(SOFTWARE, QX_QSTR_SOFTWARE);
RESET_REASON(DEEP_SLEEP_ALARM, QX_QSTR_DEEP_SLEEP_ALARM);
RESET_REASON(RESET_PIN, QX_QSTR_RESET_PIN);
RESET_REASON(WATCHDOG, QX_QSTR_WATCHDOG);
RESET_REASON(UNKNOWN, QX_QSTR_UNKNOWN);
RESET_REASON(RESCUE_DEBUG, QX_QSTR_RESCUE_DEBUG);

// The type carries its members only through this table, so a new reason needs an enum value, a
// RESET_REASON line and a row here.
constexpr qx_rom_map_elem_t reset_reason_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_POWER_ON), QX_ROM_PTR(&reason_POWER_ON)},
    {QX_ROM_QSTR(QX_QSTR_BROWNOUT), QX_ROM_PTR(&reason_BROWNOUT)},
    {QX_ROM_QSTR(QX_QSTR_SOFTWARE), QX_ROM_PTR(&reason_SOFTWARE)},
    {QX_ROM_QSTR(QX_QSTR_DEEP_SLEEP_ALARM), QX_ROM_PTR(&reason_DEEP_SLEEP_ALARM)},
    {QX_ROM_QSTR(QX_QSTR_RESET_PIN), QX_ROM_PTR(&reason_RESET_PIN)},
    {QX_ROM_QSTR(QX_QSTR_WATCHDOG), QX_ROM_PTR(&reason_WATCHDOG)},
    {QX_ROM_QSTR(QX_QSTR_UNKNOWN), QX_ROM_PTR(&reason_UNKNOWN)},
    {QX_ROM_QSTR(QX_QSTR_RESCUE_DEBUG), QX_ROM_PTR(&reason_RESCUE_DEBUG)},
};
QX_DEFINE_CONST_DICT(reset_reason_locals, reset_reason_locals_table);

void reset_reason_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    tn_enum_obj_print_helper(QX_QSTR_microcontroller, print, o, kind);
}

// A NaN reads as None.
qx_obj_t float_or_none(float f) {
    return std::isnan(f) ? qx_const_none : qx_obj_new_float(f);
}

qx_obj_t uid() {
    // The buffer starts uninitialised, so the getter must fill every byte, even for a shorter id.
    uint8_t raw[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
    common_hal_mcu_processor_get_uid(raw);
    return qx_obj_new_bytearray(sizeof raw, raw);
}

// The object argument is unused, since the values come from the chip and not from the instance.
// dest[0] is null on a read; otherwise the handler leaves dest as it came.
void processor_attr(qx_obj_t, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;  // read-only
    }
    switch (attr) {
        case QX_QSTR_architecture:
            dest[0] = qx_const_none;
            break;
        case QX_QSTR_frequency:
            dest[0] = qx_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency());
            break;
        case QX_QSTR_reset_reason:
            // Turns the numeric cause into the member object, so scripts can compare it with
            // ResetReason members.
            dest[0] = tn_enum_find(&mcu_reset_reason_type, common_hal_mcu_processor_get_reset_reason());
            break;
        case QX_QSTR_temperature:
            dest[0] = float_or_none(common_hal_mcu_processor_get_temperature());
            break;
        case QX_QSTR_uid:
            dest[0] = uid();
            break;
        case QX_QSTR_voltage:
            dest[0] = float_or_none(common_hal_mcu_processor_get_voltage());
            break;
        // dest[0] stays null for an unknown name, which tells the caller that there is no such
        // attribute.
        default:
            break;
    }
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, QX_QSTR_ResetReason, 0, QX_SLOT(print, reset_reason_print),
                         QX_SLOT(locals_dict, &reset_reason_locals));
// Without a locals table, the attribute handler is the only source of attributes this type
// defines.
QX_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, QX_QSTR_Processor, 0, QX_SLOT(attr, processor_attr));

// analogio.AnalogIn's Python face: the value and reference_voltage
// properties, both refusing a de-initialised object first.
#include "shared-bindings/analogio/AnalogIn.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

using self_t = analogio_analogin_obj_t;
// Wraps an analog input pin as a Python object. Construction checks the pin, allocates the object
// and then lets the common_hal layer set it up. Both property getters go through live before they
// reach that layer, and deinit and the finaliser are one and the same function object.
constexpr auto live = checked_self<self_t, common_hal_analogio_analogin_deinited>;

qx_obj_t analogin_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // Exactly one positional argument, the pin, and no keywords.
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    const mcu_pin_obj_t* pin = validate_obj_is_free_pin(all_args[0], QX_QSTR_pin);
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    // The object already has a finaliser and construct may raise, so adc is cleared first; a later
    // __del__ then finds null and not whatever the allocation held.
    self->adc = nullptr;
    common_hal_analogio_analogin_construct(self, pin);
    return self;
}

QX_DEFINE_CONST_FUN_OBJ_1(analogin_deinit_obj, (deinit_method<self_t, common_hal_analogio_analogin_deinit>));

QX_DEFINE_CONST_FUN_OBJ_1(analogin_enter_obj, (checked_enter<self_t, common_hal_analogio_analogin_deinited>));

qx_obj_t analogin_get_value(qx_obj_t self_in) {
    // The reading is a uint16_t, at most 65535, so it fits a small int and needs no allocation.
    return QX_OBJ_NEW_SMALL_INT(common_hal_analogio_analogin_get_value(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(analogin_get_value_obj, analogin_get_value);
QX_DEFINE_CONST_PROPERTY(analogin_value_obj, QX_ROM_PTR(&analogin_get_value_obj), QX_ROM_NONE);

qx_obj_t analogin_get_reference_voltage(qx_obj_t self_in) {
    float volts = common_hal_analogio_analogin_get_reference_voltage(live(self_in));
    // Zero or less means the reference is not known and reads as None in Python; 3.3 would come
    // back as a float.
    return volts > 0 ? qx_obj_new_float(volts) : qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(analogin_get_reference_voltage_obj, analogin_get_reference_voltage);
QX_DEFINE_CONST_PROPERTY(analogin_reference_voltage_obj, QX_ROM_PTR(&analogin_get_reference_voltage_obj),
                         QX_ROM_NONE);

const qx_rom_map_elem_t analogin_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&analogin_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&analogin_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&analogin_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&analogin_value_obj)},
    {QX_ROM_QSTR(QX_QSTR_reference_voltage), QX_ROM_PTR(&analogin_reference_voltage_obj)},
};
QX_DEFINE_CONST_DICT(analogin_locals_dict, analogin_locals_table);

}  // namespace

// The flag tells attribute lookup that the locals hold property objects, which value and
// reference_voltage are.
QX_DEFINE_CONST_OBJ_TYPE(analogio_analogin_type, QX_QSTR_AnalogIn, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, analogin_make_new), QX_SLOT(locals_dict, &analogin_locals_dict));

/*
 * pwmio.PWMOut's Python face. The constructor's results become the
 * exceptions of the table in common_hal_pwmio_pwmout_raise_error; every
 * method but deinit refuses a de-initialised object first.
 */
#include "shared-bindings/pwmio/PWMOut.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Wraps the port's PWM output as a Python class with duty_cycle and frequency properties. The
// constructor checks its arguments, allocates the object and lets the port claim the hardware,
// after which the accessors work on that object through live. Values are validated here before
// they reach the port, and construction results come back as codes that
// common_hal_pwmio_pwmout_raise_error turns into exceptions. The limit below is the largest value
// of the uint16_t that carries the duty.
constexpr qx_int_t duty_max = 65535;

using self_t = pwmio_pwmout_obj_t;
// Converts the Python object to the native type and raises if it has been de-initialised; the
// accessors below go through it before calling the port.
constexpr auto live = checked_self<self_t, common_hal_pwmio_pwmout_deinited>;

// Shared by the constructor and the setter. The check comes before the cast, because 65536 would
// otherwise narrow to 0 and silently turn full duty into none.
uint16_t check_duty(qx_int_t duty) {
    return static_cast<uint16_t>(qx_arg_validate_int_range(duty, 0, duty_max, QX_QSTR_duty_cycle));
}

qx_obj_t pwmout_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_pin, ARG_duty_cycle, ARG_frequency, ARG_variable_frequency };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_pin, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_duty_cycle, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_frequency, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(500)},
        {QX_QSTR_variable_frequency, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[4];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 4, allowed_args, args);
    // Pin and duty are checked before the allocation, so a bad argument raises with no object made
    // and no hardware touched.
    const mcu_pin_obj_t* pin = validate_obj_is_free_pin(args[ARG_pin].u_obj, QX_QSTR_pin);
    uint16_t duty = check_duty(args[ARG_duty_cycle].u_int);
    auto frequency = static_cast<uint32_t>(args[ARG_frequency].u_int);
    // The finaliser lets the collector run __del__, which is deinit, on an object the script
    // dropped. If construction fails below, the allocated object is left to the collector as well.
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    common_hal_pwmio_pwmout_raise_error(
        common_hal_pwmio_pwmout_construct(self, pin, duty, frequency, args[ARG_variable_frequency].u_bool));
    return self;
}

// The extra parentheses keep the comma of the template arguments from splitting the macro's
// arguments.
QX_DEFINE_CONST_FUN_OBJ_1(pwmout_deinit_obj, (deinit_method<self_t, common_hal_pwmio_pwmout_deinit>));

QX_DEFINE_CONST_FUN_OBJ_1(pwmout_enter_obj, (checked_enter<self_t, common_hal_pwmio_pwmout_deinited>));

qx_obj_t pwmout_get_duty_cycle(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_pwmio_pwmout_get_duty_cycle(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(pwmout_get_duty_cycle_obj, pwmout_get_duty_cycle);

qx_obj_t pwmout_set_duty_cycle(qx_obj_t self_in, qx_obj_t duty) {
    // Done in a statement of its own, so a de-initialised object is reported ahead of a bad duty
    // value.
    self_t* self = live(self_in);
    common_hal_pwmio_pwmout_set_duty_cycle(self, check_duty(qx_obj_get_int(duty)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pwmout_set_duty_cycle_obj, pwmout_set_duty_cycle);
QX_DEFINE_CONST_PROPERTY(pwmout_duty_cycle_obj, QX_ROM_PTR(&pwmout_get_duty_cycle_obj),
                         QX_ROM_PTR(&pwmout_set_duty_cycle_obj));

qx_obj_t pwmout_get_frequency(qx_obj_t self_in) {
    // Duty values fit a small integer, but a uint32_t frequency may not, hence the general integer
    // constructor.
    return qx_obj_new_int_from_uint(common_hal_pwmio_pwmout_get_frequency(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(pwmout_get_frequency_obj, pwmout_get_frequency);

qx_obj_t pwmout_set_frequency(qx_obj_t self_in, qx_obj_t frequency_in) {
    self_t* self = live(self_in);
    // The frequency can change only on an object built with variable_frequency=True; others raise
    // AttributeError even when the new value equals the current one.
    if (!common_hal_pwmio_pwmout_get_variable_frequency(self)) {
        qx_raise_msg_varg(&qx_type_AttributeError, QX_ERROR_TEXT("Invalid %q"), QX_QSTR_variable_frequency);
    }
    auto frequency = static_cast<uint32_t>(qx_obj_get_int(frequency_in));
    // Zero is refused here; other frequencies the controller cannot make are reported by the port
    // call below.
    if (frequency == 0) {
        qx_arg_error_invalid(QX_QSTR_frequency);
    }
    common_hal_pwmio_pwmout_set_frequency(self, frequency);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(pwmout_set_frequency_obj, pwmout_set_frequency);
QX_DEFINE_CONST_PROPERTY(pwmout_frequency_obj, QX_ROM_PTR(&pwmout_get_frequency_obj),
                         QX_ROM_PTR(&pwmout_set_frequency_obj));

// deinit and __del__ share one function object, so explicit release and collection take the same
// path.
const qx_rom_map_elem_t pwmout_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&pwmout_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&pwmout_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&pwmout_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_duty_cycle), QX_ROM_PTR(&pwmout_duty_cycle_obj)},
    {QX_ROM_QSTR(QX_QSTR_frequency), QX_ROM_PTR(&pwmout_frequency_obj)},
};
QX_DEFINE_CONST_DICT(pwmout_locals_dict, pwmout_locals_table);

}  // namespace

// The accessor flag makes attribute access run the getters and setters of the property objects in
// the locals table.
QX_DEFINE_CONST_OBJ_TYPE(pwmio_pwmout_type, QX_QSTR_PWMOut, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, pwmout_make_new), QX_SLOT(locals_dict, &pwmout_locals_dict));

// The error calls do not return, which is why the cases need no break and cannot fall through.
// PWMOUT_INITIALIZATION_ERROR has no case of its own and ends in the default, as does any unlisted
// value.
void common_hal_pwmio_pwmout_raise_error(pwmout_result_t result) {
    switch (result) {
        case PWMOUT_OK:
            return;
        case PWMOUT_INVALID_PIN:
            qx_arg_error_invalid(QX_QSTR_pin);
        case PWMOUT_INVALID_FREQUENCY:
            qx_arg_error_invalid(QX_QSTR_frequency);
        case PWMOUT_INTERNAL_RESOURCES_IN_USE:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Conflicting settings for shared resource"));
        default:
            qx_raise_RuntimeError(QX_ERROR_TEXT("Internal error"));
    }
}

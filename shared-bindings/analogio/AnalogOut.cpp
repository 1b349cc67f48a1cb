// analogio.AnalogOut's Python face: a write-only value property. On this
// chip the constructor always raises.
#include "shared-bindings/analogio/AnalogOut.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

using self_t = analogio_analogout_obj_t;
// Gives an analog output its Python form. The constructor checks the pin before the common_hal
// layer is asked to set it up, and a store to value passes through a liveness check, an integer
// conversion and a range check before it reaches that layer.
constexpr auto live = checked_self<self_t, common_hal_analogio_analogout_deinited>;

qx_obj_t analogout_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    const mcu_pin_obj_t* pin = validate_obj_is_free_pin(all_args[0], QX_QSTR_pin);
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    // Cleared before construct because construct raises once the object, finaliser included,
    // already exists; __del__ then meets a null dac.
    self->dac = nullptr;
    common_hal_analogio_analogout_construct(self, pin);
    return self;
}

QX_DEFINE_CONST_FUN_OBJ_1(analogout_deinit_obj, (deinit_method<self_t, common_hal_analogio_analogout_deinit>));

QX_DEFINE_CONST_FUN_OBJ_1(analogout_enter_obj, (checked_enter<self_t, common_hal_analogio_analogout_deinited>));

qx_obj_t analogout_set_value(qx_obj_t self_in, qx_obj_t value) {
    // Checked ahead of the value, so a de-initialised object is reported even when the value is
    // bad too.
    self_t* self = live(self_in);
    // Both ends are allowed. The range makes the cast below lossless; without it 65536 would wrap
    // to 0.
    qx_int_t v = qx_arg_validate_int_range(qx_obj_get_int(value), 0, 65535, QX_QSTR_value);
    common_hal_analogio_analogout_set_value(self, static_cast<uint16_t>(v));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(analogout_set_value_obj, analogout_set_value);
// None stands in the getter's place and the function in the setter's, the reverse of a read-only
// property.
QX_DEFINE_CONST_PROPERTY(analogout_value_obj, QX_ROM_NONE, QX_ROM_PTR(&analogout_set_value_obj));

const qx_rom_map_elem_t analogout_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&analogout_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&analogout_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&analogout_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&analogout_value_obj)},
};
QX_DEFINE_CONST_DICT(analogout_locals_dict, analogout_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(analogio_analogout_type, QX_QSTR_AnalogOut, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, analogout_make_new), QX_SLOT(locals_dict, &analogout_locals_dict));

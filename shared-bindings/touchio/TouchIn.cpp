// touchio.TouchIn's Python face, and the touchio module.
#include "shared-bindings/touchio/TouchIn.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/util.h"

namespace {

using self_t = touchio_touchin_obj_t;
// Guards a touch pad object's Python interface: the constructor validates pin and pull before
// allocating, and the property accessors go through this helper, which applies the deinited test
// before handing over the native object. Measurement and threshold storage belong to the
// common_hal_touchio_touchin functions. An object's life ends through deinit, called by the user
// or by the finaliser, and both use the same function object.
constexpr auto live = checked_self<self_t, common_hal_touchio_touchin_deinited>;

qx_obj_t touchin_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_pin, ARG_pull };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_pin, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_pull, QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Both arguments are validated before allocation, pin first, so a bad pin is reported even
    // when pull is wrong too.
    validate_obj_is_free_pin(args[ARG_pin].u_obj, QX_QSTR_pin);
    digitalio_pull_t pull = validate_pull(args[ARG_pull].u_obj);
    // The finaliser variant lets the collector run __del__, which the locals table maps to deinit,
    // so a forgotten object still gives up its pin.
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    // None marks a de-initialised object. Setting it first means that if construct raises, a later
    // finaliser finds that state and not an unset field.
    self->digitalinout = qx_const_none;
    common_hal_touchio_touchin_construct(self, args[ARG_pin].u_obj, pull);
    return self;
}

// The extra parentheses keep the comma between the template arguments from splitting the macro's
// argument list.
QX_DEFINE_CONST_FUN_OBJ_1(touchin_deinit_obj, (deinit_method<self_t, common_hal_touchio_touchin_deinit>));
QX_DEFINE_CONST_FUN_OBJ_1(touchin_enter_obj, (checked_enter<self_t, common_hal_touchio_touchin_deinited>));

qx_obj_t touchin_get_value(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_touchio_touchin_get_value(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(touchin_get_value_obj, touchin_get_value);
QX_DEFINE_CONST_PROPERTY(touchin_value_obj, QX_ROM_PTR(&touchin_get_value_obj), QX_ROM_NONE);

qx_obj_t touchin_get_raw_value(qx_obj_t self_in) {
    // A 16-bit reading, 65535 at most, fits a small int, so no heap object is needed.
    return QX_OBJ_NEW_SMALL_INT(common_hal_touchio_touchin_get_raw_value(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(touchin_get_raw_value_obj, touchin_get_raw_value);
QX_DEFINE_CONST_PROPERTY(touchin_raw_value_obj, QX_ROM_PTR(&touchin_get_raw_value_obj), QX_ROM_NONE);

qx_obj_t touchin_get_threshold(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_touchio_touchin_get_threshold(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(touchin_get_threshold_obj, touchin_get_threshold);

qx_obj_t touchin_set_threshold(qx_obj_t self_in, qx_obj_t threshold) {
    // Liveness is tested before the threshold is converted, so a de-initialised object is reported
    // even when the new value is bad as well.
    self_t* self = live(self_in);
    // The range check has to come before the narrowing: 65536 cast directly to uint16_t would
    // silently become 0, but here it raises.
    auto value = static_cast<uint16_t>(qx_arg_validate_int_range(qx_obj_get_int(threshold), 0, 65535,
                                                                 QX_QSTR_threshold));
    common_hal_touchio_touchin_set_threshold(self, value);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(touchin_set_threshold_obj, touchin_set_threshold);
QX_DEFINE_CONST_PROPERTY(touchin_threshold_obj, QX_ROM_PTR(&touchin_get_threshold_obj),
                         QX_ROM_PTR(&touchin_set_threshold_obj));

// Because deinit and __del__ share one function, an object closed by hand is passed to it again
// when collected, so the underlying deinit must tolerate a second call.
const qx_rom_map_elem_t touchin_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&touchin_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&touchin_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&touchin_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_raw_value), QX_ROM_PTR(&touchin_raw_value_obj)},
    {QX_ROM_QSTR(QX_QSTR_threshold), QX_ROM_PTR(&touchin_threshold_obj)},
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&touchin_value_obj)},
};
QX_DEFINE_CONST_DICT(touchin_locals_dict, touchin_locals_table);

const qx_rom_map_elem_t touchio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_touchio)},
    {QX_ROM_QSTR(QX_QSTR_TouchIn), QX_ROM_PTR(&touchio_touchin_type)},
};
QX_DEFINE_CONST_DICT(touchio_globals, touchio_globals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(touchio_touchin_type, QX_QSTR_TouchIn, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, touchin_make_new), QX_SLOT(locals_dict, &touchin_locals_dict));

QX_DEFINE_CONST_MODULE(touchio_module, touchio_globals);

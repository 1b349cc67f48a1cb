// rotaryio.IncrementalEncoder's Python face, and the rotaryio module.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/util.h"

namespace {

using self_t = rotaryio_incrementalencoder_obj_t;
// Wraps the port's rotary encoder as a Python class and defines the module that publishes it. The
// constructor takes two free pins, has the port start the encoder and then sets the divisor;
// afterwards scripts read and write position and divisor through properties. The accessors pass
// the object through live, which refuses one that has been de-initialised, and keep no state of
// their own: both values live in the port layer.
constexpr auto live = checked_self<self_t, common_hal_rotaryio_incrementalencoder_deinited>;

// Unlike the two required pins, divisor may be left out, which gives 4. It is not keyword-only, so
// a third positional argument sets it too.
qx_obj_t incrementalencoder_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw,
                                     const qx_obj_t* all_args) {
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_pin_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_pin_b, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_divisor, QX_ARG_INT, qx_arg_default_int(4)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Both pins are validated before anything is allocated or constructed, so a bad second pin
    // does not leave the first one claimed.
    const mcu_pin_obj_t* pin_a = validate_obj_is_free_pin(args[ARG_pin_a].u_obj, QX_QSTR_pin_a);
    const mcu_pin_obj_t* pin_b = validate_obj_is_free_pin(args[ARG_pin_b].u_obj, QX_QSTR_pin_b);
    // Allocated with a finaliser so that an encoder the script drops is released through __del__
    // when it is collected.
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    // The divisor is not part of construct. It goes through the same port call as the property
    // setter, so the constructor and later assignments are treated alike, and the call has to
    // follow construct because it works on the constructed object.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, args[ARG_divisor].u_int);
    return self;
}

QX_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_deinit_obj,
                          (deinit_method<self_t, common_hal_rotaryio_incrementalencoder_deinit>));
// The deinited check is passed in, so entering a with block on a released encoder raises; the
// deinit method above takes no such check.
QX_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_enter_obj,
                          (checked_enter<self_t, common_hal_rotaryio_incrementalencoder_deinited>));

qx_obj_t incrementalencoder_get_divisor(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(common_hal_rotaryio_incrementalencoder_get_divisor(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_get_divisor_obj, incrementalencoder_get_divisor);

qx_obj_t incrementalencoder_set_divisor(qx_obj_t self_in, qx_obj_t divisor) {
    // Both arguments are evaluated before the port is called, so a released encoder or a value
    // that is not an integer raises and leaves the divisor as it was.
    common_hal_rotaryio_incrementalencoder_set_divisor(live(self_in), qx_obj_get_int(divisor));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(incrementalencoder_set_divisor_obj, incrementalencoder_set_divisor);
QX_DEFINE_CONST_PROPERTY(incrementalencoder_divisor_obj, QX_ROM_PTR(&incrementalencoder_get_divisor_obj),
                         QX_ROM_PTR(&incrementalencoder_set_divisor_obj));

qx_obj_t incrementalencoder_get_position(qx_obj_t self_in) {
    // The position may outgrow a small integer, so it uses the general constructor, unlike the
    // divisor above.
    return qx_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_get_position_obj, incrementalencoder_get_position);

// Lets a script set the count to a chosen value, for example 0 to start again from a reference
// point, without rebuilding the encoder.
qx_obj_t incrementalencoder_set_position(qx_obj_t self_in, qx_obj_t position) {
    common_hal_rotaryio_incrementalencoder_set_position(live(self_in), qx_obj_get_int(position));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(incrementalencoder_set_position_obj, incrementalencoder_set_position);
QX_DEFINE_CONST_PROPERTY(incrementalencoder_position_obj, QX_ROM_PTR(&incrementalencoder_get_position_obj),
                         QX_ROM_PTR(&incrementalencoder_set_position_obj));

const qx_rom_map_elem_t incrementalencoder_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&incrementalencoder_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&incrementalencoder_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&incrementalencoder_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_divisor), QX_ROM_PTR(&incrementalencoder_divisor_obj)},
    {QX_ROM_QSTR(QX_QSTR_position), QX_ROM_PTR(&incrementalencoder_position_obj)},
};
QX_DEFINE_CONST_DICT(incrementalencoder_locals_dict, incrementalencoder_locals_table);

// The class and its module share this source, so there are two tables: the one above holds what an
// instance offers, this one what the import offers.
const qx_rom_map_elem_t rotaryio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_rotaryio)},
    {QX_ROM_QSTR(QX_QSTR_IncrementalEncoder), QX_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
QX_DEFINE_CONST_DICT(rotaryio_globals, rotaryio_globals_table);

}  // namespace

// The flag is needed for divisor and position: with it, attribute access calls their getters and
// setters instead of returning the property objects.
QX_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, QX_QSTR_IncrementalEncoder,
                         QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, incrementalencoder_make_new),
                         QX_SLOT(locals_dict, &incrementalencoder_locals_dict));

QX_DEFINE_CONST_MODULE(rotaryio_module, rotaryio_globals);

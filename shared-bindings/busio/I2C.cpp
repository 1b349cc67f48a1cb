/*
 * busio.I2C's Python face: the constructor here, every method from the
 * shared I2C bus face (shared-bindings/i2c_bus.h) over this protocol.
 */
#include "shared-bindings/busio/I2C.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/runtime.h"
#include "shared-bindings/i2c_bus.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {

qx_obj_t i2c_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    (void)type;
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_scl, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_sda, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_frequency, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(100000)},
        {QX_QSTR_timeout, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(255)},
    };
    qx_arg_val_t vals[4];
    qx_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    const mcu_pin_obj_t* scl = validate_obj_is_free_pin(vals[ARG_scl].u_obj, QX_QSTR_scl);
    const mcu_pin_obj_t* sda = validate_obj_is_free_pin(vals[ARG_sda].u_obj, QX_QSTR_sda);
    auto* self = qx_obj_malloc_with_finaliser<busio_i2c_obj_t>(&busio_i2c_type);
    common_hal_busio_i2c_construct(self, scl, sda, static_cast<uint32_t>(vals[ARG_frequency].u_int),
                                   static_cast<uint32_t>(vals[ARG_timeout].u_int));
    return QX_OBJ_FROM_PTR(self);
}

template <auto F>
constexpr auto native_call = i2c_bus_native<busio_i2c_obj_t, F>;

constinit const i2c_bus_p_t i2c_p = {
    QX_QSTR_I2C,
    native_call<common_hal_busio_i2c_deinited>,
    native_call<common_hal_busio_i2c_deinit>,
    native_call<common_hal_busio_i2c_try_lock>,
    native_call<common_hal_busio_i2c_unlock>,
    native_call<common_hal_busio_i2c_has_lock>,
    native_call<common_hal_busio_i2c_probe>,
    native_call<common_hal_busio_i2c_write>,
    native_call<common_hal_busio_i2c_read>,
    native_call<common_hal_busio_i2c_write_read>,
};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, QX_QSTR_I2C, 0, QX_SLOT(make_new, i2c_make_new),
                         QX_SLOT(protocol, &i2c_p), QX_SLOT(locals_dict, &i2c_bus_locals_dict));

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

// Both pins are required and are checked before the allocation, so a refused pin leaves no object
// behind. The object always gets busio_i2c_type; the requested type is not used.
qx_obj_t i2c_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    (void)type;
    i2c_bus_construction a = i2c_bus_construction_args(n_args, n_kw, args, 100000);
    const mcu_pin_obj_t* scl = validate_obj_is_free_pin(a.scl, QX_QSTR_scl);
    const mcu_pin_obj_t* sda = validate_obj_is_free_pin(a.sda, QX_QSTR_sda);
    auto* self = qx_obj_malloc_with_finaliser<busio_i2c_obj_t>(&busio_i2c_type);
    common_hal_busio_i2c_construct(self, scl, sda, static_cast<uint32_t>(a.frequency),
                                   static_cast<uint32_t>(a.timeout));
    return QX_OBJ_FROM_PTR(self);
}

// Makes one wrapper per port function at compile time, so the protocol table can hold functions
// that take a busio_i2c_obj_t.
template <auto F>
constexpr auto native_call = i2c_bus_native<busio_i2c_obj_t, F>;

// Filled by position, so the entries must keep the order of the fields in i2c_bus_p_t.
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

// The locals dict is the shared one; its methods reach this bus through the protocol slot.
QX_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, QX_QSTR_I2C, 0, QX_SLOT(make_new, i2c_make_new),
                         QX_SLOT(protocol, &i2c_p), QX_SLOT(locals_dict, &i2c_bus_locals_dict));

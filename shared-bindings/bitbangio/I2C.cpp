/*
 * bitbangio.I2C's Python face: the constructor here, every method from the
 * shared I2C bus face (shared-bindings/i2c_bus.h). writeto_then_readfrom is
 * a write without a stop and then a read of its own, start to stop.
 */
#include "shared-bindings/bitbangio/I2C.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/runtime.h"
#include "shared-bindings/i2c_bus.h"

namespace {

// Plugs the software I2C controller into the bus methods shared by the I2C types. Python calls
// land in the shared locals dict, which works through the protocol table below; the table's
// functions turn the object into its native form and call the controller. Transfers are wrapped by
// hand to convert the status sign, the rest through native_call.
bitbangio_i2c_obj_t* native(qx_obj_t self) {
    return static_cast<bitbangio_i2c_obj_t*>(QX_OBJ_TO_PTR(self));
}

qx_obj_t i2c_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    (void)type;
    i2c_bus_construction a = i2c_bus_construction_args(n_args, n_kw, args, 400000);
    // Nothing below 1 passes, so the cast to uint32_t cannot turn a negative number into a huge
    // rate.
    qx_int_t frequency = qx_arg_validate_int_min(a.frequency, 1, QX_QSTR_frequency);
    auto* self = qx_obj_malloc_with_finaliser<bitbangio_i2c_obj_t>(&bitbangio_i2c_type);
    // The finaliser is already attached and construct may raise, so scl must not hold leftover
    // memory by then.
    self->scl = QX_OBJ_NULL;
    shared_module_bitbangio_i2c_construct(self, a.scl, a.sda, static_cast<uint32_t>(frequency),
                                          static_cast<uint32_t>(a.timeout));
    return QX_OBJ_FROM_PTR(self);
}

template <auto F>
constexpr auto native_call = i2c_bus_native<bitbangio_i2c_obj_t, F>;

// The software controller answers positive errnos.
int p_write(qx_obj_t self, uint16_t addr, const uint8_t* data, size_t len) {
    // The table's convention is 0 or a negative errno: 5 from the controller becomes -5, and 0
    // stays 0. The final true asks for a stop.
    return -shared_module_bitbangio_i2c_write(native(self), addr, data, len, true);
}

int p_read(qx_obj_t self, uint16_t addr, uint8_t* data, size_t len) {
    return -shared_module_bitbangio_i2c_read(native(self), addr, data, len);
}

int p_write_read(qx_obj_t self, uint16_t addr, const uint8_t* out, size_t out_len, uint8_t* in, size_t in_len) {
    int status = shared_module_bitbangio_i2c_write(native(self), addr, out, out_len, false);
    // A failed write returns at once, so the read never starts and the input buffer is left alone.
    return status != 0 ? -status : -shared_module_bitbangio_i2c_read(native(self), addr, in, in_len);
}

// Filled by position, so the entries must follow the field order of i2c_bus_p_t.
constinit const i2c_bus_p_t i2c_p = {
    QX_QSTR_I2C,
    native_call<shared_module_bitbangio_i2c_deinited>,
    native_call<shared_module_bitbangio_i2c_deinit>,
    native_call<shared_module_bitbangio_i2c_try_lock>,
    native_call<shared_module_bitbangio_i2c_unlock>,
    native_call<shared_module_bitbangio_i2c_has_lock>,
    native_call<shared_module_bitbangio_i2c_probe>,
    p_write,
    p_read,
    p_write_read,
};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(bitbangio_i2c_type, QX_QSTR_I2C, 0, QX_SLOT(make_new, i2c_make_new),
                         QX_SLOT(protocol, &i2c_p), QX_SLOT(locals_dict, &i2c_bus_locals_dict));

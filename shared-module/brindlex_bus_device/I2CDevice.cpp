// I2CDevice (I2CDevice.h): locking and the probe at construction.
#include "shared-module/brindlex_bus_device/I2CDevice.h"

#include "py/nlr.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "supervisor/shared/background_callback.h"

namespace {

// The method is looked up by name on each call, so the bus can be any object with try_lock, unlock
// and probe. A QX_OBJ_NULL arg means a call with no arguments.
qx_obj_t call_bus(qx_obj_t bus, qstr method, qx_obj_t arg) {
    qx_obj_t dest[3];
    qx_load_method(bus, method, dest);
    dest[2] = arg;
    return qx_call_method_n_kw(arg == QX_OBJ_NULL ? 0 : 1, 0, dest);
}

}  // namespace

void common_hal_brindlex_bus_device_i2cdevice_construct(brindlex_bus_device_i2cdevice_obj_t* self, qx_obj_t i2c,
                                                        uint8_t device_address, bool probe) {
    self->i2c = i2c;
    self->device_address = device_address;
    if (!probe) {
        return;
    }
    // Taken before nlr_push, so an exception raised while still waiting does not unlock a bus this
    // device never locked.
    common_hal_brindlex_bus_device_i2cdevice_lock(self);
    nlr_buf_t nlr;
    // A raise from the probe lands here with a nonzero result; the lock is released before the
    // exception travels on.
    if (nlr_push(&nlr) != 0) {
        common_hal_brindlex_bus_device_i2cdevice_unlock(self);
        nlr_jump(nlr.ret_val);
    }
    bool found = qx_obj_is_true(call_bus(i2c, QX_QSTR_probe, QX_OBJ_NEW_SMALL_INT(device_address)));
    // Popped before the unlock and the ValueError, so neither can re-enter the handler and unlock
    // twice.
    nlr_pop();
    common_hal_brindlex_bus_device_i2cdevice_unlock(self);
    if (!found) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("No I2C device at address: 0x%x"), device_address);
    }
}

void common_hal_brindlex_bus_device_i2cdevice_lock(brindlex_bus_device_i2cdevice_obj_t* self) {
    // Waits without a timeout; a pending exception is the way out if the lock never comes free.
    while (!qx_obj_is_true(call_bus(self->i2c, QX_QSTR_try_lock, QX_OBJ_NULL))) {
        background_callback_run_all();
        qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

void common_hal_brindlex_bus_device_i2cdevice_unlock(brindlex_bus_device_i2cdevice_obj_t* self) {
    call_bus(self->i2c, QX_QSTR_unlock, QX_OBJ_NULL);
}

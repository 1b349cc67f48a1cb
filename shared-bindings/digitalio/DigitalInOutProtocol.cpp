/*
 * The DigitalInOut protocol: how another module (a bit-banged bus, a chip
 * select, a display's control pin) makes and drives a DigitalInOut. An
 * object made with port allocation lives outside the collected heap, so it
 * survives a collection with no reference to it; its owner frees it.
 */
#include "py/obj.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Makes a DigitalInOut from a pin object for other C++ modules and passes their later requests on
// to the common_hal layer. digitalinout_protocol_from_pin comes first: it checks the argument,
// allocates, constructs, and reports through owns_pin whether a new object was made. The remaining
// functions take that object as a qx_obj_t and cast it with no type check, so the None that
// from_pin may return must not be handed to them.
digitalio_digitalinout_obj_t* native(qx_obj_t obj) {
    return static_cast<digitalio_digitalinout_obj_t*>(QX_OBJ_TO_PTR(obj));
}

digitalio_digitalinout_obj_t* new_object(bool use_port_allocation) {
    if (!use_port_allocation) {
        return qx_obj_malloc_with_finaliser<digitalio_digitalinout_obj_t>(&digitalio_digitalinout_type);
    }
    auto* self = static_cast<digitalio_digitalinout_obj_t*>(port_malloc(sizeof(digitalio_digitalinout_obj_t), false));
    if (self == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    // port_malloc returns raw memory, so the object header has to be filled in here.
    self->base.type = &digitalio_digitalinout_type;
    return self;
}

}  // namespace

qx_obj_t digitalinout_protocol_from_pin(qx_obj_t obj, qstr arg_name, bool allow_none, bool use_port_allocation,
                                        bool* owns_pin) {
    *owns_pin = false;
    if (obj == qx_const_none && allow_none) {
        return qx_const_none;
    }
    if (!qx_obj_is_type(obj, &mcu_pin_type)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object does not support '%q'"),
                                static_cast<qstr>(qx_obj_get_type(obj)->name), QX_QSTR_DigitalInOut);
    }
    // The pin is checked before the allocation, so a refusal leaves nothing to free.
    const mcu_pin_obj_t* pin = validate_obj_is_free_pin(obj, arg_name);
    digitalio_digitalinout_obj_t* self = new_object(use_port_allocation);
    *owns_pin = true;
    if (common_hal_digitalio_digitalinout_construct(self, pin) != DIGITALINOUT_OK) {
        // The raise below leaves the function, so the clean-up comes first. An object on the
        // collected heap is not freed here; its finaliser will later find a null pin.
        self->pin = nullptr;
        *owns_pin = false;
        if (use_port_allocation) {
            port_free(self);
        }
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q init failed"), arg_name);
    }
    return self;
}

void digitalinout_deinit(qx_obj_t obj) {
    common_hal_digitalio_digitalinout_deinit(native(obj));
}

// Deinit still uses the object, so it must run before the memory is released. Use this only for
// objects made with port allocation.
void digitalinout_free(qx_obj_t obj) {
    digitalinout_deinit(obj);
    port_free(native(obj));
}

digitalinout_result_t digitalinout_switch_to_input(qx_obj_t obj, digitalio_pull_t pull) {
    return common_hal_digitalio_digitalinout_switch_to_input(native(obj), pull);
}

digitalinout_result_t digitalinout_switch_to_output(qx_obj_t obj, bool value, digitalio_drive_mode_t drive_mode) {
    return common_hal_digitalio_digitalinout_switch_to_output(native(obj), value, drive_mode);
}

// The result is 0 in every case and carries no status, unlike that of the switch functions.
int digitalinout_set_value(qx_obj_t obj, bool value) {
    common_hal_digitalio_digitalinout_set_value(native(obj), value);
    return 0;
}

int digitalinout_get_value(qx_obj_t obj, bool* value) {
    *value = common_hal_digitalio_digitalinout_get_value(native(obj));
    return 0;
}

// What Characteristic.add_to_service and Descriptor.add_to_characteristic
// check alike: the two security modes, the maximum length and the initial
// value against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "py/obj.h"
#include "shared-module/_bleio/Attribute.h"

struct bleio_value_args_t {
    bleio_attribute_security_mode_t read_perm;
    bleio_attribute_security_mode_t write_perm;
    size_t max_length;
    bool fixed_length;
    struct {
        const uint8_t* buf;  // null: `len` zero bytes
        size_t len;
    } initial;
};

// initial_value None: max_length zero bytes for a fixed length, else empty.
bleio_value_args_t bleio_value_args_check(qx_int_t read_perm, qx_int_t write_perm, qx_int_t max_length,
                                          bool fixed_length, qx_obj_t initial_value);
// The object, or None for a missing one (a UUID, a characteristic).
inline qx_obj_t bleio_obj_or_none(void* obj) {
    return obj == nullptr ? qx_const_none : QX_OBJ_FROM_PTR(obj);
}
// "<Name>(" UUID ")", or "<<Name> with Unregistered UUID>" without one.
void bleio_print_with_uuid(const qx_print_t* print, const char* name, const bleio_uuid_obj_t* uuid,
                           qx_print_kind_t kind);

// Descriptors: a local one's value is a collected-heap buffer that only
// Python reads; a remote one goes to the peer through its handle.
#include "shared-bindings/_bleio/Descriptor.h"

#include <cstring>

#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"
#include "ports/zephyr-tn/common-hal/_bleio/gattc.h"
#include "py/misc.h"

namespace {

// Follows characteristic, service and connection to the slot on each call, so a transfer uses the
// slot the connection object holds at that moment. A local descriptor, or a service without a
// connection object, gives null.
const bleio_connection_internal_t* remote_slot(const bleio_descriptor_obj_t* self) {
    const bleio_service_obj_t* service = self->characteristic == nullptr ? nullptr : self->characteristic->service;
    if (service == nullptr || !service->is_remote || service->connection == qx_const_none) {
        return nullptr;
    }
    return static_cast<bleio_connection_obj_t*>(QX_OBJ_TO_PTR(service->connection))->connection;
}

bool is_remote(const bleio_descriptor_obj_t* self) {
    return self->characteristic != nullptr && self->characteristic->service->is_remote;
}

}  // namespace

void common_hal_bleio_descriptor_construct(bleio_descriptor_obj_t* self, bleio_characteristic_obj_t* characteristic,
                                           bleio_uuid_obj_t* uuid, bleio_attribute_security_mode_t read_perm,
                                           bleio_attribute_security_mode_t write_perm, size_t max_length,
                                           bool fixed_length, const uint8_t* initial_value, size_t len) {
    self->characteristic = characteristic;
    self->uuid = uuid;
    self->handle = 0;
    self->read_perm = read_perm;
    self->write_perm = write_perm;
    self->max_length = max_length;
    self->fixed_length = fixed_length;
    // A max_length of 0 still allocates one byte. The clear and the copies stay within max_length,
    // so that byte is not touched.
    self->value = m_new<uint8_t>(max_length == 0 ? 1 : max_length);
    memset(self->value, 0, max_length);
    // A longer initial value is cut: with max_length 20 and len 32, 20 bytes are kept. The length
    // is n even when initial_value is null, and the value then reads as n zero bytes.
    size_t n = len < max_length ? len : max_length;
    if (initial_value != nullptr) {
        memcpy(self->value, initial_value, n);
    }
    self->value_length = n;
    bleio_uuid_to_zephyr(uuid, &self->zephyr_uuid);
}

size_t common_hal_bleio_descriptor_get_value(bleio_descriptor_obj_t* self, uint8_t* buf, size_t len) {
    if (is_remote(self)) {
        return bleio_gattc_read_sync(remote_slot(self), self->handle, buf, len);
    }
    // A short buffer gets the first len bytes; the return value is the number copied, not the full
    // length.
    size_t n = self->value_length < len ? self->value_length : len;
    memcpy(buf, self->value, n);
    return n;
}

void common_hal_bleio_descriptor_set_value(bleio_descriptor_obj_t* self, const uint8_t* data, size_t len) {
    if (is_remote(self)) {
        bleio_gattc_write_sync(remote_slot(self), self->handle, data, len);
        return;
    }
    // Local data past max_length is dropped without an error. After a shorter write the old tail
    // stays in the buffer, but value_length hides it from reads.
    size_t n = len < self->max_length ? len : self->max_length;
    memcpy(self->value, data, n);
    self->value_length = n;
}

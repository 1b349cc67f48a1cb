/*
 * Address records: six bytes, least significant first, and the address type
 * in _bleio's numbering, which the host's random addresses map onto by their
 * top two bits.
 */
#include <cstring>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

void common_hal_bleio_address_construct(bleio_address_obj_t* self, const uint8_t* bytes, uint8_t type) {
    memcpy(self->bytes, bytes, BLEIO_ADDRESS_BYTES);
    self->type = type;
}

const uint8_t* common_hal_bleio_address_get_bytes(const bleio_address_obj_t* self) {
    return self->bytes;
}

uint8_t common_hal_bleio_address_get_type(const bleio_address_obj_t* self) {
    return self->type;
}

// host_type: 0 public, anything else random (identity or not yet resolved).
uint8_t bleio_address_type_from_host(uint8_t host_type, const uint8_t bytes[BLEIO_ADDRESS_BYTES]) {
    if (host_type == 0) {
        return BLEIO_ADDRESS_TYPE_PUBLIC;
    }
    switch (bytes[BLEIO_ADDRESS_BYTES - 1] >> 6) {
        case 0:
            return BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_NON_RESOLVABLE;
        case 1:
            return BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_RESOLVABLE;
        default:
            return BLEIO_ADDRESS_TYPE_RANDOM_STATIC;
    }
}

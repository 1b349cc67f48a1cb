/*
 * Address records: six bytes, least significant first, and the address type
 * in _bleio's numbering.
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

// How _bleio's property bits and security modes become the host's
// characteristic properties and attribute permissions.
#pragma once

#include <cstdint>

#include "shared-module/_bleio/Attribute.h"

uint8_t bleio_props_to_zephyr(uint8_t props);
uint8_t bleio_props_from_zephyr(uint8_t chrc_props);
// The value attribute's permissions: a read part only with READ, a write part only with a write property.
uint16_t bleio_security_to_zephyr_perm(bleio_attribute_security_mode_t read_perm,
                                       bleio_attribute_security_mode_t write_perm, uint8_t props);
// The CCC attribute's: read, and a write chosen by the characteristic's read mode.
uint16_t bleio_ccc_zephyr_perm(bleio_attribute_security_mode_t read_perm);

// Security modes of GATT attributes: the low nibble is the mode's kind
// (1 encrypted access, 2 signed), the high nibble its level.
#pragma once

#include <cstdint>

enum bleio_attribute_security_mode_t : uint8_t {
    SECURITY_MODE_NO_ACCESS = 0x00,
    SECURITY_MODE_OPEN = 0x11,
    SECURITY_MODE_ENC_NO_MITM = 0x21,
    SECURITY_MODE_ENC_WITH_MITM = 0x31,
    SECURITY_MODE_LESC_ENC_WITH_MITM = 0x41,
    SECURITY_MODE_SIGNED_NO_MITM = 0x12,
    SECURITY_MODE_SIGNED_WITH_MITM = 0x22,
};

// ValueError "Invalid security_mode" unless `mode` is one of the seven.
bleio_attribute_security_mode_t common_hal_bleio_attribute_security_mode_check_valid(int mode);

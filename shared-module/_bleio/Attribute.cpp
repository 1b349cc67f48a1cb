// The check every Python-facing constructor applies to a security mode.
#include "shared-module/_bleio/Attribute.h"

#include "py/argcheck.h"

// Tests the mode against each listed value because the valid ones are not contiguous: 0x12 is
// returned as the enum, while 0x13 reaches the default case and raises, so the cast never yields
// an undeclared mode.
bleio_attribute_security_mode_t common_hal_bleio_attribute_security_mode_check_valid(int mode) {
    switch (mode) {
        case SECURITY_MODE_NO_ACCESS:
        case SECURITY_MODE_OPEN:
        case SECURITY_MODE_ENC_NO_MITM:
        case SECURITY_MODE_ENC_WITH_MITM:
        case SECURITY_MODE_LESC_ENC_WITH_MITM:
        case SECURITY_MODE_SIGNED_NO_MITM:
        case SECURITY_MODE_SIGNED_WITH_MITM:
            return static_cast<bleio_attribute_security_mode_t>(mode);
        default:
            qx_arg_error_invalid(QX_QSTR_security_mode);
    }
}

// _bleio.Attribute: the security modes as class constants.
#pragma once

#include "py/obj.h"
#include "shared-module/_bleio/Attribute.h"

extern const qx_obj_type_t bleio_attribute_type;

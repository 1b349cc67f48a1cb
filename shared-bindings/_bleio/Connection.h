// _bleio.Connection: one link to a peer, as either role.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

bool common_hal_bleio_connection_get_paired(const bleio_connection_obj_t* self);
void common_hal_bleio_connection_pair(bleio_connection_internal_t* slot, bool bond);
void common_hal_bleio_connection_disconnect(bleio_connection_internal_t* slot);

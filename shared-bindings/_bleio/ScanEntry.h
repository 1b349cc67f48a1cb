// _bleio.ScanEntry: one advertisement a scan received.
#pragma once

#include "shared-module/_bleio/ScanEntry.h"

extern const qx_obj_type_t bleio_scanentry_type;

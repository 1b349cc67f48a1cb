// _bleio.ScanResults: the iterator Adapter.start_scan returns.
#pragma once

#include "shared-module/_bleio/ScanResults.h"

extern const qx_obj_type_t bleio_scanresults_type;

// The I2C parts as rows of the board's wiring (parts.h): one attach for every
// I2C kind, its description naming the kind, the two pads and the settings.
#pragma once

#include "sim/board/parts/parts.h"

// {"part": KIND, "scl": PAD, "sda": PAD, settings of i2c_parts.h...} ->
// {"id"}; the part's command answers {"log", "violations"}, and with
// "detach": true takes the part off the pads.
control_json tn_part_i2c_attach(const control_json& spec);

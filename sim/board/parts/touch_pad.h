// A capacitive touch pad with its pull resistor.
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "touch_pad", "pad": PAD, "pull": "down" | "up", "ohms": 1e6,
//  "pf": 2, "touch_pf": 5, "touched": false}; its commands: {"touched": BOOL};
// the reply gives "hold_reads", the reads a released charge lasts.
control_json tn_part_touch_pad_attach(const control_json& spec);

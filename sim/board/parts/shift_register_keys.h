// Keys on the parallel inputs of a 74HC165-style shift register chain.
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "shift_register_keys", "latch": PAD, "clock": PAD, "data": PAD,
//  "keys": 8, "pressed_level": "low" | "high"}; its commands:
// {"key": K, "pressed": BOOL, "bounce": N, "bounce_us": US}. Key K is the
// K-th bit shifted out (the first chip's H input is key 0).
control_json tn_part_shift_register_keys_attach(const control_json& spec);

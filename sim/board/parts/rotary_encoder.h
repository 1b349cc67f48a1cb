// A mechanical quadrature rotary encoder on two pads.
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "rotary_encoder", "a": PAD, "b": PAD}; its commands:
// {"steps": N, "bounce": K, "bounce_us": US}: N Gray steps (four to a detent,
// negative turns back), each contact change bouncing K extra times.
control_json tn_part_rotary_encoder_attach(const control_json& spec);

// A push button between a pad and a rail (button.cpp).
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "button", "pad": PAD, "to": "low" | "high", "pressed": false};
// its commands: {"pressed": BOOL} to press or let go; the reply says its state.
control_json tn_part_button_attach(const control_json& spec);

// An LED on a pad (led.cpp).
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "led", "pad": PAD, "active": "high" | "low"}; its commands answer
// {"on": BOOL, "log": [[ms, on], ...]}, and {"clear": true} empties the log.
control_json tn_part_led_attach(const control_json& spec);

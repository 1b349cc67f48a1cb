// Jumpers and outside drivers as parts (wires.cpp).
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "jumper", "a": PAD, "b": PAD, "remove": false}
control_json tn_part_jumper_attach(const control_json& spec);
// {"part": "drive", "pad": PAD, "drive": DRIVE, "by": NAME}
control_json tn_part_drive_attach(const control_json& spec);

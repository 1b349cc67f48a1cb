// A key matrix with a diode per key on row and column pads (key_matrix.cpp),
// and one whose rows come from a 74HC138-style demultiplexer (demux_matrix.cpp).
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "key_matrix", "rows": [PAD...], "columns": [PAD...],
//  "diodes": "column_anodes" | "row_anodes"}; its commands:
// {"key": [row, column], "pressed": BOOL, "bounce": N, "bounce_us": US}.
control_json tn_part_key_matrix_attach(const control_json& spec);
// {"part": "demux_matrix", "address": [A0, A1, A2 pads], "columns": [PAD...]};
// the same commands, rows 0 .. 2^n - 1 being the demultiplexer's outputs.
control_json tn_part_demux_matrix_attach(const control_json& spec);

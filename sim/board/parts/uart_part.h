// UART peers as wiring rows (uart_peer.h has the peers themselves).
#pragma once

#include "sim/board/parts/parts.h"

// {"part": "uart", "peer": "jumper" | "scripted" | "pty", "tx": PAD, "rx": PAD,
//  "line": "9600 8N1", "rules": [{"expect": TEXT, "reply": TEXT}], "cts": PAD}
// tx is the pad the board's TX is routed to, rx the one its RX listens on;
// line, rules and cts belong to the scripted peer (line to the pty too).
// Answers {"id": PEER, "path": PTY}.
control_json tn_part_uart_attach(const control_json& spec);

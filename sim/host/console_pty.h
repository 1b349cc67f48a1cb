// The console port as the computer's serial device node: a pseudo-terminal
// that exists while the host has the board enumerated, hangs up at every
// reset and comes back under a stable link (console_pty.cpp).
#pragma once

#include <string>

// Names the stable link (a symlink to the current pseudo-terminal) and
// removes what an earlier start left there: until the host has enumerated
// this start's board, there is no port.
void tn_console_pty_prepare(const std::string& link);
// Makes the pseudo-terminal, points the link at it and attaches it to the
// console port; called once the host has enumerated the board.
void tn_console_pty_open();

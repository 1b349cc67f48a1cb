// What the front end (tindral-sim) shares with its control commands: the
// console's tap and its pseudo-terminal, and leaving the simulator.
#pragma once

#include <string>

// The read end of the console output tap (-1 for none).
int tn_front_end_tap_fd();
// The pseudo-terminal's path when the console is one, else empty.
std::string tn_front_end_pty_path();
// Restores the terminal and ends the process.
[[noreturn]] void tn_front_end_quit(int status);

void tn_front_end_set(int tap_fd, const std::string& pty_path, void (*restore)());

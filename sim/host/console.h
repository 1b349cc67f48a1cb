// The board's console as the simulator's front end offers it: the USB CDC
// console port, whose far end is a host descriptor (the terminal the
// simulator runs in, or a pseudo-terminal) and, for tests and tools, the
// control socket (bytes in, and a tap of everything written out).
#pragma once

#include <cstdint>
#include <string>

// Takes the port's output and plugs the board in. host_in/host_out: the
// terminal or the pty master (-1 for none). tap_fd: the write end of a pipe
// that receives a copy of the output (-1 for none); writes never block.
// quit_byte: a host byte that calls quit_fn instead of reaching the board (-1 for none).
void tn_console_start(int host_in, int host_out, int tap_fd, int quit_byte, void (*quit_fn)());
// Bytes typed into the console; false when the port has not taken them
// within a few seconds (the board's USB device is not up).
bool tn_console_input(const std::string& bytes);

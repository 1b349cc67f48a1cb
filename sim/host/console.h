// The board's console as the simulator's front end offers it: the USB CDC
// console port, whose far end is a host descriptor (the terminal the
// simulator runs in, or a pseudo-terminal) and, for tests and tools, the
// control socket (bytes in, and a tap of everything written out).
#pragma once

#include <cstdint>
#include <string>

struct tn_console_host {
    int in_fd = -1;   // the terminal (-1 for none, or one attached later)
    int out_fd = -1;
    int tap_fd = -1;  // the write end of a pipe that gets a copy of the output; writes never block
    int quit_byte = -1;  // a host byte that calls quit_fn instead of reaching the board
    void (*quit_fn)() = nullptr;
    void (*plugged_fn)() = nullptr;  // runs once the host has enumerated the board and has its console port
};

// Takes the port's output and plugs the board in.
void tn_console_start(const tn_console_host& host);
// Makes host_in/host_out (a pty master) the port's far end.
void tn_console_attach(int host_in, int host_out);
// Bytes typed into the console; false when the port has not taken them
// within a few seconds (the board's USB device is not up).
bool tn_console_input(const std::string& bytes);

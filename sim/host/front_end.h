// What the front end (tindral-sim) shares with its control commands: the
// console's tap and its pseudo-terminal, and leaving the simulator.
#pragma once

#include <string>

// The read end of the console output tap (-1 for none).
int tn_front_end_tap_fd();
// The pseudo-terminal's path when the console is one and the host has it, else empty.
std::string tn_front_end_pty_path();
void tn_front_end_set_pty_path(const std::string& path);
// The stable link to the pseudo-terminal (empty when the console is none).
const std::string& tn_front_end_console_link();
// Runs the leaving hook (the terminal put back, the socket removed) and ends the process.
[[noreturn]] void tn_front_end_quit(int status);

void tn_front_end_set(int tap_fd, const std::string& console_link, void (*on_leave)());

// The bootloader's mode when the firmware asked it to stay ("uf2" or
// "update"), else empty: the board then waits there until the next reset.
const char* tn_front_end_bootloader_mode();
void tn_front_end_set_bootloader_mode(const char* mode);

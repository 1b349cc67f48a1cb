// The host terminal as a console channel of the board: what the interpreter
// runner (or any host front end) reads and writes on two file descriptors.
#pragma once

// Starts the receive thread and puts the channel in the board slot; an
// out_fd below 0 makes it an input-only channel.
void tn_sim_stdio_console_start(int in_fd, int out_fd);
// Takes the channel out of its slot and joins the thread.
void tn_sim_stdio_console_stop();
// When on, the end of host input reads as Ctrl-D for ever after (off at first).
void tn_sim_stdio_console_end_as_ctrl_d(bool on);

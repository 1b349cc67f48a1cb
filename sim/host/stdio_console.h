// The host terminal as a console channel of the board: what the interpreter
// runner (or any host front end) reads and writes on two file descriptors.
#pragma once

// Starts the receive thread and puts the channel in the board slot.
void tn_sim_stdio_console_start(int in_fd, int out_fd);
// Takes the channel out of its slot and joins the thread.
void tn_sim_stdio_console_stop();

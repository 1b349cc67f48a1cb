// Simulator-side control of the input subsystem (tests, the control socket).
#pragma once

// Returns once every event reported so far has reached the callbacks.
void tn_sim_input_wait_idle();

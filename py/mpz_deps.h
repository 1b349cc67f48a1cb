/*
 * What the integer engine calls outside itself: the collected heap's
 * allocation front end (py/misc.h) and the background-callback queue, whose
 * declaration lives in the supervisor's background_callback.h; it is
 * declared here until that header joins this tree.
 */
#pragma once

#include "py/misc.h"

// Runs the queued background work (USB, ticks) on the main thread.
void background_callback_run_all(void);

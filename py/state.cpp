/*
 * The one interpreter state record. Zero-initialised: no heap, no pools, no
 * handlers until the supervisor starts a run.
 */
#include "py/state.h"

constinit qx_state_ctx_t qx_state_ctx{};

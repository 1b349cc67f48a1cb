// A one-byte lock between the main thread and other contexts that waits by
// running background work instead of blocking.
#pragma once

#include <cstdint>

using supervisor_lock_t = uint8_t;  // 0 free, 1 taken

bool supervisor_try_lock(supervisor_lock_t* lock);
void supervisor_acquire_lock(supervisor_lock_t* lock);
void supervisor_release_lock(supervisor_lock_t* lock);

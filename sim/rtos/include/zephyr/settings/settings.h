// The settings store: the host keeps its identity, bonds and the
// subscriptions of bonded peers there, in a partition of its own that the
// drive never shows.
#pragma once

extern "C" {

// 0 once the store is ready (also when it already was).
int settings_subsys_init(void);
// Loads every stored setting into its subsystem. A corrupt store loses the
// records that do not read back whole (they are dropped and logged) and still
// returns 0; -EIO only when the store cannot be read at all.
int settings_load(void);
}

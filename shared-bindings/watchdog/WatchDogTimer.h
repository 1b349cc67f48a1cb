// watchdog.WatchDogTimer: the one watchdog object, microcontroller.watchdog,
// and what its port layer offers. The port raises (OSError for what the
// RTOS refuses, ValueError for a timeout too long).
#pragma once

#include "ports/zephyr-tn/common-hal/watchdog/WatchDogTimer.h"

extern const qx_obj_type_t watchdog_watchdogtimer_type;

void common_hal_watchdog_feed(watchdog_watchdogtimer_obj_t* self);
void common_hal_watchdog_set_timeout(watchdog_watchdogtimer_obj_t* self, float timeout);
float common_hal_watchdog_get_timeout(const watchdog_watchdogtimer_obj_t* self);
void common_hal_watchdog_set_mode(watchdog_watchdogtimer_obj_t* self, watchdog_watchdogmode_t mode);
watchdog_watchdogmode_t common_hal_watchdog_get_mode(const watchdog_watchdogtimer_obj_t* self);

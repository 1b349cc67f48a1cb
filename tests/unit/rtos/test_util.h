// Helpers for tests that watch other contexts: polling with a generous
// deadline, and timing in board time.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "zephyr/kernel.h"

// Polls `done` until it holds or `seconds` of host time pass; returns done().
template <class Done>
bool eventually(Done done, double seconds = 10.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Board ticks that `fn` takes.
template <class Fn>
int64_t ticks_taken(Fn fn) {
    int64_t start = k_uptime_ticks();
    fn();
    return k_uptime_ticks() - start;
}

inline int64_t ms_to_ticks(int64_t ms) {
    return ms * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000;
}

// The chip's pin routing as pin control last configured it, for the
// peripheral models (which pads to drive and watch) and for tests (the
// words each instance received).
#pragma once

#include <cstdint>
#include <vector>

// The GPIO pad (0..47) routed to that function of the peripheral at
// `reg_addr`, or -1 (never routed, or disconnected).
int tn_route_pad(uint32_t reg_addr, uint8_t function);
// The whole pin-select word last configured for that function (pull and
// flags included), or 0xFFFFFFFF.
uint32_t tn_route_word(uint32_t reg_addr, uint8_t function);
// Called (on the configuring thread, no lock held) whenever a pin-control
// call changed the routes of the peripheral at `reg_addr`.
using tn_route_listener = void (*)(void* ctx, uint32_t reg_addr);
void tn_route_listen(tn_route_listener fn, void* ctx);

// Every word configured for the peripheral at `reg_addr`, in call order, and
// the states handed to pinctrl_update_states (each state's words).
std::vector<uint32_t> tn_pinctrl_log(uint32_t reg_addr);
std::vector<std::vector<uint32_t>> tn_pinctrl_updates(uint32_t reg_addr);
void tn_pinctrl_log_clear();
// The next pin-control call for `reg_addr` answers `err` (a negative RTOS
// code) instead of configuring; 0 clears it.
void tn_pinctrl_fail_next(uint32_t reg_addr, int err);

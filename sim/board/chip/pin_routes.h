// Pre-merge stand-in for the pin-control routes (replaced by the pads work).
#pragma once

#include <cstdint>

int tn_route_pad(uint32_t reg_addr, uint8_t function);

// The one link of the ATT fuzz target (overrides.cpp).
#pragma once

#include "sim/rtos/bluetooth/link.h"

extern tn_bt_link fuzz_link;
void fuzz_link_reset(uint8_t security, bool keys);

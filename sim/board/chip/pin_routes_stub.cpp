/*
 * Reports every peripheral function as unrouted, so the PWM model drives no pad.
 */
#include "sim/board/chip/pin_routes.h"

int tn_route_pad(uint32_t, uint8_t) {
    return -1;
}

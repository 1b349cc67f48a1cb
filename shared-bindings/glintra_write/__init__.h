// The glintra_write module: sends bytes to a strip of addressable LEDs on
// the pin of a DigitalInOut. The supervisor's status LED uses the same call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

extern const struct qx_obj_module_t glintra_write_module;

// Sends num_bytes bytes (MSB first, as they are) and gives the pin back to
// the DigitalInOut as it was. Raises "Invalid %q" naming pin for a pin the
// writer cannot drive; other failures are not reported.
void common_hal_glintra_write(digitalio_digitalinout_obj_t* digitalinout, const uint8_t* pixels, size_t num_bytes);
// The end of a VM: the heap pattern buffer is forgotten (the latch time stays).
void glintra_write_reset();

// The register bus of the firmware's direct register accesses (tn_hw_regs.h)
// and its test knob.
#pragma once

#include <cstdint>

// The next cycle-counter read finds `ns` more gone by, as after a more
// urgent interrupt; a bit being timed then overruns.
void tn_core_stall_next_read(int64_t ns);

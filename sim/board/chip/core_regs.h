// The register bus of the firmware's direct register accesses (tn_hw_regs.h)
// and its test knob.
#pragma once

#include <cstdint>

// The first cycle-counter read after the OUTSET write that follows the next
// `after_pulses` ones finds `ns` more gone by, as after a more urgent
// interrupt in the middle of a pulse; the bit being timed then overruns.
void tn_core_stall(int64_t ns, int after_pulses);

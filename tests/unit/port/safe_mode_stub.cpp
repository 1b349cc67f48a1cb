// Stand-in for safe mode's entry: stores the request as the saved word and
// resets, as the real one does outside a safe mode.
#include "supervisor/port.h"
#include "supervisor/shared/safe_mode.h"

void reset_into_safe_mode(safe_mode_t reason) {
    port_set_saved_word(0xB70000D1u | static_cast<uint32_t>(reason) << 8);
    reset_cpu();
}

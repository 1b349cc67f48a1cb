// Auto-reload hooks for builds without the supervisor's auto-reload: the
// disk driver's triggers go nowhere. Weak, so the supervisor's own
// definitions replace them wherever they are linked.
#include "supervisor/shared/reload.h"

__attribute__((weak)) void autoreload_trigger() {}
__attribute__((weak)) void autoreload_suspend(uint32_t) {}
__attribute__((weak)) void autoreload_resume(uint32_t) {}

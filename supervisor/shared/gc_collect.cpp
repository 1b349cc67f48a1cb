/*
 * The full collection: what is alive is what the registers, the machine
 * stack, the interpreter state and the subsystems' static references reach.
 * Each subsystem that keeps collected-heap references outside the state record
 * scans them in its own hook, called here after the stack. The frames the
 * collection itself builds start on zeroed stack, so that no word a returned
 * call left there passes for a root.
 */
#include "extmod/modasyncio.h"
#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"
#include "py/gc.h"
#include "py/state.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-module/atexit/__init__.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"

// The stretch of unused stack zeroed for the collection's own frames: what
// lies between this frame and the register buffer when the stack is scanned.
constexpr size_t DEAD_STACK_BYTES = 128;

void gc_collect() {
    gc_helper_clear_dead_stack(DEAD_STACK_BYTES);
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    gc_collect_root(reinterpret_cast<void**>(&QX_STATE_VM(vfs_mount_table)), 4);
    port_gc_collect();
    background_callback_gc_collect();
    atexit_gc_collect();
    asyncio_gc_collect();
    usb_hid_gc_collect();
    displayio_gc_collect();
    common_hal_bleio_gc_collect();
    gc_collect_end();
}

size_t gc_get_max_new_split() {
    return port_heap_get_largest_free_size();
}

/*
 * The full collection: what is alive is what the registers, the machine
 * stack, the interpreter state and the subsystems' static references reach.
 * Each subsystem that keeps collected-heap references outside the state record
 * scans them in its own hook, called here after the stack.
 */
#include "extmod/modasyncio.h"
#include "py/gc.h"
#include "py/state.h"
#include "shared-module/atexit/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"

void gc_collect() {
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    gc_collect_root(reinterpret_cast<void**>(&QX_STATE_VM(vfs_mount_table)), 4);
    port_gc_collect();
    background_callback_gc_collect();
    atexit_gc_collect();
    asyncio_gc_collect();
    // Displays, Bluetooth and USB HID hooks join here.
    gc_collect_end();
}

size_t gc_get_max_new_split() {
    return port_heap_get_largest_free_size();
}

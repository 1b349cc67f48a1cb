// Stand-ins for the port and supervisor calls the heap and safe-mode code
// make, until the port and the runtime arrive: the port heap is the host's,
// a reset or a kernel message fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "py/obj.h"
#include "supervisor/port.h"

void port_set_saved_word(uint32_t) {}
void port_idle_until_interrupt() {}
void *port_malloc(size_t size, bool) { return malloc(size); }
void port_free(void *p) { free(p); }
size_t port_heap_get_largest_free_size() { return 0; }
void port_gc_collect() {}
void reset_cpu() {
    ADD_FAILURE() << "board reset";
    abort();
}
void background_callback_gc_collect() {}
void printk(const char *fmt, ...) { ADD_FAILURE() << "kernel message: " << fmt; }
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) { return QX_OBJ_NULL; }

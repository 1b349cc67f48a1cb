// Stand-ins for the port layer (port heap, reset, saved word, kernel log)
// with counters the tests read, and a native type with a finaliser.
#include <cstdlib>
#include <cstring>
#include <map>

#include "core_fixture.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/print.h"
#include "py/pystack.h"
#include "supervisor/port.h"
#include "tests/unit/support/test_state.h"

// Blocks handed out and not yet freed. core_start leaves this count alone, so it carries over from
// one test to the next.
size_t stub_port_live_blocks;
size_t stub_port_mallocs;
// The largest single request port_malloc grants. It is a limit per call and does not shrink as
// blocks are handed out.
size_t stub_port_largest_free = 1 << 20;
size_t stub_collections;
uint32_t stub_saved_word;
// Has to point at a live jmp_buf before anything resets; runs_into_reset sets and restores it.
jmp_buf* stub_reset_jump;
bool stub_idled;
void* stub_finalised[8];
size_t stub_finalised_count;
bool stub_finaliser_allocates;
raised_t stub_finaliser_exc;

// A function-local map is built on first use, so it is ready whenever the first allocation comes.
static std::map<void*, size_t>& live() {
    static std::map<void*, size_t> m;
    return m;
}

void* port_malloc(size_t size, bool) {
    if (size > stub_port_largest_free) {
        return nullptr;
    }
    // aligned_alloc wants a size that is a multiple of the alignment, so 17 bytes become 32; the
    // map keeps the size asked for.
    void* p = aligned_alloc(16, (size + 15) & ~size_t{15});
    live()[p] = size;
    ++stub_port_live_blocks;
    ++stub_port_mallocs;
    return p;
}
void port_free(void* p) {
    if (p == nullptr) {
        return;
    }
    live().erase(p);
    --stub_port_live_blocks;
    free(p);
}
size_t port_heap_get_largest_free_size() {
    return stub_port_largest_free;
}
uint32_t port_get_saved_word() {
    return stub_saved_word;
}
void port_set_saved_word(uint32_t w) {
    stub_saved_word = w;
}
void reset_cpu() {
    // Leaves by a jump because a reset never returns. Both this value and the idle halt's 2 are
    // non-zero, which runs_into_reset takes as a reset.
    longjmp(*stub_reset_jump, 1);
}
void port_idle_until_interrupt() {
    stub_idled = true;
    longjmp(*stub_reset_jump, 2);
}
void port_gc_collect() {}
void background_callback_gc_collect() {
    ++stub_collections;
}
void printk(const char*, ...) {}

// Finalisers: objects of stub_type_with_del record their __del__ call.
static qx_obj_t record_del(qx_obj_t self) {
    // Finalisers past the eighth still run but are not recorded, so the count stops at 8.
    if (stub_finalised_count < 8) {
        stub_finalised[stub_finalised_count++] = self;
    }
    if (stub_finaliser_allocates) {
        // The raise is caught here and kept for the test, so it does not leave the finaliser.
        stub_finaliser_exc = catch_raise([] { m_malloc(16); });
    }
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_1(record_del_obj, record_del);
static const qx_rom_map_elem_t with_del_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&record_del_obj)},
};
static QX_DEFINE_CONST_DICT(with_del_locals, with_del_locals_table);
QX_DEFINE_CONST_OBJ_TYPE(stub_type_with_del, QX_QSTR_object, 0, QX_SLOT(locals_dict, &with_del_locals));

// Sets the upper limit for the heap_bytes passed to core_start.
alignas(16) static uint8_t first_area[64 * 1024];
alignas(8) static uint8_t pystack[1024];

void core_start(size_t heap_bytes) {
    test_interp_start(first_area, heap_bytes, pystack, sizeof pystack);
    // Cleared after the interpreter has started, so a test counts only its own activity.
    stub_collections = 0;
    stub_port_mallocs = 0;
    stub_port_largest_free = 1 << 20;
    stub_finalised_count = 0;
    stub_finaliser_allocates = false;
}

void core_stop() {
    test_state_stop();
}

// Stand-ins for what other layers implement (port heap, reset, kernel log,
// raise functions, finaliser calls), with counters the tests read.
#include <pthread.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core_fixture.h"
#include "py/misc.h"
#include "py/pystack.h"
#include "supervisor/port.h"

size_t stub_port_live_blocks;
size_t stub_port_mallocs;
size_t stub_port_largest_free = 1 << 20;
size_t stub_collections;
uint32_t stub_saved_word;
jmp_buf* stub_reset_jump;
bool stub_idled;
void* stub_finalised[8];
size_t stub_finalised_count;
bool stub_finaliser_allocates;
fake_exc_t stub_finaliser_exc;

static std::map<void*, size_t>& live() {
    static std::map<void*, size_t> m;
    return m;
}

void* port_malloc(size_t size, bool) {
    if (size > stub_port_largest_free) {
        return nullptr;
    }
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

// Raises: one static record per raise is enough for tests that look at the latest.
static fake_exc_t last_exc;
QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_MemoryError, QX_QSTR_MemoryError, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_RuntimeError, QX_QSTR_RuntimeError, 0);
QX_DEFINE_CONST_OBJ_TYPE(stub_type_with_del, QX_QSTR_object, 0);

[[noreturn]] static void raise_fake(const qx_obj_type_t* type, qx_rom_error_text_t msg, unsigned u, qx_obj_t arg) {
    last_exc = fake_exc_t{{nullptr}, type, msg, u, arg};
    nlr_jump(&last_exc);
}
void qx_raise_msg(const qx_obj_type_t* t, qx_rom_error_text_t msg) {
    raise_fake(t, msg, 0, nullptr);
}
void qx_raise_msg_varg(const qx_obj_type_t* t, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    unsigned u = va_arg(ap, unsigned);
    va_end(ap);
    raise_fake(t, fmt, u, nullptr);
}
void qx_raise_type_arg(const qx_obj_type_t* t, qx_obj_t arg) {
    raise_fake(t, nullptr, 0, arg);
}
void qx_raise_RuntimeError(qx_rom_error_text_t msg) {
    raise_fake(&qx_type_RuntimeError, msg, 0, nullptr);
}
void qx_raise_recursion_depth() {
    raise_fake(&qx_type_RuntimeError, nullptr, 1, nullptr);
}

// Finalisers: objects of stub_type_with_del have a __del__.
static int del_marker;
void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t* dest) {
    if (attr == QX_QSTR___del__ && static_cast<qx_obj_base_t*>(base)->type == &stub_type_with_del) {
        dest[0] = &del_marker;
        dest[1] = base;
    }
}
qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t arg) {
    if (fun != &del_marker) {
        return nullptr;
    }
    if (stub_finalised_count < 8) {
        stub_finalised[stub_finalised_count++] = arg;
    }
    if (stub_finaliser_allocates) {
        const fake_exc_t* e = catch_raise([] { m_malloc(16); });
        stub_finaliser_exc = e ? *e : fake_exc_t{};
    }
    return qx_const_none;
}

void* stub_stack_top() {
    static void* top;
    if (top == nullptr) {
        pthread_attr_t attr;
        void* addr;
        size_t size;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        top = static_cast<uint8_t*>(addr) + size;
    }
    return top;
}

alignas(16) static uint8_t first_area[64 * 1024];
alignas(8) static uint8_t pystack[1024];

void core_start(size_t heap_bytes) {
    qx_state_thread_t& t = qx_state_ctx.thread;
    t.dict_locals = t.dict_globals = nullptr;
    t.nlr_top = nullptr;
    t.nlr_jump_callback_top = nullptr;
    t.qx_pending_exception = nullptr;
    t.stop_iteration_arg = nullptr;
    QX_STATE_THREAD(stack_top) = static_cast<char*>(stub_stack_top());
    QX_STATE_THREAD(stack_limit) = 1 << 20;
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    qx_pystack_init(pystack, pystack + sizeof pystack);
    gc_init(first_area, first_area + heap_bytes);
    qstr_init();
    stub_collections = 0;
    stub_port_mallocs = 0;
    stub_port_largest_free = 1 << 20;
    stub_finalised_count = 0;
    stub_finaliser_allocates = false;
}

void core_stop() {
    gc_deinit();
    qstr_reset();
}

// Operators: small ints hash to themselves; equality is by word.
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg) {
    return op == QX_UNARY_OP_HASH && qx_obj_is_small_int(arg) ? arg : QX_OBJ_NULL;
}
bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    return a == b;
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_str, QX_QSTR_str, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);

// What the safe-mode entry's start-up window and messages use: no settings
// file, a clock that does not move, no LED and nowhere to print, so the
// supervisor and the interpreter behind them stay out of this program.
#include "py/print.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

settings_err_t settings_get_float(const char*, qx_float_t*) {
    return SETTINGS_ERR_NOT_FOUND;
}
uint64_t supervisor_ticks_ms64() {
    return 0;
}
void status_led_init() {}
void status_led_deinit() {}
void new_status_color(uint32_t) {}
void serial_write_compressed(qx_rom_error_text_t) {}
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char*, size_t) {}};
// No drive here: a reset has no cache to write back.
void supervisor_flash_prepare_for_reset() {}
// Nothing interrupts these tests.
bool qx_hal_is_interrupted() {
    return false;
}

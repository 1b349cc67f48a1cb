// The shared set-up and helpers of the attribute, call, class, module and stream tests.
#include "calls_fixture.h"

#include <pthread.h>

#include <cstring>
#include <vector>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objlist.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/sequence.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"

static void* stack_top() {
    pthread_attr_t attr;
    void* addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<uint8_t*>(addr) + size;
}

alignas(16) static uint8_t heap_area[1 << 20];
alignas(8) static uint8_t pystack_area[16384];

void CallsTest::SetUp() {
    qx_state_thread_t& t = qx_state_ctx.thread;
    t.dict_locals = t.dict_globals = nullptr;
    t.nlr_top = nullptr;
    t.nlr_jump_callback_top = nullptr;
    t.qx_pending_exception = nullptr;
    t.stop_iteration_arg = nullptr;
    QX_STATE_THREAD(stack_top) = static_cast<char*>(stack_top());
    QX_STATE_THREAD(stack_limit) = 1 << 20;
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    qx_pystack_init(pystack_area, pystack_area + sizeof pystack_area);
    gc_init(heap_area, heap_area + sizeof heap_area);
    qstr_init();
    plat_output.clear();
}

void CallsTest::TearDown() {
    gc_deinit();
    qstr_reset();
}

static void append_string(void* data, const char* s, size_t n) {
    static_cast<std::string*>(data)->append(s, n);
}

std::string str_of(qx_obj_t o, qx_print_kind_t kind) {
    std::string out;
    qx_print_t p{&out, append_string};
    qx_obj_print_helper(&p, o, kind);
    return out;
}

std::string repr(qx_obj_t o) {
    return str_of(o, PRINT_REPR);
}

qx_obj_t I(long long v) {
    return qx_obj_new_int_fit(v);
}

qx_obj_t S(const char* text) {
    return QX_OBJ_NEW_QSTR(qstr_from_str(text));
}

qx_obj_t L(std::initializer_list<qx_obj_t> items) {
    return qx_obj_new_list(items.size(), items.begin());
}

qx_obj_t T(std::initializer_list<qx_obj_t> items) {
    return qx_obj_new_tuple(items.size(), items.begin());
}

qx_obj_t call_method(qx_obj_t obj, qstr name, std::initializer_list<qx_obj_t> args,
                     std::initializer_list<qx_obj_t> kw_pairs) {
    qx_obj_t call[16];
    qx_load_method(obj, name, call);
    size_t n = 2;
    for (qx_obj_t a : args) {
        call[n++] = a;
    }
    for (qx_obj_t a : kw_pairs) {
        call[n++] = a;
    }
    return qx_call_method_n_kw(args.size(), kw_pairs.size() / 2, call);
}

qx_obj_t call_type(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args,
                   std::initializer_list<qx_obj_t> kw_pairs) {
    qx_obj_t call[16];
    size_t n = 0;
    for (qx_obj_t a : args) {
        call[n++] = a;
    }
    for (qx_obj_t a : kw_pairs) {
        call[n++] = a;
    }
    return QX_OBJ_TYPE_GET_SLOT(type, make_new)(type, args.size(), kw_pairs.size() / 2, call);
}
